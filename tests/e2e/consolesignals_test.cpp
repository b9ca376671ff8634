// The console signals (SIGINT, SIGTERM, SIGHUP) sent to the real pravikrunner: a suite run in
// the middle of a long test case ends with its report written and its application gone; a
// starter ends without hanging and without leaving its application behind.

#include "interactiverun.h"

#include "support/processgone.h"
#include "support/waituntil.h"

#include <QJsonArray>

#include <csignal>
#include <sys/types.h>

namespace Pravik::Testing {
namespace {

struct ConsoleSignal
{
    const char *name;
    int number;
};

std::ostream &operator<<(std::ostream &out, const ConsoleSignal &signal)
{
    return out << signal.name;
}

// What a run that a console signal ended exits with: the low byte of -42004.
constexpr int kInterruptedExitCode = -42004 & 0xff;

class ConsoleSignals : public Interactive, public ::testing::WithParamInterface<ConsoleSignal>
{
protected:
    // The pid a script or a test wrote into a file, once the file is there.
    qint64 awaitPid(const QString &file, const QProcess &process) const
    {
        waitUntil([&] { return QFileInfo(file).size() > 0 || process.state() == QProcess::NotRunning; },
                  kHookRunLimitMs);
        QFile pid(file);
        return pid.open(QIODevice::ReadOnly) ? pid.readAll().trimmed().toLongLong() : 0;
    }
};

TEST_P(ConsoleSignals, EndASuiteRunInTheMiddleOfATestCaseWithTheReportWritten)
{
    testCase(QStringLiteral("function main() {\n"
                            "    var app = startApplication(\"addressbook\");\n"
                            "    waitForObject({type: \"QTableWidget\", objectName: \"contactTable\"});\n"
                            "    test.verify(true, \"before the signal\");\n"
                            "    connectToServer().createTextFile(\"%1/aut.pid\", String(app.pid));\n"
                            "    for (;;)\n"
                            "        snooze(0.2);\n"
                            "}\n")
                 .arg(m_dir.path()));
    m_suite.setProcessEnvironment(environment());
    m_suite.setWorkingDirectory(m_dir.path());
    m_suite.start(QStringLiteral(PRAVIKRUNNER_PATH),
                  {"--testsuite", "suite", "--local", "--reportgen", "json," + path("r.json"), "--reportgen",
                   "junit," + path("r.xml")});
    const qint64 aut = awaitPid(path(QStringLiteral("aut.pid")), m_suite);
    ASSERT_GT(aut, 0) << m_suite.readAllStandardError().toStdString();

    ASSERT_EQ(::kill(pid_t(m_suite.processId()), GetParam().number), 0);
    const ProcessRun run = finishProcess(m_suite, kHookRunLimitMs);
    EXPECT_EQ(run.exitCode, kInterruptedExitCode) << run.err.toStdString();
    EXPECT_TRUE(waitUntil([&] { return processGone(aut); }, kLineLimitMs)) << "the application outlived its run";

    const QStringList lines = results();
    EXPECT_EQ(linesWith(lines, {"pass|", "before the signal"}).size(), 1) << joined(lines);
    EXPECT_FALSE(linesWith(lines, {"fatal|Test run interrupted"}).isEmpty()) << joined(lines);
    QFile junit(path(QStringLiteral("r.xml")));
    ASSERT_TRUE(junit.open(QIODevice::ReadOnly));
    EXPECT_TRUE(junit.readAll().contains("tst_case"));
}

TEST_P(ConsoleSignals, EndAStarterAndTheApplicationItStarted)
{
    const QString port = startServer();
    ASSERT_FALSE(port.isEmpty());
    QProcess starter;
    startRunner(starter, port, {"--startapp", "--aut", "addressbook"});
    QString out;
    awaitOutput(starter, QStringLiteral("application registered server:"), &out);
    ASSERT_TRUE(out.contains(QLatin1String("aut: addressbook "))) << out.toStdString();
    const QList<qint64> pids = childPids(m_server.processId());
    ASSERT_EQ(pids.size(), 1) << "the server runs one application";

    ASSERT_EQ(::kill(pid_t(starter.processId()), GetParam().number), 0);
    // The starter takes the signal's own action: it ends by it, as an IDE that sent it expects,
    // and the server ends the application of a controller that went without letting it go.
    ASSERT_TRUE(starter.waitForFinished(kLineLimitMs));
    EXPECT_EQ(starter.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(starter.exitCode(), GetParam().number);
    EXPECT_TRUE(waitUntil([&] { return processGone(pids.first()); }, kLineLimitMs))
        << "the application outlived its starter";
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleSignals,
                         ::testing::Values(ConsoleSignal{"Interrupt", SIGINT}, ConsoleSignal{"Terminate", SIGTERM},
                                           ConsoleSignal{"HangUp", SIGHUP}),
                         [](const ::testing::TestParamInfo<ConsoleSignal> &row) { return std::string(row.param.name); });

} // namespace
} // namespace Pravik::Testing
