// Starting and attaching AUTs from a script: the exact messages the runner exchanges with a
// scripted server and AUT, the failures it reports, and one start through the real server.

#include "runner/errorcodes.h"

#include "runnerprotocol.h"
#include "support/serverthread.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <signal.h>
#include <string>

namespace Pravik {
namespace {

using namespace Testing;

const QString kAut = QStringLiteral("addressbook --lang de");

class RunnerStart : public RunnerProtocolTest
{
};

TEST_F(RunnerStart, StartSendsTheStartArgumentsThenSetsTheAutUpAndAsksAboutIt)
{
    Runner &runner = makeRunner();
    const QString environmentFile = m_dir.filePath(QStringLiteral("aut.env"));
    {
        QFile file(environmentFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("GREETING = hello world\n");
    }
    runner.setEnvironmentFile(QFileInfo(environmentFile));
    runner.setEnvironmentVariables({QStringLiteral("EXTRA=1")});
    runner.setDefaultWrappers({QStringLiteral("Qt")});
    runner.setTestSuiteVersion(3);
    // Left empty: the AUT starts in its program's directory.
    runner.setCwd(QString());
    Runner::setDefaultLauncher(QStringLiteral("adb"), {QStringLiteral("--device-id=suite"), QStringLiteral("-v")});
    runner.setApplicationLauncherArgs({QStringLiteral("--device-id=mine")});

    QString error;
    const SharedPtr<ApplicationContext> context = runner.startApplication(kAut, QString(), 0, 20, &error);
    ASSERT_TRUE(context->isValid()) << qPrintable(error);
    EXPECT_TRUE(error.isEmpty());
    const int appid = context->appid;

    const QList<Received> runs = m_server.received(QStringLiteral("run"));
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].connection, appid);
    EXPECT_EQ(runs[0].type, FrameType::Call);
    EXPECT_EQ(runs[0].to, -1);
    const QVariantList expected{kAut, QString(), QStringLiteral("--remote"), QStringLiteral("--runnerid"), appid,
                                QStringLiteral("--wrapper"), QStringLiteral("Qt"),
                                QStringLiteral("--testsuitename"), QString(),
                                QStringLiteral("--testcasename"), QStringLiteral("<embedded>"),
                                QStringLiteral("--testcasedir"), QDir::currentPath(),
                                QStringLiteral("$$$GREETING=hello world"), QStringLiteral("$$$EXTRA=1"),
                                QStringLiteral("--port"), int(m_server.port()),
                                QStringLiteral("--launcher"), QStringLiteral("adb"),
                                QStringLiteral("--launcherarg"), QStringLiteral("-v"),
                                QStringLiteral("--launcherarg"), QStringLiteral("--device-id=mine"),
                                QStringLiteral("--cwd"), QStringLiteral("@app")};
    EXPECT_EQ(runs[0].args, expected);

    // The AUT's own connection carries its whole set-up, in this order.
    EXPECT_EQ(m_server.namesOn(appid), (QStringList{QStringLiteral("run"), QStringLiteral("testSuiteVersion"),
                                                    QStringLiteral("initDone"), QStringLiteral("getPID"),
                                                    QStringLiteral("autInfo"), QStringLiteral("autInfo")}));
    for (const Received &message : m_server.received()) {
        if (message.connection != appid || message.name == QLatin1String("run") || message.name == QLatin1String("info"))
            continue;
        EXPECT_EQ(message.to, appid) << qPrintable(message.name);
    }
    EXPECT_EQ(m_server.received(QStringLiteral("testSuiteVersion")).value(0).args, QVariantList{3});
    EXPECT_EQ(m_server.received(QStringLiteral("testSuiteVersion")).value(0).type, FrameType::Send);
    EXPECT_TRUE(m_server.received(QStringLiteral("initDone")).value(0).args.isEmpty());
    EXPECT_EQ(m_server.received(QStringLiteral("getPID")).value(0).args, QVariantList());
    const QList<Received> infos = m_server.received(QStringLiteral("autInfo"));
    ASSERT_EQ(infos.size(), 2);
    EXPECT_EQ(infos[0].args, QVariantList{QStringLiteral("startTime")});
    EXPECT_EQ(infos[1].args, QVariantList{QStringLiteral("arguments")});

    const QList<Received> logs = m_server.received(QStringLiteral("log"));
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].type, FrameType::Broadcast);
    EXPECT_EQ(logs[0].args, (QVariantList{appid, QStringLiteral("<b>Starting application \"addressbook --lang de\"</b>"
                                                                 "&nbsp;'addressbook --lang de'...")}));

    EXPECT_EQ(context->name, QStringLiteral("addressbook"));
    EXPECT_EQ(context->pid, ScriptedAut::pid(appid));
    EXPECT_EQ(context->startTime, QDateTime::fromMSecsSinceEpoch(ScriptedAut::kStartTime));
    EXPECT_EQ(context->commandLine, QStringLiteral("addressbook --lang de"));
    EXPECT_EQ(runner.currentApplicationContext().get(), context.get());
    EXPECT_EQ(runner.applicationContextList().size(), 1);
    EXPECT_FALSE(runner.isContextFixated());
}

