// The AUT given on the command line: its start over the server connection and the watch
// that gives up on it when it never registers.

#include "testlib/testresult.h"

#include "runnerprotocol.h"

#include <QTimer>

namespace Pravik {
namespace {

using namespace Testing;

class RunnerCommandLineAut : public RunnerProtocolTest
{
};

TEST_F(RunnerCommandLineAut, AnAutThatNeverRegistersEndsTheRunWithTheStartFailure)
{
    Runner &runner = makeRunner(TestCaseMode);
    runner.configuration().aut = QStringLiteral("addressbook");
    std::vector<ResultEntry> entries;
    auto *result = new TestResult(new CapturingGenerator(&entries, true));
    result->start(QStringLiteral("tst_start"), QDir(m_dir.path()), QString(), QString());
    runner.results().setResult(result);
    m_server.setCallScript([](ScriptedServer &, const Received &call) {
        if (call.name == QLatin1String("run"))
            return Answer::with(call.connection);
        // As the server does once the program has ended.
        if (call.name == QLatin1String("killProcesses"))
            return Answer::with(true);
        // A short AUT timeout, so that the start watch fires soon.
        if (call.name == QLatin1String("info") && call.args.value(0).toString() == QLatin1String("AUTTimeout"))
            return Answer::with(QStringLiteral("1"));
        return ScriptedServer::defaultAnswer(call);
    });

    QTimer::singleShot(0, &runner, [&runner] { runner.lifecycle().runApplication(QStringLiteral("addressbook")); });
    QTimer safetyNet;
    safetyNet.setSingleShot(true);
    QObject::connect(&safetyNet, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    safetyNet.start(60000);
    // The first firing writes the result and lets go of the AUT; the second, half a second
    // later, ends the event loop.
    EXPECT_EQ(QCoreApplication::exec(), -1);

    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type, ResultType::Fatal);
    EXPECT_EQ(entries[0].message, QStringLiteral("Starting application"));
    EXPECT_EQ(entries[0].detail,
              QStringLiteral("Application 'addressbook' couldn't be started. Starting application timed out after 1s. "
                             "Could not hook into the AUT. You may be able to find more information in the "
                             "pravikserver output.You may have to exit the AUT manually."));
    EXPECT_EQ(entries[1].type, ResultType::EndOfTest);
    EXPECT_EQ(entries[1].message, QStringLiteral("End of test"));
    EXPECT_EQ(entries[1].detail, QStringLiteral("Giving up after error"));
    EXPECT_EQ(runner.currentTestResult(), nullptr);
    EXPECT_TRUE(runner.isTearingDown());
    EXPECT_TRUE(m_exitCodes.empty());

    // Everything went over the one server connection: the start with the run arguments, which
    // end with the working directory once more, then the requests about the AUT.
    const QList<Received> runs = m_server.received(QStringLiteral("run"));
    ASSERT_EQ(runs.size(), 1);
    const int server = runs[0].connection;
    const QVariantList args = runs[0].args;
    ASSERT_GE(args.size(), 6);
    EXPECT_EQ(args.mid(0, 5), (QVariantList{QStringLiteral("addressbook"), QString(), QStringLiteral("--remote"),
                                            QStringLiteral("--runnerid"), server}));
    EXPECT_EQ(args.mid(args.size() - 6),
              (QVariantList{QStringLiteral("--port"), int(m_server.port()), QStringLiteral("--cwd"), QStringLiteral("@app"),
                            QStringLiteral("--cwd"), QStringLiteral("@app")}));
    // The time-out asks the server why the AUT has not registered, then to end the program
    // (let go, it would run on out of anyone's reach) and to let go of it.
    ASSERT_TRUE(waitUntil([&] { return m_server.namesOn(server).size() >= 5; }));
    EXPECT_EQ(m_server.namesOn(server),
              (QStringList{QStringLiteral("run"), QStringLiteral("info"), QStringLiteral("registrationDiagnosis"),
                           QStringLiteral("killProcesses"), QStringLiteral("close")}));
    EXPECT_EQ(m_server.received(QStringLiteral("killProcesses")).value(0).args, (QVariantList{server}));
    EXPECT_EQ(m_server.received(QStringLiteral("close")).value(0).to, -1);
}

// The scripted AUT registers before the server has answered "run".
TEST_F(RunnerCommandLineAut, ARegistrationThatCameWithTheStartLeavesNoWatchRunning)
{
    Runner &runner = makeRunner(EmbeddedMode);
    runner.configuration().aut = QStringLiteral("addressbook");
    runner.configuration().testSuiteVersion = 2;

    runner.lifecycle().runApplication(QStringLiteral("addressbook"));

    const SharedPtr<ApplicationContext> context = runner.contexts().current();
    const int server = m_server.received(QStringLiteral("run")).value(0).connection;
    EXPECT_EQ(context->appid, server);
    EXPECT_TRUE(context->initialized);
    EXPECT_EQ(context->name, QStringLiteral("addressbook"));
    EXPECT_EQ(runner.applications().defaultApplicationContext().get(), context.get());
    EXPECT_EQ(runner.contexts().main().get(), context.get());
    auto *watch = runner.findChild<QTimer *>(QStringLiteral("autStartTimer"));
    ASSERT_TRUE(watch);
    EXPECT_FALSE(watch->isActive());
    // Sends: they reach the server some time after they were made, so wait for all four.
    ASSERT_TRUE(waitUntil([&] { return m_server.namesOn(server).size() >= 4; }));
    EXPECT_EQ(m_server.namesOn(server),
              (QStringList{QStringLiteral("run"), QStringLiteral("namingScheme"), QStringLiteral("testSuiteVersion"),
                           QStringLiteral("initDone")}));
}

} // namespace
} // namespace Pravik
