// Letting go of AUTs: every connection at the end, one AUT on a detach, all on an abort.

#include "testlib/testresult.h"

#include "barelifecycle.h"
#include "runnerprotocol.h"

namespace Pravik {
namespace {

using namespace Testing;

// Uses RunnerProtocolTest's scripted server, which records every frame it receives.
class RunnerClose : public RunnerProtocolTest
{
};

// The lifecycle alone, over bare connections to the scripted server.
TEST_F(RunnerClose, CloseAsksTheServerOverEveryAutConnection)
{
    // BareLifecycle exposes the lifecycle, connections and contexts without a full runner.
    BareLifecycle run(processSettings());
    // Each context gets its own connection and takes that connection's IPC appId as its appid, so
    // every close can be matched to its context.
    const auto addContext = [&](const QString &name) {
        QString error;
        RunnerSocket *connection =
            run.connections.connections.connectToServer(QStringLiteral("127.0.0.1"), m_server.port(), &error);
        EXPECT_TRUE(connection) << qPrintable(error);
        // -1 stands in only when the connection failed, which the EXPECT above already reports.
        SharedPtr<ApplicationContext> context(new ApplicationContext(connection ? connection->ipc()->appId() : -1, name));
        context->socket = connection;
        context->initialized = true;
        run.connections.contexts.add(context);
        return context;
    };
    const SharedPtr<ApplicationContext> first = addContext(QStringLiteral("first"));
    const SharedPtr<ApplicationContext> second = addContext(QStringLiteral("second"));
    ASSERT_NE(first->appid, second->appid);

    // close() sends over every context's connection; the frames reach the server later, hence the
    // wait.
    run.lifecycle.close();

    ASSERT_TRUE(waitUntil([&] { return m_server.received(QStringLiteral("close")).size() == 2; }));
    QList<int> connections;
    for (const Received &close : m_server.received(QStringLiteral("close"))) {
        EXPECT_EQ(close.type, FrameType::Send);
        // Each close is a Send addressed to -1 with no arguments.
        EXPECT_EQ(close.to, -1);
        EXPECT_TRUE(close.args.isEmpty());
        connections << close.connection;
    }
    // One close per connection, in the order the contexts were added.
    EXPECT_EQ(connections, (QList<int>{first->appid, second->appid}));
}

TEST_F(RunnerClose, ADetachedAutsConnectionMayCloseWithoutEndingTheRun)
{
    Runner &runner = makeRunner(TestCaseMode);
    const SharedPtr<ApplicationContext> kept = addContext(QStringLiteral("kept"));
    const SharedPtr<ApplicationContext> detached = addContext(QStringLiteral("detached"));

    // Detaching removes only that context and sends close on its connection alone.
    EXPECT_TRUE(runner.applications().detachFromApplication(detached));

    EXPECT_FALSE(runner.applications().isRunning(detached));
    EXPECT_TRUE(runner.applications().isRunning(kept));
    ASSERT_TRUE(waitUntil([&] { return !m_server.received(QStringLiteral("close")).isEmpty(); }));
    EXPECT_EQ(m_server.received(QStringLiteral("close")).value(0).connection, detached->appid);
    // The server drops the detached connection, as an AUT ending after detach would.
    m_server.dropConnection(detached->appid);
    ASSERT_TRUE(waitUntil([&] { return !runner.contexts().socket(detached->appid)->isOpen(); }));
    // Lets any queued handling of the closed socket run before checking that the runner did not
    // start tearing down.
    QCoreApplication::processEvents();
    EXPECT_FALSE(runner.isTearingDown());
    // Detaching from an AUT that is gone already is no failure.
    EXPECT_TRUE(runner.applications().detachFromApplication(detached));
    EXPECT_EQ(m_server.received(QStringLiteral("close")).size(), 1);
}

TEST_F(RunnerClose, AnAbortSaysSoInTheResultAndLetsGoOfTheAuts)
{
    Runner &runner = makeRunner(TestCaseMode);
    std::vector<ResultEntry> entries;
    // Entries written to the result are collected in entries for checking.
    auto result = std::make_unique<TestResult>(new CapturingGenerator(&entries, false));
    result->start(QStringLiteral("tst_abort"), QDir(m_dir.path()), QString(), QString());
    runner.results().setResult(result.get());
    // s_testCaseName supplies the 'tst_abort' in the abort detail.
    TestSettingsType::s_testCaseName = QStringLiteral("tst_abort");
    const SharedPtr<ApplicationContext> aut = addContext(QStringLiteral("aut"));

    // An abort completes the result with one Fatal "Test aborted" entry, releases it, and closes
    // every AUT connection.
    runner.cleanupClose();

    // The result is completed and no longer the runner's.
    EXPECT_EQ(runner.currentTestResult(), nullptr);
    EXPECT_TRUE(result->isComplete());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, ResultType::Fatal);
    EXPECT_EQ(entries[0].message, QStringLiteral("Test aborted"));
    EXPECT_EQ(entries[0].detail, QStringLiteral("Test 'tst_abort' intentionally aborted"));
    ASSERT_TRUE(waitUntil([&] { return !m_server.received(QStringLiteral("close")).isEmpty(); }));
    EXPECT_EQ(m_server.received(QStringLiteral("close")).value(0).connection, aut->appid);
}

} // namespace
} // namespace Pravik