// A runner that notes in which state an "objectPicked" reaches it.
class PickRecordingRunner : public Runner
{
public:
    PickRecordingRunner()
        : Runner(EmbeddedMode)
    {
    }
    void objectPicked(const QString &name) override { picks.push_back({name, isContextFixated()}); }
    std::vector<std::pair<QString, bool>> picks;
};

TEST_F(RunnerStart, ASecondAutIsSetUpBeforeTheFirstIsHeardAgain)
{
    auto runner = std::make_unique<PickRecordingRunner>();
    PickRecordingRunner *picker = runner.get();
    std::atomic<int> first{-1};
    m_server.setCallScript([&first](ScriptedServer &server, const Received &call) {
        // While the second AUT is being asked about itself, the first one speaks up.
        if (call.name == QLatin1String("getPID") && first >= 0 && call.to != first)
            server.push(first, first, QStringLiteral("objectPicked"), {QStringLiteral("from the first")});
        return ScriptedAut::answer(server, call);
    });

    QString error;
    const SharedPtr<ApplicationContext> a = picker->startApplication(kAut, QString(), 0, 20, &error);
    ASSERT_TRUE(a->isValid()) << qPrintable(error);
    first = a->appid;
    const SharedPtr<ApplicationContext> b = picker->startApplication(kAut, QString(), 0, 20, &error);
    ASSERT_TRUE(b->isValid()) << qPrintable(error);

    // The message was written before the second AUT's "getPID" answer, and two more calls
    // followed: it was read during the set-up, and handled only once the set-up was over.
    ASSERT_EQ(picker->picks.size(), 1u);
    EXPECT_EQ(picker->picks[0].first, QStringLiteral("from the first"));
    EXPECT_FALSE(picker->picks[0].second);
    EXPECT_EQ(picker->queuedSendCount(), 0);
    EXPECT_EQ(picker->currentApplicationContext().get(), b.get());
    m_runner = std::move(runner);
}

struct FailedStart
{
    const char *label;
    bool attach;
    Answer (*script)(ScriptedServer &, const Received &);
    int timeoutSeconds;
    // The error text, or its start when it ends with "...".
    QString error;
    // Of the context answered: the refusal's code, or -1 for the empty context.
    int appid;
    QStringList sentOnConnection;
};

void PrintTo(const FailedStart &c, std::ostream *out)
{
    *out << c.label;
}

Answer refuseWith(int code, const Received &call)
{
    if (call.to == -1 && (call.name == QLatin1String("run") || call.name == QLatin1String("attach")))
        return Answer::with(code);
    return ScriptedServer::defaultAnswer(call);
}

class RunnerStartFails : public RunnerStart, public ::testing::WithParamInterface<FailedStart>
{
};

TEST_P(RunnerStartFails, WithAnEmptyContextAndTheReason)
{
    const FailedStart &c = GetParam();
    Runner &runner = makeRunner();
    m_server.setCallScript(c.script);
    const int closedBefore = m_server.closedConnections();
    QString error;
    const SharedPtr<ApplicationContext> context =
        c.attach ? runner.attachToApplication(QStringLiteral("addressbook"), QString(), 0, c.timeoutSeconds, &error)
                 : runner.startApplication(kAut, QString(), 0, c.timeoutSeconds, &error);

    if (c.error.endsWith(QLatin1String("...")))
        EXPECT_TRUE(error.startsWith(c.error.chopped(3))) << qPrintable(error);
    else
        EXPECT_EQ(error, c.error);
    const QList<Received> requests = m_server.received(c.attach ? QStringLiteral("attach") : QStringLiteral("run"));
    ASSERT_EQ(requests.size(), 1);
    const int connection = requests[0].connection;
    EXPECT_EQ(context->appid, c.appid);
    EXPECT_EQ(context->socket, nullptr);
    EXPECT_FALSE(context->initialized);
    EXPECT_EQ(m_server.namesOn(connection), c.sentOnConnection);
    EXPECT_TRUE(runner.applicationContextList().isEmpty());
    EXPECT_FALSE(runner.isContextFixated());
    // The connection opened for the AUT is given up.
    EXPECT_TRUE(waitUntil([&] { return m_server.closedConnections() == closedBefore + 1; }));
    EXPECT_TRUE(m_exitCodes.empty());
}

