// pravikrunner --config and --info, as the real executable against a real server whose
// settings file is the user's server.ini of a temporary settings folder.

#include "shared/settings.h"
#include "shared/startcodes.h"

#include "../support/runnerprocess.h"
#include "../support/scopedapplication.h"
#include "../support/serverthread.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace Pravik::Testing {
namespace {

// Fixture for driving the real runner executable: each test gets a temporary settings tree and a
// server thread whose settings file is server.ini inside it. SetUp creates the application object,
// then the settings folder, then the server. TearDown destroys them in reverse order, so the
// server lives entirely inside the application object's lifetime.
class ConfigurationModes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application object is emplaced before anything else and reset last, so the server
        // thread is built and destroyed while it exists.
        m_application.emplace("runner_tests");
        ASSERT_TRUE(m_dir.isValid());
        // The folder is made before the server is given server.ini as its settings path, so the
        // server and the runner find the same existing directory.
        ASSERT_TRUE(QDir().mkpath(settingsDirectory()));
        Server::Options options;
        // Port 0 asks for no fixed port; start() reads the port the server actually got back from
        // m_server->port().
        options.port = 0;
        options.settingsPath = serverIni();
        m_server = std::make_unique<ServerThread>(options);
        // An ASSERT failure in SetUp skips the test body, and the server's own error text is
        // printed with it.
        ASSERT_TRUE(m_server->startServer()) << qPrintable(m_server->error());
    }
    void TearDown() override
    {
        // The server is stopped before the application object goes away, the reverse of the order
        // SetUp built them in.
        m_server.reset();
        m_application.reset();
    }

    // The runner is pointed at the "user" folder, and "ver1" is the settings key it appends. The
    // --info settingskey test expects the same "ver1", so this is the folder holding the runner's
    // server.ini.
    QString settingsDirectory() const { return m_dir.filePath(QStringLiteral("user/ver1")); }
    QString serverIni() const { return settingsDirectory() + QStringLiteral("/server.ini"); }

    // Adds the settings folder override to runnerEnvironment(), so the runner edits and reads the
    // same server.ini as the fixture's server.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = runnerEnvironment();
        env.insert(QStringLiteral("PRAVIK_USER_SETTINGS_DIR"), m_dir.filePath(QStringLiteral("user")));
        return env;
    }
    // Host and port always come before the mode arguments. A port of 0 means the fixture's server,
    // and a deadPort() value means nobody answers. The process is only started here; the caller
    // collects it with finishProcess.
    void start(QProcess &process, const QStringList &arguments, quint16 port = 0) const
    {
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral(PRAVIKRUNNER_PATH),
                      QStringList{"--host", "127.0.0.1", "--port", QString::number(port ? port : m_server->port())}
                          + arguments);
    }
    // Starts the runner and waits for it through finishProcess, returning its exit code, standard
    // output and standard error together.
    ProcessRun runner(const QStringList &arguments, quint16 port = 0) const
    {
        QProcess process;
        start(process, arguments, port);
        return finishProcess(process);
    }
    // Reads server.ini directly rather than through the runner, so the assertions check what was
    // really stored, not what the runner reports.
    QString generalValue(const QString &key) const
    {
        const Settings settings(serverIni());
        return settings.readString(QStringLiteral("General"), key);
    }

    std::optional<ScopedApplication> m_application;
    QTemporaryDir m_dir;
    std::unique_ptr<ServerThread> m_server;
};

