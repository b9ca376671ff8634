// The run's object maps, naming scheme and name conversions, built alone against a fake AUT
// on the real IPC library.

#include "runner/objectmaps.h"

#include "interpreter/scriptedobjectmap.h"
#include "objectmodel/inspector.h"
#include "objectmodel/objectmap.h"
#include "runner/objectlookup.h"
#include "runner/processsettings.h"
#include "runner/runconfiguration.h"

#include "../support/stderrcapture.h"
#include "bareconnections.h"
#include "relayserverfixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace Pravik {
namespace {

using namespace Testing;

// Builds a runner's object-map pieces against the fixture's relay server: bare connections to it,
// then ObjectMaps and ObjectLookup on those connections, then one fake AUT made the current
// context.
class ObjectMapsTest : public RelayServerFixture
{
protected:
    void SetUp() override
    {
        RelayServerFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_process = processSettings();
        // The test case sits in tst_map under the temporary folder, which makes that folder the
        // suite whose shared/scripts/names.js is read.
        m_config.testCaseScript = QFileInfo(m_dir.filePath(QStringLiteral("tst_map/test.js")));
        m_connections = std::make_unique<BareConnections>(m_process.host(), m_process.port());
        m_maps = std::make_unique<ObjectMaps>(m_config, m_process, false, m_connections->connections,
                                              m_connections->contexts);
        m_lookup = std::make_unique<ObjectLookup>(*m_maps, m_connections->connections, m_connections->contexts,
                                                  m_config, *Inspector::self());
        m_aut = addAut(m_connections->connections, m_connections->contexts, QStringLiteral("addressbook"));
        ASSERT_TRUE(m_aut);
        m_connections->contexts.setCurrent(m_aut->context);
    }
    // The lookup holds a reference to the maps, and both use the connections, so they are
    // destroyed in reverse order of making.
    void destroyRunner() override
    {
        m_lookup.reset();
        m_maps.reset();
        m_connections.reset();
    }

    // Creates missing folders, replaces any earlier file and returns the full path.
    QString write(const QString &relativePath, const QByteArray &contents)
    {
        const QString path = m_dir.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        return path;
    }

    void setObjectMapFileName(const QString &fileName) { m_config.objectMapFileName = fileName; }

    // What the AUT was sent, once a marker sent last has arrived.
    std::vector<Message> sendsUpToMarker()
    {
        // Sends arrive in the order they were sent, so once the marker is seen every earlier send
        // has arrived. The marker is then dropped and the log cleared for the next call.
        m_connections->connections.send(m_aut->context->appid, QStringLiteral("marker"), {});
        EXPECT_TRUE(waitUntil([&] { return m_aut->handler.hasSend(QStringLiteral("marker")); }));
        std::vector<Message> sends = m_aut->handler.sends;
        sends.pop_back();
        m_aut->handler.sends.clear();
        return sends;
    }

