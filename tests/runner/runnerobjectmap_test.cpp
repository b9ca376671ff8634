// The run's object maps, naming scheme, name conversions and descriptor data, against a fake
// AUT on the real IPC library.

#include "runner/runner.h"

#include "interpreter/scriptedobjectmap.h"
#include "objectmodel/objectmap.h"
#include "shared/installationprefix.h"

#include "../support/scopedenvironment.h"
#include "../support/stderrcapture.h"
#include "relayserverfixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace Pravik {
namespace {

using namespace Testing;

// A runner in test-case mode whose script sits in tst_map under the temporary folder, with a fake
// AUT "addressbook" as the current context. Map files are written there with write().
class RunnerObjectMap : public RelayServerFixture
{
protected:
    void SetUp() override
    {
        RelayServerFixture::SetUp();
        // If the base fixture failed, nothing below could work.
        if (HasFatalFailure())
            return;
        m_runner = std::make_unique<Runner>(TestCaseMode, processSettings());
        // Because of this path the suite is m_dir, and names.js is expected under
        // m_dir/shared/scripts.
        m_runner->setTestCaseScriptFileInfo(QFileInfo(m_dir.filePath(QStringLiteral("tst_map/test.js"))));
        m_aut = addAut(*m_runner, QStringLiteral("addressbook"));
        ASSERT_TRUE(m_aut);
        ASSERT_TRUE(m_runner->setApplicationContext(m_aut->context));
    }
    void destroyRunner() override
    {
        m_runner.reset();
    }

    // Creates missing parent folders and replaces any earlier contents, then returns the full
    // path. A failed open is recorded as a test failure, but the path is still returned.
    QString write(const QString &relativePath, const QByteArray &contents)
    {
        const QString path = m_dir.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        return path;
    }

    // What the AUT was sent, once a marker sent last has arrived.
    std::vector<Message> sendsUpToMarker()
    {
        // The marker is sent last, so once it has arrived every earlier send has too. It is popped
        // from the copy, and the handler's list is cleared for the next check.
        m_runner->connections().send(m_aut->context->appid, QStringLiteral("marker"), {});
        EXPECT_TRUE(waitUntil([&] { return m_aut->handler.hasSend(QStringLiteral("marker")); }));
        std::vector<Message> sends = m_aut->handler.sends;
        sends.pop_back();
        m_aut->handler.sends.clear();
        return sends;
    }