// Lets the system choose a free loopback port and returns it. The probe closes when it goes out of
// scope, so normally nothing is left listening there afterwards.
quint16 deadPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// The cases run in order on one shared server.ini, so they depend on each other: the final
// removeAUT calc undoes the first addAUT, which is why "applications" then answers nothing. Stored
// values are reported back in normalised form: "off" comes back as "false", and a browser comes
// back as three tab-separated fields.
TEST_F(ConfigurationModes, WhatAServerActionConfiguresTheMatchingTopicAnswers)
{
    struct Case
    {
        QStringList action;
        QString topic;
        QString output;
    };
    const Case cases[] = {
        {{"addAUT", "calc", "/usr/bin/calc"}, "applications", "calc\n"},
        {{"addAppPath", "/opt/apps"}, "autPaths", "/opt/apps\n"},
        {{"addAttachableAUT", "remote", "4444"}, "attachableApplications", "remote\n"},
        {{"setAUTTimeout", "33"}, "AUTTimeout", "33\n"},
        {{"setResponseTimeout", "7"}, "responseTimeout", "7\n"},
        {{"setAUTPostMortemTimeout", "500"}, "AUTPMTimeout", "500\n"},
        {{"setCursorAnimation", "off"}, "cursorAnimation", "false\n"},
        {{"setDefaultWebBrowser", "firefox"}, "defaultWebBrowser", "firefox\n"},
        {{"setBrowserPath", "chromium", "/usr/bin/chromium"}, "webBrowsers", "chromium\tchromium\tchromium\n"},
        {{"removeAUT", "calc"}, "applications", ""},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, though later cases
    // still see whatever state earlier ones left behind.
    for (const Case &c : cases) {
        const ProcessRun config = runner(QStringList{"--config"} + c.action);
        EXPECT_EQ(config.exitCode, 0) << qPrintable(c.action.join(' ') + ": " + config.err);
        const ProcessRun info = runner({"--info", c.topic});
        EXPECT_EQ(info.exitCode, 0) << qPrintable(c.topic + ": " + info.err);
        EXPECT_EQ(info.out, c.output) << qPrintable(c.topic);
    }
    // The toolkit wrapper is known without configuration; platforms this server does not drive
    // answer nothing rather than something invented.
    EXPECT_EQ(runner({"--info", "wrappers"}).out, QStringLiteral("Qt\n"));
    // These topics must succeed with exit code 0 and print nothing at all, not even a newline.
    for (const char *topic : {"androidDevices", "androidInstrumentation", "iosSimulatorDevices", "settingsGroups"}) {
        const ProcessRun info = runner({"--info", topic});
        EXPECT_EQ(info.exitCode, 0) << topic;
        EXPECT_EQ(info.out, QString()) << topic;
    }
}

// Asking for several topics separated by commas switches the output to one JSON document, with one
// "info" object per topic in the order asked. An unset javaPath gives empty string data. "all"
// yields exactly 16 info objects, one of them the Qt toolkit wrapper list.
TEST_F(ConfigurationModes, ListsAndAllAnswerOneJsonDocument)
{
    ASSERT_EQ(runner({"--config", "addAUT", "calc", "/usr/bin/calc"}).exitCode, 0);
    const ProcessRun two = runner({"--info", "applications,javaPath"});
    EXPECT_EQ(two.exitCode, 0) << qPrintable(two.err);
    EXPECT_EQ(two.out, QStringLiteral("{\"configurations\":[{\"info\":{\"data\":[\"calc\"],\"type\":\"applications\"}},"
                                      "{\"info\":{\"data\":\"\",\"type\":\"javaPath\"}}]}\n"));
    const ProcessRun all = runner({"--info", "all"});
    EXPECT_EQ(all.exitCode, 0) << qPrintable(all.err);
    EXPECT_EQ(all.out.count(QStringLiteral("\"info\"")), 16) << qPrintable(all.out);
    EXPECT_TRUE(all.out.contains(QStringLiteral("{\"data\":[\"Qt\"],\"type\":\"toolkitWrappers\"}")));
}

TEST_F(ConfigurationModes, GenericActionsEditTheLocalServerSettings)
{
    // The second "a.js" is not added again, so the stored list keeps each script once, in the
    // order of first addition.
    for (const char *script : {"a.js", "a.js", "b.js"})
        ASSERT_EQ(runner({"--config", "addWebExtension", script}).exitCode, 0);
    EXPECT_EQ(generalValue(QStringLiteral("Wrappers/Web/ExtensionScripts")), QStringLiteral("a.js,b.js"));

    // Line breaks, '=' and ',' in a value are kept as they are.
    const QString directory = QStringLiteral("/opt/a=b,c\nd");
    ASSERT_EQ(runner({"--config", "setBaseDir", "Qt", directory}).exitCode, 0);
    EXPECT_EQ(generalValue(QStringLiteral("Wrappers/Qt/BaseDir")), directory);

    // An argument is put in once: a "%2" in the first is not expanded again.
    ASSERT_EQ(runner({"--config", "addInitScript", "Qt", "%1.js"}).exitCode, 0);
    EXPECT_EQ(generalValue(QStringLiteral("Wrappers/Qt/InitScripts")), QStringLiteral("%1.js"));

    // The empty middle item of "a,,b" survives, both in paths.ini (a separate file beside
    // server.ini) and in what getGlobalScriptDirs prints.
    ASSERT_EQ(runner({"--config", "setGlobalScriptDirs", "a,,b"}).exitCode, 0);
    const Settings paths(settingsDirectory() + QStringLiteral("/paths.ini"));
    EXPECT_EQ(paths.readStringList(QStringLiteral("General"), QStringLiteral("GlobalScriptDirs")),
              (QStringList{"a", "", "b"}));
    EXPECT_EQ(runner({"--config", "getGlobalScriptDirs"}).out, QStringLiteral("a,,b\n"));
    // None of this needed the server.
    EXPECT_EQ(runner({"--config", "getGlobalScriptDirs"}, deadPort()).exitCode, 0);
}

// BaseDir is set to a known value first; after every rejected call it must still be exactly that
// value, showing that refusals write nothing. Only the start of standard error is compared, so
// usage text after the message may vary.
TEST_F(ConfigurationModes, BadInputIsRefusedWithItsMessageAndLeavesTheSettingsAlone)
{
    ASSERT_EQ(runner({"--config", "setBaseDir", "Qt", "/opt/x"}).exitCode, 0);
    struct Case
    {
        QStringList arguments;
        int exitCode;
        QString error; // the start of standard error
    };
    // Most refusals exit 255. The two that exit 1, setAUTTimeout and addAUT, are actions the first
    // test uses as server actions. A wrapper name containing a path or left empty is refused, and
    // so is a single extension name containing a comma, the separator of the stored list.
    const Case cases[] = {
        {{"--config"}, 255, "pravikrunner: Missing --config query parameter"},
        {{"--config", "nonsense"}, 255, "pravikrunner: Unknown config command: nonsense"},
        {{"--config", "setBaseDir", "Qt"}, 255,
         "pravikrunner: Expected 2 instead of 1 arguments for command: setBaseDir <wrapper> <dir>"},
        {{"--config", "setGlobalScriptDirs"}, 255,
         "pravikrunner: Expected 1 instead of 0 arguments for command: setGlobalScriptDirs"},
        {{"--config", "setBaseDir", "Qt/../Web", "/tmp"}, 255, "pravikrunner: Invalid argument \"Qt/../Web\""},
        {{"--config", "setBaseDir", "", "/tmp"}, 255, "pravikrunner: Invalid argument \"\""},
        {{"--config", "addWebExtension", "a.js,b.js"}, 255, "pravikrunner: Invalid argument \"a.js,b.js\""},
        {{"--config", "setAUTTimeout", "soon"}, 1, "pravikrunner: Invalid timeout \"soon\""},
        {{"--config", "addAUT", "calc"}, 1, "pravikrunner: Expected 2 instead of 1 arguments"},
        {{"--info"}, 255, "pravikrunner: Missing --info argument"},
        {{"--info", "settingsKey"}, 255, "pravikrunner: Unknown info: settingsKey"},
        {{"--info", "applications,nonsense"}, 255, "pravikrunner: Unknown info: applications,nonsense"},
    };
    for (const Case &c : cases) {
        const ProcessRun run = runner(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << qPrintable(c.arguments.join(' '));
        EXPECT_TRUE(run.err.startsWith(c.error)) << qPrintable(c.arguments.join(' ') + ": " + run.err);
    }
    EXPECT_EQ(generalValue(QStringLiteral("Wrappers/Qt/BaseDir")), QStringLiteral("/opt/x"));
}

// "settingskey" in lower case is answered with no server at all, while "settingsKey" is an unknown
// topic in the bad-input test. A topic that needs the server exits 255 with empty output. Standard
// error names the topic, followed by an indented line giving the connection failure.
TEST_F(ConfigurationModes, WithoutAServerInfoSaysWhatItAskedAndWhyItGotNothing)
{
    // The settings key is the runner's own knowledge.
    const ProcessRun key = runner({"--info", "settingskey"}, deadPort());
    EXPECT_EQ(key.exitCode, 0);
    EXPECT_EQ(key.out, QStringLiteral("ver1\n"));

    const ProcessRun info = runner({"--info", "applications"}, deadPort());
    EXPECT_EQ(info.exitCode, 255);
    EXPECT_EQ(info.out, QString());
    EXPECT_TRUE(info.err.startsWith(QStringLiteral("pravikrunner: Error while retrieving information: applications\n"
                                                   "              Could not connect")))
        << qPrintable(info.err);
}

TEST_F(ConfigurationModes, WithoutANamedServerAPrivateOneServesTheUsersSettings)
{
    {
        // The probe lives in its own block so its socket is closed before any runner starts. If
        // something already answers on the default port, the expectations below could not hold, so
        // the test is skipped.
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), DefaultServerPort);
        if (probe.waitForConnected(2000))
            GTEST_SKIP() << "a server listens on the usual port of this machine";
    }
    // Runs the runner with no --host or --port and without PRAVIK_SERVER_TOKEN, but with the
    // temporary settings folder. The fixture's server keeps running, yet nothing names it. The
    // expectations require the runner to serve the user's server.ini on its own: the AUT written
    // by --config must appear in the file and be listed by --info.
    const auto runWithoutServerOptions = [this](const QStringList &arguments) {
        QProcess process;
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("PRAVIK_SERVER_TOKEN"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(PRAVIKRUNNER_PATH), arguments);
        return finishProcess(process);
    };
    const ProcessRun config = runWithoutServerOptions({"--config", "addAUT", "calc", "/usr/bin/calc"});
    EXPECT_EQ(config.exitCode, 0) << qPrintable(config.err);
    EXPECT_EQ(generalValue(QStringLiteral("AUTs/calc")), QStringLiteral("/usr/bin/calc"));
    const ProcessRun info = runWithoutServerOptions({"--info", "applications"});
    EXPECT_EQ(info.exitCode, 0) << qPrintable(info.err);
    EXPECT_EQ(info.out, QStringLiteral("calc\n"));
}