    RunConfiguration m_config;
    ProcessSettings m_process;
    std::unique_ptr<BareConnections> m_connections;
    std::unique_ptr<ObjectMaps> m_maps;
    std::unique_ptr<ObjectLookup> m_lookup;
    FakeAut *m_aut = nullptr;
};

const QString okReal = QStringLiteral("{type='QPushButton' text='OK'}");

TEST_F(ObjectMapsTest, TheScriptedMapIsMergedLastAndEveryClashIsReported)
{
    // The map file says Old for :okButton and names.js says OK, and the names.js entry must win.
    setObjectMapFileName(write(QStringLiteral("objects.map"),
                                         ":okButton = {type='QPushButton' text='Old'}\n:plain = {type='QLabel'}\n"));
    write(QStringLiteral("shared/scripts/names.js"), "var okButton = {type: \"QPushButton\", text: \"OK\"};\n"
                                                      "var mainWindow = {type: \"QMainWindow\"};\n");
    // The first objectMap() call is where the map is loaded, so the capture must run around it to
    // catch the clash message.
    StderrCapture capture;
    ASSERT_TRUE(capture.isCapturing());
    ObjectMap *map = m_maps->objectMap();
    const std::string written = capture.text();
    ASSERT_TRUE(map);
    // The message shows the names.js entry with a tab and the map file entry with a blank.
    EXPECT_EQ(written, "Symbolic name clash during load of object map and scripted object map: ':okButton\t" +
                           okReal.toStdString() + "' and ':okButton {type='QPushButton' text='Old'}'\n");
    EXPECT_EQ(map->realName(QStringLiteral(":okButton")), okReal);
    EXPECT_EQ(map->symbolicNames(),
              QStringList({QStringLiteral(":mainWindow"), QStringLiteral(":okButton"), QStringLiteral(":plain")}));
    // Made once.
    EXPECT_EQ(m_maps->objectMap(), map);
    ASSERT_TRUE(m_maps->scriptedObjectMap());
    EXPECT_EQ(m_maps->scriptedObjectMap()->size(), 2);
    EXPECT_EQ(m_maps->scriptLanguage(), QStringLiteral("js"));
}

TEST_F(ObjectMapsTest, NamesJsEntriesAreNoClashWhenEqualAndNeverSavedIntoTheMapFile)
{
    // Here the map file holds the same real name as names.js, so loading reports no clash.
    const QString mapFile = write(QStringLiteral("objects.map"),
                                  ":okButton = " + okReal.toUtf8() + "\n:plain = {type='QLabel'}\n");
    write(QStringLiteral("shared/scripts/names.js"), "var okButton = {type: \"QPushButton\", text: \"OK\"};\n"
                                                      "var mainWindow = {type: \"QMainWindow\"};\n");
    setObjectMapFileName(mapFile);
    StderrCapture capture;
    ASSERT_TRUE(capture.isCapturing());
    ASSERT_TRUE(m_maps->objectMap());
    EXPECT_EQ(capture.text(), "");

    m_maps->saveObjectMap();
    ObjectMap saved;
    ASSERT_TRUE(saved.loadFromFile(mapFile));
    // Saving leaves out the entry that names.js supplies, even though the file had it, keeping
    // only :plain.
    EXPECT_EQ(saved.symbolicNames(), QStringList{QStringLiteral(":plain")});
}

TEST_F(ObjectMapsTest, AMapOfOnlyNamesJsEntriesWritesNoFile)
{
    write(QStringLiteral("shared/scripts/names.js"), "var okButton = {type: \"QPushButton\", text: \"OK\"};\n");
    const QString mapFile = m_dir.filePath(QStringLiteral("objects.map"));
    setObjectMapFileName(mapFile);
    ASSERT_EQ(m_maps->objectMap()->size(), 1);
    m_maps->saveObjectMap();
    // A map made only of names.js entries leaves nothing to save, so no file is created.
    EXPECT_FALSE(QFileInfo::exists(mapFile));
}

TEST_F(ObjectMapsTest, WithoutAnyMapFileTheMapIsEmpty)
{
    setObjectMapFileName(m_dir.filePath(QStringLiteral("missing.map")));
    ASSERT_TRUE(m_maps->objectMap());
    EXPECT_TRUE(m_maps->objectMap()->isEmpty());
    // No names.js exists either, so there is no scripted map.
    EXPECT_FALSE(m_maps->scriptedObjectMap());
}

TEST_F(ObjectMapsTest, TheScriptedMapPathFollowsTheSuiteThenTheObjectMapThenTheCurrentDirectory)
{
    EXPECT_EQ(m_maps->scriptedObjectMapPath(), m_dir.filePath(QStringLiteral("shared/scripts/names.js")));

    // No suite: the folder of the object map file.
    m_config.testCaseScript = QFileInfo(m_dir.filePath(QStringLiteral("gone/tst_a/test.js")));
    // The suite folder does not exist, so the path comes from the folder of the object map file
    // instead.
    setObjectMapFileName(m_dir.filePath(QStringLiteral("maps/objects.map")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("maps")));
    EXPECT_EQ(m_maps->scriptedObjectMapPath(), m_dir.filePath(QStringLiteral("maps/shared/scripts/names.js")));

    // Neither: above the current directory, and nothing at all once that is gone.
    setObjectMapFileName(QString());
    const QString saved = QDir::currentPath();
    const QString work = m_dir.filePath(QStringLiteral("work/here"));
    ASSERT_TRUE(QDir().mkpath(work));
    ASSERT_TRUE(QDir::setCurrent(work));
    // With no suite and no map file, the path is shared/scripts/names.js one level above the
    // current directory: work/here gives work/shared/scripts/names.js.
    EXPECT_EQ(m_maps->scriptedObjectMapPath(), m_dir.filePath(QStringLiteral("work/shared/scripts/names.js")));
    ASSERT_TRUE(QDir(work).removeRecursively());
    StderrCapture capture;
    // Once the current directory is deleted no path can be made; an empty path and one warning on
    // stderr are expected.
    const QString path = m_maps->scriptedObjectMapPath();
    const std::string written = capture.text();
    // The working directory is restored before any check, so a failing check does not leave later
    // tests in a deleted folder.
    ASSERT_TRUE(QDir::setCurrent(saved));
    EXPECT_TRUE(path.isEmpty()) << qPrintable(path);
    EXPECT_EQ(written, "pravikrunner: Warning, couldn't determine scripted object map path. Testsuite couldn't be located.\n");

    // Built with true where the fixture passes false, this ObjectMaps gives no scripted map path
    // at all.
    ObjectMaps embedded(m_config, m_process, true, m_connections->connections, m_connections->contexts);
    EXPECT_TRUE(embedded.scriptedObjectMapPath().isEmpty());
}

TEST_F(ObjectMapsTest, MapAndNamingSchemeGoToTheAutThatAsks)
{
    const QString mapFile = write(QStringLiteral("objects.map"), ":okButton = {type='QPushButton' text='OK'}\n");
    m_process.namingScheme = 2;
    // Only the sends aimed at the fake AUT arrive. Application id -1 and the empty context are
    // expected to send nothing, which leaves two messages.
    m_maps->sendObjectMap(m_aut->context);
    m_maps->sendNamingScheme(m_aut->context);
    m_maps->sendObjectMapToAUT(-1);
    m_maps->sendNamingScheme(ApplicationContext::empty());
    std::vector<Message> sends = sendsUpToMarker();
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[0].name, QStringLiteral("setObjectMap"));
    // The map file was written but not named in the configuration, so the map that was sent is
    // still empty.
    EXPECT_TRUE(m_maps->objectMap()->isEmpty());
    EXPECT_EQ(sends[0].args, ArgumentList{m_maps->objectMap()->toString()});
    EXPECT_EQ(sends[1].name, QStringLiteral("namingScheme"));
    EXPECT_EQ(sends[1].args, ArgumentList{2});