    std::unique_ptr<Runner> m_runner;
    FakeAut *m_aut = nullptr;
};

const QString okReal = QStringLiteral("{type='QPushButton' text='OK'}");

// The map file and names.js both define :okButton. The names.js entry wins and the clash is
// written once to standard error. The merged names are sorted.
TEST_F(RunnerObjectMap, TheScriptedMapIsMergedLastAndEveryClashIsReported)
{
    m_runner->setObjectMapFileName(write(QStringLiteral("objects.map"),
                                         ":okButton = {type='QPushButton' text='Old'}\n:plain = {type='QLabel'}\n"));
    write(QStringLiteral("shared/scripts/names.js"), "var okButton = {type: \"QPushButton\", text: \"OK\"};\n"
                                                      "var mainWindow = {type: \"QMainWindow\"};\n");
    // The capture has to be running when objectMap() is first called, because that call writes the
    // clash.
    StderrCapture capture;
    ASSERT_TRUE(capture.isCapturing());
    ObjectMap *map = m_runner->objectMaps().objectMap();
    const std::string written = capture.text();
    ASSERT_TRUE(map);
    EXPECT_EQ(written, "Symbolic name clash during load of object map and scripted object map: ':okButton\t" +
                           okReal.toStdString() + "' and ':okButton {type='QPushButton' text='Old'}'\n");
    EXPECT_EQ(map->realName(QStringLiteral(":okButton")), okReal);
    EXPECT_EQ(map->symbolicNames(),
              QStringList({QStringLiteral(":mainWindow"), QStringLiteral(":okButton"), QStringLiteral(":plain")}));
    // Made once.
    EXPECT_EQ(m_runner->objectMaps().objectMap(), map);
    ASSERT_TRUE(m_runner->objectMaps().scriptedObjectMap());
    // Both variables in names.js count as entries.
    EXPECT_EQ(m_runner->objectMaps().scriptedObjectMap()->size(), 2);
    EXPECT_EQ(m_runner->objectMaps().scriptLanguage(), QStringLiteral("js"));
}

// An entry equal in both files is no clash. Saving writes only the map file's own entries, so the
// saved file keeps just :plain.
TEST_F(RunnerObjectMap, NamesJsEntriesAreNoClashWhenEqualAndNeverSavedIntoTheMapFile)
{
    const QString mapFile = write(QStringLiteral("objects.map"),
                                  ":okButton = " + okReal.toUtf8() + "\n:plain = {type='QLabel'}\n");
    write(QStringLiteral("shared/scripts/names.js"), "var okButton = {type: \"QPushButton\", text: \"OK\"};\n"
                                                      "var mainWindow = {type: \"QMainWindow\"};\n");
    m_runner->setObjectMapFileName(mapFile);
    StderrCapture capture;
    ASSERT_TRUE(capture.isCapturing());
    ASSERT_TRUE(m_runner->objectMaps().objectMap());
    EXPECT_EQ(capture.text(), "");

    m_runner->objectMaps().saveObjectMap();
    ObjectMap saved;
    ASSERT_TRUE(saved.loadFromFile(mapFile));
    EXPECT_EQ(saved.symbolicNames(), QStringList{QStringLiteral(":plain")});
}

// The only entry comes from names.js, so saving has nothing of its own to write and no file
// appears.
TEST_F(RunnerObjectMap, AMapOfOnlyNamesJsEntriesWritesNoFile)
{
    write(QStringLiteral("shared/scripts/names.js"), "var okButton = {type: \"QPushButton\", text: \"OK\"};\n");
    const QString mapFile = m_dir.filePath(QStringLiteral("objects.map"));
    m_runner->setObjectMapFileName(mapFile);
    ASSERT_EQ(m_runner->objectMaps().objectMap()->size(), 1);
    m_runner->objectMaps().saveObjectMap();
    EXPECT_FALSE(QFileInfo::exists(mapFile));
}

// Without a map file or names.js the map is empty and no scripted map is made.
TEST_F(RunnerObjectMap, WithoutAnyMapFileTheMapIsEmpty)
{
    m_runner->setObjectMapFileName(m_dir.filePath(QStringLiteral("missing.map")));
    ASSERT_TRUE(m_runner->objectMaps().objectMap());
    EXPECT_TRUE(m_runner->objectMaps().objectMap()->isEmpty());
    EXPECT_FALSE(m_runner->objectMaps().scriptedObjectMap());
}

TEST_F(RunnerObjectMap, TheScriptedMapPathFollowsTheSuiteThenTheObjectMapThenTheCurrentDirectory)
{
    EXPECT_EQ(m_runner->objectMaps().scriptedObjectMapPath(), m_dir.filePath(QStringLiteral("shared/scripts/names.js")));

    // No suite: the folder of the object map file.
    m_runner->setTestCaseScriptFileInfo(QFileInfo(m_dir.filePath(QStringLiteral("gone/tst_a/test.js"))));
    m_runner->setObjectMapFileName(m_dir.filePath(QStringLiteral("maps/objects.map")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("maps")));
    EXPECT_EQ(m_runner->objectMaps().scriptedObjectMapPath(), m_dir.filePath(QStringLiteral("maps/shared/scripts/names.js")));

    // Neither: above the current directory, and nothing at all once that is gone.
    m_runner->setObjectMapFileName(QString());
    const QString saved = QDir::currentPath();
    const QString work = m_dir.filePath(QStringLiteral("work/here"));
    ASSERT_TRUE(QDir().mkpath(work));
    ASSERT_TRUE(QDir::setCurrent(work));
    EXPECT_EQ(m_runner->objectMaps().scriptedObjectMapPath(), m_dir.filePath(QStringLiteral("work/shared/scripts/names.js")));
    // With the current folder removed the path cannot be worked out. A warning is written and the
    // path is empty.
    ASSERT_TRUE(QDir(work).removeRecursively());
    StderrCapture capture;
    const QString path = m_runner->objectMaps().scriptedObjectMapPath();
    const std::string written = capture.text();
    ASSERT_TRUE(QDir::setCurrent(saved));
    EXPECT_TRUE(path.isEmpty()) << qPrintable(path);
    EXPECT_EQ(written, "pravikrunner: Warning, couldn't determine scripted object map path. Testsuite couldn't be located.\n");

    // In embedded mode the path is empty.
    Runner embedded(EmbeddedMode);
    EXPECT_TRUE(embedded.objectMaps().scriptedObjectMapPath().isEmpty());
}

// Of the four calls, only the two made with the real context reach this AUT. The calls for appid
// -1 and the empty context send nothing to it.
TEST_F(RunnerObjectMap, MapAndNamingSchemeGoToTheAutThatAsks)
{
    const QString mapFile = write(QStringLiteral("objects.map"), ":okButton = {type='QPushButton' text='OK'}\n");
    ProcessSettings process = m_runner->processSettings();
    process.namingScheme = 2;
    m_runner->setProcessSettings(process);
    m_runner->objectMaps().sendObjectMap(m_aut->context);
    m_runner->objectMaps().sendNamingScheme(m_aut->context);
    m_runner->objectMaps().sendObjectMapToAUT(-1);
    m_runner->objectMaps().sendNamingScheme(ApplicationContext::empty());
    std::vector<Message> sends = sendsUpToMarker();
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[0].name, QStringLiteral("setObjectMap"));
    // mapFile was only written and never set, so the map sent is still empty.
    EXPECT_TRUE(m_runner->objectMaps().objectMap()->isEmpty());
    EXPECT_EQ(sends[0].args, ArgumentList{m_runner->objectMaps().objectMap()->toString()});
    EXPECT_EQ(sends[1].name, QStringLiteral("namingScheme"));
    EXPECT_EQ(sends[1].args, ArgumentList{2});