// Twelve runners are all started before any is collected: six local addInitScript edits and six
// addAppPath edits through the server, all on one server.ini. Every one of the twelve values must
// be present at the end. QProcess cannot be copied, so the processes are held by unique_ptr.
TEST_F(ConfigurationModes, ConcurrentWritersLoseNoUpdate)
{
    // Local edits and the server's edits of the same file, all at once.
    constexpr int writers = 6;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < writers; ++i) {
        auto local = std::make_unique<QProcess>();
        start(*local, {"--config", "addInitScript", "Qt", QStringLiteral("s%1.js").arg(i)});
        processes.push_back(std::move(local));
        auto remote = std::make_unique<QProcess>();
        start(*remote, {"--config", "addAppPath", QStringLiteral("/opt/app%1").arg(i)});
        processes.push_back(std::move(remote));
    }
    for (const auto &process : processes) {
        const ProcessRun run = finishProcess(*process);
        EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    }
    // InitScripts is stored as one comma-joined string and split here, while AppPaths is read as a
    // string list.
    const QStringList scripts = generalValue(QStringLiteral("Wrappers/Qt/InitScripts")).split(QLatin1Char(','));
    const Settings settings(serverIni());
    const QStringList appPaths = settings.readStringList(QStringLiteral("General"), QStringLiteral("AppPaths"));
    for (int i = 0; i < writers; ++i) {
        EXPECT_TRUE(scripts.contains(QStringLiteral("s%1.js").arg(i))) << qPrintable(scripts.join(','));
        EXPECT_TRUE(appPaths.contains(QStringLiteral("/opt/app%1").arg(i))) << qPrintable(appPaths.join(','));
    }
}

} // namespace
} // namespace Pravik::Testing
