// Suite runs against fakerunner, a stand-in for the pravikrunner of each test case that does
// what the fake.txt of its test case directory says (see tests/support/fakerunner.cpp).

#include "suiterunfixture.h"

#include "platform/consolesignalhandler.h"
#include "scheduler/childprocess.h"
#include "scheduler/suiterecording.h"
#include "testlib/testresult.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

namespace Pravik {
namespace {

// One row of the parameterised outcome test: the fakerunner action for tst_1, the time limit in
// seconds given to run(), and what tst_1's progress line, status and last entry must show.
struct OutcomeCase
{
    // Used by the name generator of INSTANTIATE_TEST_SUITE_P, so each row needs a unique name made
    // only of letters, digits and underscores, as gtest requires.
    const char *name;
    QByteArray action;
    unsigned timeout;
    // Only the STATUS word of the progress line, the part progressStatuses() keeps.
    const char *progressStatus;
    TestCaseStatus status;
    ResultType lastType;
    const char *lastMessage; // start of the last entry's message
};

// Adds the OutcomeCase parameter to the SuiteRun fixture, so each TEST_P gets m_dir, m_settings
// and the fixture's helpers.
class SuiteRunOutcome : public SuiteRun, public ::testing::WithParamInterface<OutcomeCase>
{
};

// Each way a test case's runner can end, followed by a test case that must still run.
TEST_P(SuiteRunOutcome, IsRecordedAndTheRunGoesOn)
{
    // Seed 0 keeps the sorted order (see SeedShufflesRepeatablyAndIsPrintedOnce), so tst_1 runs
    // first and tst_2 shows whether the run went on after it.
    const OutcomeCase &c = GetParam();
    testCase(QStringLiteral("tst_1"), c.action);
    testCase(QStringLiteral("tst_2"), "pass");
    auto s = suite();
    TestResult result;
    // None of these endings may count as an interruption of the whole run; only tst_1's own record
    // shows what happened.
    EXPECT_FALSE(run(*s, &result, c.timeout).interrupted);

    ASSERT_EQ(names(result), (QStringList{"tst_1", "tst_2"}));
    const TestCaseRecord &first = result.record().testCases.front();
    EXPECT_EQ(first.status(), c.status);
    ASSERT_FALSE(first.entries.empty());
    EXPECT_EQ(first.entries.back().type, c.lastType);
    // startsWith, because a row gives only the start of the message, such as "Test case timed out
    // after 5 s".
    EXPECT_TRUE(first.entries.back().message.startsWith(QLatin1String(c.lastMessage)))
        << first.entries.back().message.toStdString();
    // Whatever became of the first child, the next one starts and passes.
    EXPECT_EQ(result.record().testCases.back().status(), TestCaseStatus::Passed);
    EXPECT_EQ(progressStatuses(), (QStringList{QStringLiteral("tst_1 ") + c.progressStatus, "tst_2 PASS"}));
    // The terminal says why, whatever becomes of the reports.
    const QStringList lines = m_progress.filter(QStringLiteral("] tst_1 "));
    // Exactly one line names tst_1, since retry stays 0 and tst_1 runs once.
    ASSERT_EQ(lines.size(), 1);
    // A passing case has nothing to name. Every other row must carry "; first error: " and the
    // start of its last message, e.g. "; first error: pravikrunner crashed".
    if (c.status == TestCaseStatus::Passed)
        EXPECT_FALSE(lines.first().contains(QLatin1String("first error"))) << lines.first().toStdString();
    else
        EXPECT_TRUE(lines.first().contains(QStringLiteral("; first error: ") + QLatin1String(c.lastMessage)))
            << lines.first().toStdString();
    // The suite name is the last part of the suite directory's path, here the QTemporaryDir's own
    // name.
    EXPECT_EQ(result.record().suiteName, QDir(m_dir.path()).dirName());
}

// The generator's names give tests such as
// Children/SuiteRunOutcome.IsRecordedAndTheRunGoesOn/Crash.
INSTANTIATE_TEST_SUITE_P(
    Children, SuiteRunOutcome,
    ::testing::Values(
        OutcomeCase{"Pass", "pass", 0, "PASS", TestCaseStatus::Passed, ResultType::Pass, "fake pass"},
        OutcomeCase{"Fail", "fail", 0, "FAIL", TestCaseStatus::Failed, ResultType::Fail, "fake fail"},
        OutcomeCase{"Error", "error", 0, "ERROR", TestCaseStatus::Error, ResultType::Error, "fake error"},
        OutcomeCase{"Crash", "crash", 0, "CRASH", TestCaseStatus::Error, ResultType::Fatal, "pravikrunner crashed"},
        // The report it wrote before the crash is kept, and the crash is added to it.
        OutcomeCase{"CrashAfterReport", "passcrash", 0, "CRASH", TestCaseStatus::Error, ResultType::Fatal,
                    "pravikrunner crashed"},
        OutcomeCase{"NoReport", "noreport", 0, "ERROR", TestCaseStatus::Error, ResultType::Error,
                    "pravikrunner wrote no report"},
        OutcomeCase{"BrokenReport", "broken", 0, "ERROR", TestCaseStatus::Error, ResultType::Error,
                    "The report of pravikrunner is broken"},
        OutcomeCase{"CleanReportButFailingExitCode", "exit3", 0, "ERROR", TestCaseStatus::Error, ResultType::Error,
                    "pravikrunner ended with exit code 3"},
        // Hangs for ever: only the time limit ends it, by TERM ... The limit also applies to the
        // passing tst_2, so it must leave a slow machine ample time to start a child.
        OutcomeCase{"Hang", "hang", 5, "TIMEOUT", TestCaseStatus::Error, ResultType::Fatal,
                    "Test case timed out after 5 s"},
        // ... or, when TERM is ignored, by KILL after the grace period.
        OutcomeCase{"HangIgnoringTerm", "hangstubborn", 5, "TIMEOUT", TestCaseStatus::Error, ResultType::Fatal,
                    "Test case timed out after 5 s"}),
    [](const ::testing::TestParamInfo<OutcomeCase> &row) { return std::string(row.param.name); });

// The runner of the next test case is started ahead, to be ready when its turn comes; before
// then it does nothing. Two test cases that wait to meet each other never do in a run of
// one at a time: the first one's time limit ends it alone, then the second finds its trace.
TEST_F(SuiteRun, ARunnerStartedAheadWaitsForItsTurn)
{
    // Each waits to meet a partner. With one job they are never run side by side, so tst_a can
    // only end by its time limit.
    testCase(QStringLiteral("tst_a"), "meet2");
    testCase(QStringLiteral("tst_b"), "meet2");
    auto s = suite();
    TestResult result;
    // With a 2 s limit, tst_a waits out the limit and gets TIMEOUT. tst_b then finds the trace
    // tst_a left and passes without waiting.
    run(*s, &result, 2);
    EXPECT_EQ(progressStatuses(), (QStringList{"tst_a TIMEOUT", "tst_b PASS"}));
    // One entry each in runs.log. Being started ahead did not add a second run of tst_b.
    EXPECT_EQ(runs(QStringLiteral("tst_a")).size(), 1);
    EXPECT_EQ(runs(QStringLiteral("tst_b")).size(), 1);
}

// Only the parent's own mark holds a program back; the mark never reaches a grandchild.
TEST(StartedAhead, OnlyAVariableNamingTheParentCounts)
{
    // Each of these is refused: "1", this process's own pid and an empty value. Only the parent's
    // pid is accepted.
    for (const QByteArray &value : {QByteArray("1"), QByteArray::number(qint64(::getpid())), QByteArray()}) {
        qputenv(StartAheadVariable, value);
        EXPECT_FALSE(takeStartedAhead()) << value.constData();
        // The variable is removed even when refused, so nothing this process starts inherits it.
        EXPECT_FALSE(qEnvironmentVariableIsSet(StartAheadVariable));
    }
    // The test process stands as the child here, so its parent's pid is the value that counts.
    qputenv(StartAheadVariable, QByteArray::number(qint64(::getppid())));
    EXPECT_TRUE(takeStartedAhead());
    // Taking the mark also clears it, so a grandchild started later never sees it.
    EXPECT_FALSE(qEnvironmentVariableIsSet(StartAheadVariable));
}

TEST_F(SuiteRun, CrashMessageNamesTheSignalAndKeepsTheEarlierReport)
{
    testCase(QStringLiteral("tst_1"), "passcrash");
    auto s = suite();
    TestResult result;
    run(*s, &result);
    ASSERT_EQ(result.record().testCases.size(), 1u);
    const std::vector<ResultEntry> &entries = result.record().testCases.front().entries;
    // Two entries: the pass from the report written before the crash, then the crash entry added
    // after it.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.front().type, ResultType::Pass);
    // The detail names the signal that ended the runner, while the message keeps its fixed text.
    EXPECT_TRUE(entries.back().detail.contains(QLatin1String("signal 11"))) << entries.back().detail.toStdString();
}

TEST_F(SuiteRun, ChildCommandLine)
{
    // Fails once, then passes on the retry. With retry 1 that logs two runs whose argument lists
    // are checked.
    testCase(QStringLiteral("tst_1"), "fail pass");
    // The expected list shows the env file passed as dir + "/envs.txt", resolved against the suite
    // directory.
    write(QStringLiteral("envs.txt"), "A=1\n");
    auto s = suite();
    s->setEnvVarFileName(QStringLiteral("envs.txt"));
    s->setApplicationLauncher(QStringLiteral("/opt/launch"));
    // The launcher arguments reach the child as a single argument, with the one holding a blank
    // quoted: -x "two words".
    s->setApplicationLauncherArgs({QStringLiteral("-x"), QStringLiteral("two words")});
    m_settings.serverHost = QStringLiteral("host.example");
    m_settings.serverPort = 4711;
    m_settings.environmentEntries = QStringList{QStringLiteral("K=V")};
    // Forwarded arguments pass through unchanged and in their order, right after the report
    // argument.
    m_settings.forwardedArguments = QStringList{"--resultdir", "/tmp/results", "--snoozeFactor", "2.5",
                                                "--enable-video-capture", "--video-retain", "on-failure",
                                                "--enable-ui-coverage", "--ui-coverage-images"};
    // Trailing arguments are put last because --aut takes the rest of the command line.
    m_settings.trailingArguments = QStringList{"--aut", "myapp --flag"};
    TestResult result;
    run(*s, &result, 0, false, 1);

    const QList<QStringList> all = runs(QStringLiteral("tst_1"));
    ASSERT_EQ(all.size(), 2);
    const QString dir = QDir(m_dir.path()).path();
    QStringList first = all.at(0);
    // The value after --reportgen starts with "json," and holds a per-run location, so it is
    // replaced with REPORT before the list is compared.
    const int report = first.indexOf(QStringLiteral("--reportgen"));
    ASSERT_GE(report, 0);
    EXPECT_TRUE(first.at(report + 1).startsWith(QLatin1String("json,"))) << first.at(report + 1).toStdString();
    first[report + 1] = QStringLiteral("REPORT");
    // Expected order: server, test case, suite dir, environment entries, env file, launcher and
    // its arguments, report, forwarded, trailing.
    EXPECT_EQ(first, (QStringList{"--host", "host.example", "--port", "4711", "--testcase", dir + "/tst_1",
                                  "--suitedir", dir, "--envvar", "K=V", "--envvars", dir + "/envs.txt",
                                  "--applauncher", "/opt/launch", "--launcherargs", "-x \"two words\"",
                                  "--reportgen", "REPORT", "--resultdir", "/tmp/results", "--snoozeFactor", "2.5",
                                  "--enable-video-capture", "--video-retain", "on-failure", "--enable-ui-coverage",
                                  "--ui-coverage-images", "--aut", "myapp --flag"}));
    // The retry says which attempt it is; the rest-taking --aut stays last.
    EXPECT_EQ(all.at(1).mid(all.at(1).size() - 4),
              (QStringList{"--retry", "1", "--aut", "myapp --flag"}));
}

TEST_F(SuiteRun, RetryUntilPassIsFlakyAndASuccessfulRetry)
{
    // With retry 3, two failures and a pass use three of the four runs allowed.
    testCase(QStringLiteral("tst_flaky"), "fail fail pass");
    testCase(QStringLiteral("tst_ok"), "pass");
    auto s = suite();
    TestResult result;
    run(*s, &result, 0, false, 3);

    // The third run is reported FLAKY rather than PASS, because it passed only on a retry.
    EXPECT_EQ(progressStatuses(), (QStringList{"tst_flaky FAIL", "tst_flaky FAIL", "tst_flaky FLAKY", "tst_ok PASS"}));
    // The first failure's line announces the retry that follows as "retry 1 of 3".
    EXPECT_TRUE(m_progress.at(0).contains(QLatin1String(", retry 1 of 3 follows; first error: fake fail")))
        << m_progress.at(0).toStdString();
    ASSERT_EQ(names(result), (QStringList{"tst_flaky", "tst_flaky", "tst_flaky", "tst_ok"}));
    // retryAttempt counts from 0 for the first run, so the third run is attempt 2.
    EXPECT_EQ(result.record().testCases.at(2).retryAttempt, 2);
    // The earlier failures keep hasFailure true, while isSuccessfulRetry tells that the last
    // attempt passed.
    EXPECT_TRUE(result.hasFailure());
    EXPECT_TRUE(result.isSuccessfulRetry());
}

TEST_F(SuiteRun, RetriesEndAtTheLimit)
{
    testCase(QStringLiteral("tst_bad"), "fail");
    auto s = suite();
    TestResult result;
    run(*s, &result, 0, false, 2);
    // retry 2 allows three runs: the first run and two retries, all failing here.
    EXPECT_EQ(runs(QStringLiteral("tst_bad")).size(), 3);
    EXPECT_EQ(progressStatuses(), (QStringList{"tst_bad FAIL", "tst_bad FAIL", "tst_bad FAIL"}));
    // No attempt passed, so the run is not a successful retry.
    EXPECT_FALSE(result.isSuccessfulRetry());
}

TEST_F(SuiteRun, AbortOnFailRecordsTheRestAsSkipped)
{
    testCase(QStringLiteral("tst_a"), "pass");
    testCase(QStringLiteral("tst_b"), "crash");
    testCase(QStringLiteral("tst_c"), "pass");
    testCase(QStringLiteral("tst_d"), "pass");
    auto s = suite();
    TestResult result;
    // With abortOnFail, a crash counts as a failure, so no later test case is started.
    run(*s, &result, 0, true);

    // Neither later test case ran: fakerunner logged nothing for them.
    EXPECT_TRUE(runs(QStringLiteral("tst_c")).isEmpty());
    EXPECT_TRUE(runs(QStringLiteral("tst_d")).isEmpty());
    ASSERT_EQ(names(result), (QStringList{"tst_a", "tst_b", "tst_c", "tst_d"}));
    // Although never started, they are still recorded, with the Skipped status.
    EXPECT_EQ(result.record().testCases.at(2).status(), TestCaseStatus::Skipped);
    EXPECT_EQ(result.record().testCases.at(3).status(), TestCaseStatus::Skipped);
    EXPECT_EQ(progressStatuses(), (QStringList{"tst_a PASS", "tst_b CRASH", "tst_c SKIPPED", "tst_d SKIPPED"}));
}

TEST_F(SuiteRun, SeedShufflesRepeatablyAndIsPrintedOnce)
{
    QStringList sorted;
    for (int i = 0; i < 8; ++i) {
        sorted << QStringLiteral("tst_%1").arg(i);
        testCase(sorted.last(), "pass");
    }
    auto s = suite();
    // The same seed gives the same order on every call, while seed 0 keeps the sorted order.
    const QStringList order = s->selectedTestCases({}, 1234);
    EXPECT_EQ(s->selectedTestCases({}, 1234), order);
    EXPECT_NE(order, sorted);
    EXPECT_EQ(s->selectedTestCases({}, 0), sorted);

    TestResult result;
    // The run uses exactly the order that selectedTestCases gave for that seed.
    run(*s, &result, 0, false, 0, 1234);
    EXPECT_EQ(names(result), order);
    // The seed line appears only once, ahead of every other progress line, and gives the option
    // that repeats the order.
    EXPECT_EQ(m_progress.filter(QStringLiteral("Random seed")),
              (QStringList{"Random seed: 1234 (--random 1234 repeats this order)"}));
    EXPECT_TRUE(m_progress.first().startsWith(QLatin1String("Random seed")));
}

TEST_F(SuiteRun, FiltersByTestCaseSkipAndTags)
{
    testCase(QStringLiteral("tst_a"), "pass", "smoke");
    testCase(QStringLiteral("tst_b"), "pass", "slow");
    testCase(QStringLiteral("tst_c"), "pass", "smoke");
    auto s = suite();
    // Skip and tag filters combine: tst_c has the smoke tag but is skipped, and tst_b lacks the
    // tag.
    s->setSkippedTestCases({QStringLiteral("tst_c")});
    s->setTags({QStringLiteral("smoke")});
    TestResult result;
    run(*s, &result);
    EXPECT_EQ(names(result), QStringList{"tst_a"});
    EXPECT_TRUE(runs(QStringLiteral("tst_b")).isEmpty());

    // A requested name the suite does not have is an error of its own, not a silent gap.
    auto t = suite();
    TestResult second;
    // A fresh suite without tags, so the given list alone selects. tst_gone is recorded with Error
    // status instead of being dropped.
    run(*t, &second, 0, false, 0, 0, {QStringLiteral("tst_b"), QStringLiteral("tst_gone")});
    ASSERT_EQ(names(second), (QStringList{"tst_b", "tst_gone"}));
    EXPECT_EQ(second.record().testCases.back().status(), TestCaseStatus::Error);
}

TEST_F(SuiteRun, ConsoleSignalStopsTheRunningTestCaseAndKeepsWhatWasCollected)
{
    testCase(QStringLiteral("tst_a"), "pass");
    testCase(QStringLiteral("tst_b"), "interrupt"); // sends us SIGINT, then hangs
    testCase(QStringLiteral("tst_c"), "pass");
    auto s = suite();
    TestResult result;
    SuiteRunStatus status;
    {
        // The handler exists only inside this block, so it is gone before the event loop below
        // runs.
        Platform::ConsoleSignalHandler handler;
        status = run(*s, &result);
    }
    EXPECT_TRUE(status.interrupted);
    // The status carries the handler's exit code, for the caller to end with.
    EXPECT_EQ(status.interruptCode, Platform::ConsoleSignalHandler::s_exitCode);
    // tst_c has no record at all, unlike the skipped cases of an abortOnFail run.
    ASSERT_EQ(names(result), (QStringList{"tst_a", "tst_b"}));
    EXPECT_EQ(result.record().testCases.back().entries.back().message, QStringLiteral("Test run interrupted"));
    EXPECT_TRUE(runs(QStringLiteral("tst_c")).isEmpty());
    EXPECT_EQ(progressStatuses(), (QStringList{"tst_a PASS", "tst_b INTERRUPTED"}));

    // QCoreApplication::exit() keeps every later local event loop from running until the
    // application's own loop has run once; let it, so that later tests start afresh.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    // The quit queued just before makes exec() return after its first pass through the loop.
    QCoreApplication::exec();
}

TEST_F(SuiteRun, MissingRunnerProgramIsAnErrorForEachTestCase)
{
    testCase(QStringLiteral("tst_a"), "pass");
    testCase(QStringLiteral("tst_b"), "pass");
    auto s = suite();
    // No file is ever written at this path, so starting each child fails.
    m_settings.runnerProgram = m_dir.filePath(QStringLiteral("no-such-runner"));
    TestResult result;
    run(*s, &result);
    // A failed start still gives each test case its own record and ERROR line, and the run goes
    // on.
    ASSERT_EQ(names(result), (QStringList{"tst_a", "tst_b"}));
    for (const TestCaseRecord &record : result.record().testCases)
        EXPECT_EQ(record.entries.back().message, QStringLiteral("Could not start pravikrunner"));
    EXPECT_EQ(progressStatuses(), (QStringList{"tst_a ERROR", "tst_b ERROR"}));
}

TEST_F(SuiteRun, RecordStartsARecordingRunnerAndAnswersItsExitCode)
{
    testCase(QStringLiteral("tst_new"), "exit3");
    auto s = suite();
    // These follow "--record --lang js" in the recording runner's command line, in the order
    // given.
    m_settings.forwardedArguments =
        QStringList{"--disableEventCompression", "--useScriptedObjectMap", "--testdata", "data.tsv"};
    // recordTestCase returns the runner's exit code, which is 3 for the exit3 action.
    const int code = recordTestCase(*s, QStringLiteral("tst_new"), m_settings);
    EXPECT_EQ(code, 3);
    const QList<QStringList> all = runs(QStringLiteral("tst_new"));
    ASSERT_EQ(all.size(), 1);
    const QStringList &arguments = all.front();
    EXPECT_EQ(arguments.mid(arguments.indexOf(QStringLiteral("--record"))),
              (QStringList{"--record", "--lang", "js", "--disableEventCompression", "--useScriptedObjectMap",
                           "--testdata", "data.tsv"}));
    // A recording run gets no report argument.
    EXPECT_FALSE(arguments.contains(QStringLiteral("--reportgen")));
}

} // namespace
} // namespace Pravik