    // Loading a map file sends the grown map to the current AUT; a missing file sends nothing.
    EXPECT_TRUE(m_runner->objectMaps().loadObjectMap(mapFile));
    EXPECT_FALSE(m_runner->objectMaps().loadObjectMap(m_dir.filePath(QStringLiteral("missing.map"))));
    sends = sendsUpToMarker();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].name, QStringLiteral("setObjectMap"));
    EXPECT_EQ(sends[0].args, ArgumentList{m_runner->objectMaps().objectMap()->toString()});
    EXPECT_TRUE(sends[0].args.at(0).toString().contains(QStringLiteral(":okButton")));
}

// The fake answers each call by its name. All arguments arrive as strings: the scheme 3 as "3",
// and object id 42 as a one-element string list.
TEST_F(RunnerObjectMap, NameConversionsAndComponentsAreAskedWithTheirArguments)
{
    m_aut->handler.onCall = [](int, const QString &name, const ArgumentList &, ResponseListener<ArgumentList> *listener) {
        if (name == QLatin1String("convertName"))
            listener->success({QStringLiteral("converted")});
        else if (name == QLatin1String("fetchObjectComponents"))
            listener->success({QStringList{QStringLiteral("a"), QStringLiteral("b")}});
        else
            listener->success({true});
    };
    EXPECT_EQ(m_runner->objectLookup().convertObjectName(m_aut->context->appid, okReal, 3), QStringLiteral("converted"));
    EXPECT_EQ(m_runner->objectLookup().fetchObjectComponents(42), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(m_runner->objectLookup().objectHasComponents(42));
    ASSERT_EQ(m_aut->handler.calls.size(), 3u);
    EXPECT_EQ(m_aut->handler.calls[0].name, QStringLiteral("convertName"));
    EXPECT_EQ(m_aut->handler.calls[0].args, ArgumentList({okReal, QStringLiteral("3")}));
    EXPECT_EQ(m_aut->handler.calls[1].name, QStringLiteral("fetchObjectComponents"));
    EXPECT_EQ(m_aut->handler.calls[1].args, ArgumentList{QStringList{QStringLiteral("42")}});
    EXPECT_EQ(m_aut->handler.calls[2].name, QStringLiteral("objectHasComponents"));
    EXPECT_EQ(m_aut->handler.calls[2].args, ArgumentList{QStringList{QStringLiteral("42")}});
}

TEST_F(RunnerObjectMap, DescriptorDataOfTheAutsWrappersOrOfTheOneAskedFor)
{
    // Points the user settings folder into the temporary folder, so the descriptor files written
    // below are the ones found.
    ScopedEnvironment settings("PRAVIK_USER_SETTINGS_DIR", m_dir.filePath(QStringLiteral("user")).toLocal8Bit());
    write(QStringLiteral("user/ver1/qtwrapper_descriptors.xml"), "<qt/>");
    write(QStringLiteral("user/ver1/qtwrapper_user_descriptors.xml"), "<qt-user/>");
    write(QStringLiteral("user/ver1/webwrapper_descriptors.xml"), "<web/>");
    m_runner->setDefaultWrappers({QStringLiteral("Qt")});
    const int appid = m_aut->context->appid;
    // The installation's own file (the build's etc/ has one) comes first.
    QList<QByteArray> installed;
    // The installed file is optional. If present, it is expected before the user's files.
    QFile shipped(installationPrefix() + QStringLiteral("/etc/qtwrapper_descriptors.xml"));
    if (shipped.open(QIODevice::ReadOnly))
        installed << shipped.readAll();

    // Collects each send's payload, checking that every send is objectDescriptorData with exactly
    // one argument.
    auto descriptors = [](const std::vector<Message> &sends) {
        QList<QByteArray> data;
        for (const Message &message : sends) {
            EXPECT_EQ(message.name, QStringLiteral("objectDescriptorData"));
            EXPECT_EQ(message.args.size(), 1);
            data << (message.args.isEmpty() ? QByteArray() : message.args.at(0).toByteArray());
        }
        return data;
    };

    // Asked by the AUT, for its own wrappers.
    m_aut->hook->send(QStringLiteral("requestDescriptorData"), {appid, QString()});
    // Waits for the installed file, if any, plus the two Qt user files.
    ASSERT_TRUE(waitUntil([&] { return m_aut->handler.sends.size() == size_t(installed.size() + 2); }));
    EXPECT_EQ(descriptors(sendsUpToMarker()), installed + QList<QByteArray>({"<qt/>", "<qt-user/>"}));

    // A wrapper named explicitly counts alone.
    m_aut->hook->send(QStringLiteral("requestDescriptorData"), {appid, QStringLiteral("Web")});
    ASSERT_TRUE(waitUntil([&] { return m_aut->handler.sends.size() == 1; }));
    EXPECT_EQ(descriptors(sendsUpToMarker()), QList<QByteArray>({"<web/>"}));

    // Asked by the script for the current AUT; a name that leads elsewhere reads nothing.
    m_runner->objectLookup().sendObjectDescriptorData(-1, QString());
    // This name reads no file, so the sends match the first request alone.
    m_runner->objectLookup().sendObjectDescriptorData(appid, QStringLiteral("../ver1/qt"));
    EXPECT_EQ(descriptors(sendsUpToMarker()), installed + QList<QByteArray>({"<qt/>", "<qt-user/>"}));
}

} // namespace
} // namespace Pravik
