// The test-suite mode through the pravikrunner executable, with PRAVIK_PREFIX pointing at an
// installation whose bin/pravikrunner is the fakerunner stand-in: each test case's runner
// does what the fake.txt of its directory says (tests/support/fakerunner.cpp) and logs its
// arguments in runs.log there.

#include "support/fakeprefix.h"
#include "support/runnerprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using ModeRun = Pravik::Testing::ProcessRun;

// Fixture for runs of the pravikrunner executable in test-suite mode: each test gets its own work
// directory, which holds suite/suite.conf plus one directory per test case, and its own fake
// installation prefix.
class TestSuiteMode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both temporary directories must exist before anything is written into them; an ASSERT in
        // SetUp stops the test before its body runs.
        ASSERT_TRUE(m_work.isValid());
        ASSERT_TRUE(m_prefix.isValid());
        // Every test runs the suite directory "suite" with this configuration; testCase adds the
        // test case directories below it.
        write(QStringLiteral("suite/suite.conf"), "AUT=app\n");
    }

    // Writes content to a path relative to the work directory, creating missing parent directories
    // first. A failed ASSERT ends only this void helper, as gtest does, but still marks the test
    // as failed.
    void write(const QString &path, const QByteArray &content) const
    {
        const QString full = m_work.filePath(path);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Creates suite/<name> with the fake runner's action list, such as "pass", "fail pass",
    // "crash" or "interrupt".
    void testCase(const QString &name, const QByteArray &actions) const
    {
        write(QStringLiteral("suite/") + name + QStringLiteral("/fake.txt"), actions);
    }
    // Returns the arguments the fake runner logged for its first start in this test case, split at
    // tabs. An empty list means no runs.log exists, which the tests read as the case never having
    // been started.
    QStringList firstRun(const QString &name) const
    {
        QFile file(m_work.filePath(QStringLiteral("suite/") + name + QStringLiteral("/runs.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(file.readLine()).trimmed().split(QLatin1Char('\t'));
    }
    // Parses the report asked for with --reportgen json,<work>/out.json. Because this is EXPECT
    // and not ASSERT, a missing file yields an empty object, and its empty testCases array then
    // fails the size checks.
    QJsonObject jsonReport() const
    {
        QFile file(m_work.filePath(QStringLiteral("out.json")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Starts pravikrunner, waits for it to end and returns its exit code and output. The working
    // directory is the work directory, so relative arguments such as "suite" and "env.txt" resolve
    // inside it.
    ModeRun run(const QStringList &arguments) const
    {
        QProcessEnvironment env = Pravik::Testing::runnerEnvironment();
        env.insert(QStringLiteral("PRAVIK_PREFIX"), m_prefix.path());
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_work.path());
        process.start(QStringLiteral(PRAVIKRUNNER_PATH), arguments);
        // A safety net only: every run here ends on its own.
        return Pravik::Testing::finishProcess(process);
    }

    QTemporaryDir m_work;
    // LocalServerThatCannotStartFailsTheMode deletes lib/_pravikserver from this prefix so that
    // the local server cannot start.
    FakePrefix m_prefix{QStringLiteral(FAKERUNNER_PATH), QStringLiteral(PRAVIKSERVER_LIB_PATH)};
};

TEST_F(TestSuiteMode, RunsEveryTestCaseAndWritesTheMergedReport)
{
    testCase(QStringLiteral("tst_a"), "pass");
    testCase(QStringLiteral("tst_b"), "fail");
    write(QStringLiteral("env.txt"), "A=1\n");
    // Two cases, the second failing. The run also gets a JSON report, an environment file named
    // relative to the work directory, and one extra variable.
    const ModeRun result = run({"--testsuite", "suite", "--reportgen", "json," + m_work.filePath("out.json"),
                            "--envvars", "env.txt", "--envvar", "K=V"});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString(); // failures alone need --exitCodeOnFail
    // Progress lines go to stderr only, so stdout stays empty.
    EXPECT_EQ(result.out, QString());
    // The fake runners need no server; whether one answers on the usual port is the machine's affair.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^(pravikrunner: no server could be reached at [^\\n]+\\n)?"
                                                  "\\[1/2\\] tst_a PASS \\d+\\.\\d\\d s, [^\\n]+ left\\n"
                                                  "\\[2/2\\] tst_b FAIL \\d+\\.\\d\\d s; first error: fake fail\\n$"))
                    .match(result.err)
                    .hasMatch())
        << result.err.toStdString();

    // The merged report lists the cases in the order they ran: tst_a first, then tst_b.
    const QJsonArray testCases = jsonReport().value(QStringLiteral("testCases")).toArray();
    ASSERT_EQ(testCases.size(), 2);
    EXPECT_EQ(testCases.at(0).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("passed"));
    EXPECT_EQ(testCases.at(1).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("failed"));

    // The environment file is taken relative to where the user started the run.
    const QStringList arguments = firstRun(QStringLiteral("tst_a"));
    // --envvars must be among the logged arguments; otherwise the test stops before value(envvars
    // + 1) is read.
    const int envvars = arguments.indexOf(QStringLiteral("--envvars"));
    ASSERT_GE(envvars, 0);
    EXPECT_EQ(arguments.value(envvars + 1), QDir(m_work.path()).filePath(QStringLiteral("env.txt")));
    EXPECT_TRUE(arguments.contains(QStringLiteral("K=V")));
}

// One row of the exit-code table: the fake's actions for tst_a, extra options, and the exit code
// pravikrunner must end with.
struct ExitCase
{
    const char *name;
    QByteArray actions;
    QStringList options;
    int exitCode;
};

class TestSuiteModeExit : public TestSuiteMode, public ::testing::WithParamInterface<ExitCase>
{
};

TEST_P(TestSuiteModeExit, FollowsTheResult)
{
    testCase(QStringLiteral("tst_a"), GetParam().actions);
    const ModeRun result = run(QStringList{"--testsuite", "suite", "--reportgen", "null"} + GetParam().options);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err.toStdString();
}

// Without --exitCodeOnFail a failure still exits 0; with it, a failure or a crash exits with the
// given code. With --retry 1, "fail pass" passes on its second start and counts as no failure.
// "fail fail pass" fails both starts that one retry allows, so its "pass" is never reached and the
// code is 3.
INSTANTIATE_TEST_SUITE_P(
    Rule, TestSuiteModeExit,
    ::testing::Values(ExitCase{"PassIsZero", "pass", {"--exitCodeOnFail", "3"}, 0},
                      ExitCase{"FailureWithExitCodeOnFail", "fail", {"--exitCodeOnFail", "3"}, 3},
                      ExitCase{"CrashWithExitCodeOnFail", "crash", {"--exitCodeOnFail", "5"}, 5},
                      ExitCase{"FailureWithoutExitCodeOnFail", "fail", {}, 0},
                      ExitCase{"SuccessfulRetryIsNoFailure", "fail pass", {"--retry", "1", "--exitCodeOnFail", "3"}, 0},
                      ExitCase{"FailedRetryIsAFailure", "fail fail pass", {"--retry", "1", "--exitCodeOnFail", "3"},
                               3}),
    [](const ::testing::TestParamInfo<ExitCase> &row) { return std::string(row.param.name); });

TEST_F(TestSuiteMode, RandomPrintsTheSeedToRepeatTheOrder)
{
    testCase(QStringLiteral("tst_a"), "pass");
    // A given seed is printed first, together with the option that repeats the order.
    const ModeRun given = run({"--testsuite", "suite", "--reportgen", "null", "--random", "77"});
    EXPECT_EQ(given.exitCode, 0);
    EXPECT_TRUE(given.err.startsWith(QLatin1String("Random seed: 77 (--random 77 repeats this order)\n")))
        << given.err.toStdString();

    // Without a value the seed is taken from the clock; it must still be printed and must not be
    // 0.
    const ModeRun fromClock = run({"--testsuite", "suite", "--reportgen", "null", "--random"});
    const QRegularExpressionMatch seed =
        QRegularExpression(QStringLiteral("^Random seed: (\\d+) ")).match(fromClock.err);
    ASSERT_TRUE(seed.hasMatch()) << fromClock.err.toStdString();
    EXPECT_NE(seed.captured(1).toUInt(), 0u);

    // Without --random no seed line appears at all.
    const ModeRun without = run({"--testsuite", "suite", "--reportgen", "null"});
    EXPECT_FALSE(without.err.contains(QLatin1String("Random seed"))) << without.err.toStdString();
}

TEST_F(TestSuiteMode, LocalStartsAServerForTheRunAndStopsItAfterwards)
{
    testCase(QStringLiteral("tst_a"), "pass");
    // --port 4322 is given so the test can tell that the started server's port replaces it.
    const ModeRun result = run({"--port", "4322", "--testsuite", "suite", "--reportgen", "null", "--local"});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();

    const QStringList arguments = firstRun(QStringLiteral("tst_a"));
    ASSERT_GE(arguments.size(), 4);
    EXPECT_EQ(arguments.mid(0, 1), QStringList{"--host"});
    EXPECT_EQ(arguments.at(1), QStringLiteral("127.0.0.1"));
    const quint16 port = quint16(arguments.at(3).toUInt());
    EXPECT_NE(port, 0);
    EXPECT_NE(port, 4322); // the started server's port replaced the one of the command line

    // pravikrunner has already ended, so a connection that fails within five seconds shows the
    // local server was stopped.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_FALSE(socket.waitForConnected(5000)) << "the local server still listens";
}

TEST_F(TestSuiteMode, LocalServerThatCannotStartFailsTheMode)
{
    testCase(QStringLiteral("tst_a"), "pass");
    // Without the server library in the prefix, the local server cannot be started.
    ASSERT_TRUE(QFile::remove(QDir(m_prefix.path()).filePath(QStringLiteral("lib/_pravikserver"))));
    // No --reportgen is given here; the failure code 7 is what shows that the mode gave up.
    const ModeRun result = run({"--testsuite", "suite", "--local", "--exitCodeOnFail", "7"});
    EXPECT_EQ(result.exitCode, 7);
    // Which message appears depends on whether starting the server or waiting for it fails first.
    EXPECT_TRUE(result.err.startsWith(QLatin1String("pravikrunner: Could not start local server"))
                || result.err.startsWith(QLatin1String("pravikrunner: Error while waiting for Pravik server")))
        << result.err.toStdString();
    // Not a single test case was started.
    EXPECT_TRUE(firstRun(QStringLiteral("tst_a")).isEmpty());
}

TEST_F(TestSuiteMode, ConsoleSignalEndsTheRunWithWhatWasCollected)
{
    testCase(QStringLiteral("tst_a"), "pass");
    testCase(QStringLiteral("tst_b"), "interrupt"); // sends its parent SIGINT, then hangs
    testCase(QStringLiteral("tst_c"), "pass");
    const ModeRun result = run({"--testsuite", "suite", "--reportgen", "json," + m_work.filePath("out.json")});
    // A process exit status keeps only its low eight bits, so the runner's code is compared masked
    // with 0xff.
    EXPECT_EQ(result.exitCode, -42004 & 0xff) << result.err.toStdString();
    const QJsonArray testCases = jsonReport().value(QStringLiteral("testCases")).toArray();
    // The report holds what was collected before the interrupt: tst_a and the interrupted tst_b,
    // in that order.
    ASSERT_EQ(testCases.size(), 2);
    EXPECT_EQ(testCases.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("tst_b"));
    // tst_c, next in line, was never started.
    EXPECT_TRUE(firstRun(QStringLiteral("tst_c")).isEmpty());
}

TEST_F(TestSuiteMode, RecordHandsOverToARecordingRunner)
{
    testCase(QStringLiteral("tst_new"), "exit3");
    // --record hands the suite to a single recording runner for tst_new, whose fake ends with exit
    // code 3.
    const ModeRun result = run({"--testsuite", "suite", "--record", "tst_new", "--testdata", "d.tsv", "--useWaitFor"});
    EXPECT_EQ(result.exitCode, 3); // the recording runner's own exit code
    const QStringList arguments = firstRun(QStringLiteral("tst_new"));
    // The recording options reach the recording runner unchanged, and the test-data file keeps the
    // relative name it was given.
    EXPECT_TRUE(arguments.contains(QStringLiteral("--record"))) << arguments.join(' ').toStdString();
    EXPECT_TRUE(arguments.contains(QStringLiteral("--useWaitFor")));
    EXPECT_EQ(arguments.value(arguments.indexOf(QStringLiteral("--testdata")) + 1), QStringLiteral("d.tsv"));
}

} // namespace
