// AUTs that connect on their own: the runner picks each up over a connection of its own, and
// a script waits for it.

#include "barelifecycle.h"
#include "runnerprotocol.h"

namespace Pravik {
namespace {

using namespace Testing;

// RunnerRegistration adds nothing of its own. Each test gets the scripted server answering through
// ScriptedAut::answer, user settings in a temporary directory, and exit codes recorded instead of
// taken.
class RunnerRegistration : public RunnerProtocolTest
{
};

// An AUT that connects on its own: the server connection is told to claim appid 77.
// ScriptedAut::answer answers the runner's waitForClient by pushing applicationRegistered named
// "selfstarted", and that is the context the wait returns.
TEST_F(RunnerRegistration, AnAutThatAsksForAConnectionIsPickedUpAndWaitedFor)
{
    Runner &runner = makeRunner();
    // The default socket's appId names the runner's server connection to the scripted server, so
    // the push below arrives on it.
    const int server = runner.connections().defaultSocket()->ipc()->appId();
    m_server.push(server, -1, QStringLiteral("requestAUTConnection"), {77});

    QString error;
    const SharedPtr<ApplicationContext> context = runner.applications().waitForApplicationLaunch(20, &error);
    ASSERT_TRUE(context->isValid()) << qPrintable(error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(context->appid, 77);
    EXPECT_EQ(context->name, QStringLiteral("selfstarted"));
    // ScriptedAut::pid gives 4000 + 77 = 4077 here, which proves the runner asked the claimed AUT
    // for getPID.
    EXPECT_EQ(context->pid, ScriptedAut::pid(77));

    const QList<Received> waits = m_server.received(QStringLiteral("waitForClient"));
    ASSERT_EQ(waits.size(), 1);
    // The claim goes over a connection the runner opened for it, not over the connection that
    // carried the announcement.
    EXPECT_NE(waits[0].connection, server);
    EXPECT_EQ(waits[0].to, -1);
    EXPECT_EQ(waits[0].args, QVariantList{77});
    // The whole order on the claim connection: the claim itself, the setup queries up to initDone,
    // then getPID and the two autInfo questions (startTime, then arguments).
    EXPECT_EQ(m_server.namesOn(waits[0].connection),
              (QStringList{QStringLiteral("waitForClient"), QStringLiteral("namingScheme"), QStringLiteral("testSuiteVersion"), QStringLiteral("initDone"),
                           QStringLiteral("getPID"), QStringLiteral("autInfo"), QStringLiteral("autInfo")}));

    // Each AUT is handed out once.
    EXPECT_EQ(runner.applications().waitForApplicationLaunch(0, &error)->appid, -1);
    // The second wait uses timeout 0 and gets appid -1, because 77 was already handed out by the
    // first wait.
    EXPECT_EQ(error, QStringLiteral("Waiting for application timed out"));
}

TEST_F(RunnerRegistration, WithUiCoverageTheAutIsAskedForItsRecordsBeforeInitDone)
{
    Runner &runner = makeRunner();
    // The flag is set before the announcement, so the pickup that follows sees it.
    runner.configuration().uiCoverage = true;
    const int server = runner.connections().defaultSocket()->ipc()->appId();
    m_server.push(server, -1, QStringLiteral("requestAUTConnection"), {77});
    QString error;
    ASSERT_TRUE(runner.applications().waitForApplicationLaunch(20, &error)->isValid()) << qPrintable(error);
    const QList<Received> waits = m_server.received(QStringLiteral("waitForClient"));
    ASSERT_EQ(waits.size(), 1);
    const QStringList names = m_server.namesOn(waits[0].connection);
    // enableUiCoverage must sit directly before initDone. If it were missing, indexOf gives -1 + 1
    // = 0. initDone cannot be at index 0, because waitForClient comes first, so a missing call
    // fails too.
    EXPECT_EQ(names.indexOf(QStringLiteral("enableUiCoverage")) + 1, names.indexOf(QStringLiteral("initDone")))
        << qPrintable(names.join(QLatin1Char(' ')));
}

// The server announces such an AUT on every controller connection of the runner.
TEST_F(RunnerRegistration, AnAutAnnouncedTwiceIsPickedUpOnce)
{
    Runner &runner = makeRunner();
    const int server = runner.connections().defaultSocket()->ipc()->appId();
    // A second controller connection, with a context listed on it, gives the server a second place
    // to announce the same AUT.
    const SharedPtr<ApplicationContext> other = addContext(QStringLiteral("other"));
    m_server.push(server, -1, QStringLiteral("requestAUTConnection"), {77});
    m_server.push(other->appid, -1, QStringLiteral("requestAUTConnection"), {77});
    // Handled after the second announcement: once it is, both have been.
    m_server.push(other->appid, -1, QStringLiteral("answer"), {});

    QString error;
    EXPECT_EQ(runner.applications().waitForApplicationLaunch(20, &error)->appid, 77) << qPrintable(error);
    ASSERT_TRUE(waitUntil([&] { return runner.autQueries().answered(); }));
    // Two announcements led to a single claim, and the runner lists two contexts: "other" and 77.
    EXPECT_EQ(m_server.received(QStringLiteral("waitForClient")).size(), 1);
    EXPECT_EQ(runner.applications().applicationContextList().size(), 2);
}

TEST_F(RunnerRegistration, AnAutClaimedByAnotherControllerDoesNotEndTheRun)
{
    Runner &runner = makeRunner(TestCaseMode);
    // waitForClient answering -1 means the claim failed: another controller has the AUT. Every
    // other call keeps the ScriptedAut answers.
    m_server.setCallScript([](ScriptedServer &server, const Received &call) {
        if (call.name == QLatin1String("waitForClient"))
            return Answer::with(-1);
        return ScriptedAut::answer(server, call);
    });
    // The count taken beforehand lets the wait below see just the claim connection being closed.
    const int closedBefore = m_server.closedConnections();
    m_server.push(runner.connections().defaultSocket()->ipc()->appId(), -1, QStringLiteral("requestAUTConnection"), {88});

    ASSERT_TRUE(waitUntil([&] { return m_server.closedConnections() == closedBefore + 1; }));
    EXPECT_EQ(m_server.received(QStringLiteral("waitForClient")).size(), 1);
    // With ProcessExit replaced in SetUp, an empty list means no exit was attempted. The runner
    // also keeps no context and fixes on none.
    EXPECT_TRUE(m_exitCodes.empty());
    EXPECT_FALSE(runner.isTearingDown());
    EXPECT_TRUE(runner.applications().applicationContextList().isEmpty());
    EXPECT_FALSE(runner.connections().isContextFixated());
}

TEST_F(RunnerRegistration, AnIdeHearsWhichAutRegisteredAndIsCurrent)
{
    Runner &runner = makeRunner();
    runner.configuration().ideMode = true;
    m_server.setCallScript([](ScriptedServer &server, const Received &call) {
        // The registration name holds slashes and a space, so the IDE line has to encode it.
        if (call.name == QLatin1String("run")) {
            server.push(call.connection, call.connection, QStringLiteral("applicationRegistered"),
                        {QStringLiteral("/opt/address book"), call.connection});
            return Answer::with(call.connection);
        }
        return ScriptedAut::answer(server, call);
    });
    QString error;
    testing::internal::CaptureStdout();
    const SharedPtr<ApplicationContext> context =
        runner.applications().startApplication(QStringLiteral("addressbook"), QString(), 0, 20, &error);
    const std::string written = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(context->isValid()) << qPrintable(error);
    // Traced: "/opt/address book" becomes %2Fopt%2Faddress%20book, and the appid follows it as a
    // separate field.
    const int appid = context->appid;
    // The name is percent-encoded, and its "%2F" is no place for another value.
    EXPECT_EQ(written, "AUTID: " + std::to_string(appid) + "\napplication registered server: 127.0.0.1 "
                           + std::to_string(m_server.port()) + " aut: %2Fopt%2Faddress%20book "
                           + std::to_string(appid) + "\n");
    EXPECT_EQ(context->name, QStringLiteral("/opt/address book"));
}

// The command-line AUT is set up by the test case itself once it has registered.
TEST_F(RunnerRegistration, TheCommandLineAutIsAskedAboutItselfWhenTheTestCaseStarts)
{
    Runner &runner = makeRunner(TestCaseMode);
    const SharedPtr<ApplicationContext> context = addContext(QStringLiteral("addressbook"));
    ASSERT_TRUE(runner.applications().setApplicationContext(context));
    // These are reset so that initAUT's work shows as changes on the context.
    context->initialized = false;
    context->pid = -1;

    bool ok = true;
    runner.lifecycle().initAUT(&ok);
    // Without --aut there is nothing to set up.
    EXPECT_TRUE(ok);
    EXPECT_FALSE(context->initialized);
    EXPECT_TRUE(m_server.namesOn(context->appid).isEmpty());

    // With the command-line AUT named, the same call queries the context over its connection and
    // marks it initialized.
    runner.configuration().aut = QStringLiteral("addressbook");
    runner.lifecycle().initAUT(&ok);
    EXPECT_TRUE(context->initialized);
    EXPECT_EQ(context->pid, ScriptedAut::pid(context->appid));
    EXPECT_EQ(context->startTime, QDateTime::fromMSecsSinceEpoch(ScriptedAut::kStartTime));
    // The arguments ScriptedAut returns ("addressbook", "--lang", "de") are joined with single
    // spaces.
    EXPECT_EQ(context->commandLine, QStringLiteral("addressbook --lang de"));
    EXPECT_EQ(m_server.namesOn(context->appid),
              (QStringList{QStringLiteral("getPID"), QStringLiteral("autInfo"), QStringLiteral("autInfo")}));
}

// The lifecycle alone waits.
TEST_F(RunnerRegistration, WaitingWithoutAnAutTimesOut)
{
    // The wait runs on a BareLifecycle built from the same server settings. With no announcement,
    // timeout 1 ends with appid -1 and the timeout text.
    BareLifecycle run(processSettings(), EmbeddedMode);
    QString error;
    const SharedPtr<ApplicationContext> context = run.lifecycle.waitForApplicationLaunch(1, &error);
    EXPECT_EQ(context->appid, -1);
    EXPECT_EQ(error, QStringLiteral("Waiting for application timed out"));
}

TEST_F(RunnerRegistration, WaitingForTheAutTimeoutAsksTheServerForIt)
{
    BareLifecycle run(processSettings(), EmbeddedMode);
    // The server overrides the AUT timeout with "1"; every other call keeps the ScriptedAut
    // answers.
    m_server.setCallScript([](ScriptedServer &server, const Received &call) {
        if (call.name == QLatin1String("info") && call.args.value(0).toString() == QLatin1String("AUTTimeout"))
            return Answer::with(QStringLiteral("1"));
        return ScriptedAut::answer(server, call);
    });
    QString error;
    // A timeout of -1 makes the lifecycle ask the server for AUTTimeout instead of using a given
    // value.
    EXPECT_EQ(run.lifecycle.waitForApplicationLaunch(-1, &error)->appid, -1);
    EXPECT_EQ(error, QStringLiteral("Waiting for application timed out"));
    // Asked once, with the local value ("20" without a user setting) and the settings group.
    const QList<Received> infos = m_server.received(QStringLiteral("info"));
    // Only AUTTimeout queries are kept; other info calls may happen around them.
    QList<QVariantList> timeouts;
    for (const Received &info : infos) {
        if (info.args.value(0).toString() == QLatin1String("AUTTimeout"))
            timeouts << info.args;
    }
    ASSERT_EQ(timeouts.size(), 1);
    EXPECT_EQ(timeouts[0], (QVariantList{QStringLiteral("AUTTimeout"), QStringLiteral("20"), QString()}));
    EXPECT_EQ(run.lifecycle.autTimeout(), QStringLiteral("1"));
    // Reading autTimeout() sent no further info call, so the value from the server was kept.
    EXPECT_EQ(m_server.received(QStringLiteral("info")).size(), infos.size());
}

} // namespace
} // namespace Pravik