    // Loading a map file sends the grown map to the current AUT; a missing file sends nothing.
    EXPECT_TRUE(m_maps->loadObjectMap(mapFile));
    EXPECT_FALSE(m_maps->loadObjectMap(m_dir.filePath(QStringLiteral("missing.map"))));
    sends = sendsUpToMarker();
    // Only one setObjectMap follows, from the load that succeeded.
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].name, QStringLiteral("setObjectMap"));
    EXPECT_EQ(sends[0].args, ArgumentList{m_maps->objectMap()->toString()});
    EXPECT_TRUE(sends[0].args.at(0).toString().contains(QStringLiteral(":okButton")));
}

TEST_F(ObjectMapsTest, NameConversionsAndComponentsAreAskedWithTheirArguments)
{
    // The fake AUT answers each call according to its name, and answers true to any other call, so
    // each lookup method's reply can be told apart.
    m_aut->handler.onCall = [](int, const QString &name, const ArgumentList &, ResponseListener<ArgumentList> *listener) {
        if (name == QLatin1String("convertName"))
            listener->success({QStringLiteral("converted")});
        else if (name == QLatin1String("fetchObjectComponents"))
            listener->success({QStringList{QStringLiteral("a"), QStringLiteral("b")}});
        else
            listener->success({true});
    };
    EXPECT_EQ(m_lookup->convertObjectName(m_aut->context->appid, okReal, 3), QStringLiteral("converted"));
    EXPECT_EQ(m_lookup->fetchObjectComponents(42), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(m_lookup->objectHasComponents(42));
    ASSERT_EQ(m_aut->handler.calls.size(), 3u);
    EXPECT_EQ(m_aut->handler.calls[0].name, QStringLiteral("convertName"));
    // The naming scheme travels as the string 3, and object ids travel as one-element string
    // lists.
    EXPECT_EQ(m_aut->handler.calls[0].args, ArgumentList({okReal, QStringLiteral("3")}));
    EXPECT_EQ(m_aut->handler.calls[1].name, QStringLiteral("fetchObjectComponents"));
    EXPECT_EQ(m_aut->handler.calls[1].args, ArgumentList{QStringList{QStringLiteral("42")}});
    EXPECT_EQ(m_aut->handler.calls[2].name, QStringLiteral("objectHasComponents"));
    EXPECT_EQ(m_aut->handler.calls[2].args, ArgumentList{QStringList{QStringLiteral("42")}});
}

} // namespace
} // namespace Pravik