QString errorDetail(int code)
{
    QString title;
    QString detail;
    errorString(code, QString(), &title, &detail);
    return detail;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerStartFails,
    ::testing::Values(
        FailedStart{"StartOfAnUnknownAut", false, [](ScriptedServer &, const Received &call) { return refuseWith(-2, call); },
                    20, errorDetail(-2), -2, {QStringLiteral("run")}},
        FailedStart{"AttachToAnAttachedAut", true, [](ScriptedServer &, const Received &call) { return refuseWith(-16, call); },
                    20,
                    QStringLiteral("Attaching to AUT 'addressbook' failed: another test is currently attached to the AUT."),
                    -16, {QStringLiteral("attach")}},
        FailedStart{"StartWithoutAnswer", false,
                    [](ScriptedServer &, const Received &call) {
                        return call.name == QLatin1String("run") ? Answer::failure(QStringLiteral("no")) : ScriptedServer::defaultAnswer(call);
                    },
                    20, errorDetail(-1), -1, {QStringLiteral("run")}},
        // Another AUT's registration on this connection is ignored: nothing is set up and
        // the start runs into its timeout.
        FailedStart{"RegistrationOfAnotherAut", false,
                    [](ScriptedServer &server, const Received &call) {
                        if (call.name == QLatin1String("run")) {
                            server.push(call.connection, call.connection + 100, QStringLiteral("applicationRegistered"),
                                        {QStringLiteral("intruder"), call.connection + 100});
                            return Answer::with(call.connection);
                        }
                        return ScriptedServer::defaultAnswer(call);
                    },
                    1, QStringLiteral("Application 'addressbook --lang de' did not register and initialise in time"), -1,
                    {QStringLiteral("run")}},
        // The AUT's last words before its hook gave up are the reason.
        FailedStart{"SanityCheckBeforeTheTimeout", false,
                    [](ScriptedServer &server, const Received &call) {
                        if (call.name == QLatin1String("run")) {
                            server.push(call.connection, call.connection, QStringLiteral("sanityCheckFailed"),
                                        {QStringLiteral("Qt library mismatch")});
                            return Answer::with(call.connection);
                        }
                        return ScriptedServer::defaultAnswer(call);
                    },
                    1, QStringLiteral("Qt library mismatch"), -1, {QStringLiteral("run")}},
        FailedStart{"ProcessIdWithoutValue", false,
                    [](ScriptedServer &server, const Received &call) {
                        if (call.name == QLatin1String("getPID"))
                            return Answer::with(QVariant());
                        return ScriptedAut::answer(server, call);
                    },
                    20, QStringLiteral("Application 'addressbook --lang de' did not tell its process information"), -1,
                    {QStringLiteral("run"), QStringLiteral("testSuiteVersion"), QStringLiteral("initDone"),
                     QStringLiteral("getPID")}}),
    [](const ::testing::TestParamInfo<FailedStart> &param) { return std::string(param.param.label); });

TEST_F(RunnerStart, AnUnreachableServerIsReportedWithoutAConnection)
{
    Runner &runner = makeRunner();
    quint16 port = 0;
    {
        ScriptedServer gone;
        ASSERT_TRUE(gone.startServer());
        port = gone.port();
    }
    QString error;
    const SharedPtr<ApplicationContext> context = runner.startApplication(kAut, QStringLiteral("127.0.0.1"), port, 20, &error);
    EXPECT_EQ(context->appid, -1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(runner.applicationContextList().isEmpty());
    EXPECT_TRUE(m_server.received(QStringLiteral("log")).isEmpty());
}

// The real server starts the stand-in AUT, which registers and answers as a hook would.
TEST(RunnerStartWithTheRealServer, StartsFakeAutAndGetsAValidContext)
{
    int argc = 1;
    char name[] = "runner_tests";
    char *argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> application;
    if (!QCoreApplication::instance())
        application = std::make_unique<QCoreApplication>(argc, argv);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ScopedEnvironment settingsDir("PRAVIK_USER_SETTINGS_DIR", dir.path().toLocal8Bit());
    const QString savedTestCaseName = TestSettingsType::s_testCaseName;

    Server::Options options;
    options.port = 0;
    options.settingsPath = dir.filePath(QStringLiteral("server.ini"));
    options.prefix = dir.path();
    ServerThread server(options);
    ASSERT_TRUE(server.startServer()) << qPrintable(server.error());

    qint64 pid = -1;
    {
        Runner runner(EmbeddedMode);
        QString error;
        const QString command = QStringLiteral(FAKEAUT_PATH) + QStringLiteral(" --some-option");
        const SharedPtr<ApplicationContext> context =
            runner.startApplication(command, QStringLiteral("127.0.0.1"), server.port(), 20, &error);
        ASSERT_TRUE(context->isValid()) << qPrintable(error);
        EXPECT_TRUE(error.isEmpty());
        pid = context->pid;
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
        EXPECT_TRUE(commandLine.readAll().startsWith(QByteArray(FAKEAUT_PATH)));
        EXPECT_EQ(context->name, QStringLiteral(FAKEAUT_PATH));
        EXPECT_EQ(context->commandLine, command);
        EXPECT_TRUE(context->startTime.isValid());
        EXPECT_LE(context->startTime, QDateTime::currentDateTime());

        // Letting go of it ends the stand-in, which lives only as long as its connection.
        runner.close();
    }
    EXPECT_TRUE(waitUntil([pid] { return ::kill(pid_t(pid), 0) != 0; }, 30000));
    TestSettingsType::s_testCaseName = savedTestCaseName;
}

} // namespace
} // namespace Pravik
