/*
 * Checks readTestSuiteOptions, which turns the test-suite mode's arguments into a
 * TestSuiteOptions. When it rejects them, it prints the reason to stderr and answers false with an
 * exit code; otherwise it fills in the fields and the argument lists handed on to the test-case
 * runners and the recording runner. A fixture builds a temporary suite with two test cases and a
 * plain file, expands the $S and $C placeholders in arguments and messages, and captures what the
 * parser prints. One table lists rejected lines with their exact message and exit code. The other
 * tests feed accepted lines and compare the resulting fields and forwarded lists.
 */
#include "runner/testsuiteoptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

// A suite with the test cases tst_a and tst_b; "$S" in arguments and messages stands for
// its path, "$C" for the current directory.
class TestSuiteOptionsTest : public ::testing::Test
{
protected:
    // tst_a and tst_b are the suite's test cases. plain.txt is an empty file, opened for writing
    // only to create it. It serves both as a suite path that is not a directory and as a durations
    // file that is not JSON.
    void SetUp() override
    {
        ASSERT_TRUE(m_suite.isValid());
        ASSERT_TRUE(QDir(m_suite.path()).mkpath("tst_a"));
        ASSERT_TRUE(QDir(m_suite.path()).mkpath("tst_b"));
        QFile plain(m_suite.filePath("plain.txt"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    // Placeholders let the tables, which are built before any fixture exists, name the suite path
    // and the current directory. For example, "$S/tst_none" becomes "<suite>/tst_none".
    QString expand(QString text) const
    {
        return text.replace("$S", m_suite.path()).replace("$C", QDir::currentPath());
    }
    // Runs the parser on the expanded arguments into the shared m_options and returns its verdict.
    // stderr is captured only around the call, so *printed holds exactly what the parser wrote.
    // m_options is reused by later reads in the same test.
    bool read(const QStringList &arguments, int *exitCode, QString *printed)
    {
        QStringList expanded;
        for (const QString &argument : arguments)
            expanded << expand(argument);
        testing::internal::CaptureStderr();
        const bool ok = readTestSuiteOptions(expanded, &m_options, exitCode);
        *printed = QString::fromStdString(testing::internal::GetCapturedStderr());
        return ok;
    }

    QTemporaryDir m_suite;
    TestSuiteOptions m_options;
};

// prefixed is false only for parse failures; the tests expect their message without the
// "pravikrunner: " prefix.
struct RejectCase
{
    const char *name;
    QStringList arguments;
    int exitCode;
    QString message; // without the program prefix
    bool prefixed = true;
};

class TestSuiteOptionsRejected : public TestSuiteOptionsTest, public ::testing::WithParamInterface<RejectCase>
{
};

TEST_P(TestSuiteOptionsRejected, PrintsTheReasonAndAnswersTheExitCode)
{
    const RejectCase &c = GetParam();
    // Seeded with a value no row expects, so a parser that leaves the exit code untouched fails
    // the comparison.
    int exitCode = 12345;
    QString printed;
    EXPECT_FALSE(read(c.arguments, &exitCode, &printed));
    EXPECT_EQ(exitCode, c.exitCode);
    EXPECT_EQ(printed.toStdString(), ((c.prefixed ? "pravikrunner: " : "") + expand(c.message) + "\n").toStdString());
}

// Messages shared by several rows.
const QString retryAbort = QStringLiteral("Invalid combination of <retry> and <abortOnFail> options.");
const QString badTimeout = QStringLiteral("Invalid timeout value. Expected positive integer number.");

// Parse failures (unknown option, missing or extra suite, malformed --exitCodeOnFail) answer 1.
// Every other rejection answers -1, or the --exitCodeOnFail value when one was given. For example,
// --exitCodeOnFail 3 before --timeout 0 answers 3, and --exitCodeOnFail 0 answers 0 rather than
// -1. Paths in messages are the ones tried: a relative suite is resolved against the current
// directory, a test case against the suite. The shard index must lie between 1 and the count, so
// 4/3 is refused.
INSTANTIATE_TEST_SUITE_P(
    Checks, TestSuiteOptionsRejected,
    ::testing::Values(
        RejectCase{"UnknownOptionIsAParseFailure", {"$S", "--port", "1"}, 1, "Unknown option --port", false},
        RejectCase{"SuiteMissing", {}, 1, "Lacking required argument", false},
        RejectCase{"TwoSuites", {"$S", "other"}, 1, "Too many arguments after \"--testsuite\": \"$S\" and \"other\"",
                   false},
        RejectCase{"ExitCodeNotANumber", {"$S", "--exitCodeOnFail", "x"}, 1,
                   "Invalid exitCodeOnFail. Expected integer value."},
        RejectCase{"ExitCodeTooLarge", {"$S", "--exitCodeOnFail", "256"}, 1,
                   "Invalid exitCodeOnFail. Expected value greater or equal 0 and less than 256."},
        RejectCase{"RetryWithAbortOnFail", {"$S", "--retry", "1", "--abortOnFail"}, -1, retryAbort},
        // The exit code on failure is read first, wherever it stands on the line.
        RejectCase{"RetryWithAbortOnFailAndExitCode", {"$S", "--abortOnFail", "--retry", "1", "--exitCodeOnFail", "4"},
                   4, retryAbort},
        RejectCase{"ExitCodeZeroIsStillTheFailureCode", {"$S", "--timeout", "0", "--exitCodeOnFail", "0"}, 0,
                   badTimeout},
        RejectCase{"NegativeSnoozeFactor", {"$S", "--snoozeFactor", "-1"}, -1,
                   "Invalid snoozeFactor. Expected decimal number higher than or equal to 0.0."},
        RejectCase{"TimeoutZero", {"$S", "--timeout", "0"}, -1, badTimeout},
        RejectCase{"TimeoutZeroWithExitCode", {"$S", "--exitCodeOnFail", "3", "--timeout", "0"}, 3, badTimeout},
        RejectCase{"NegativeRetry", {"$S", "--retry", "-2"}, -1,
                   "Invalid retry value. Expected non negative integer number."},
        RejectCase{"TraceOfUnknownMode", {"$S", "--trace", "always"}, -1,
                   "Invalid --trace value 'always': expected off, on or on-failure."},
        RejectCase{"RandomNotANumber", {"$S", "--random", "x"}, -1,
                   "Invalid random value. Expected non negative integer number."},
        RejectCase{"TestCaseAndSkipTestCase", {"$S", "--testcase", "tst_a", "--skip-testcase", "tst_b"}, -1,
                   "Invalid use of testcase and skip-testcase. Expected usage of either testcase or skip-testcase."},
        RejectCase{"SuiteDoesNotExist", {"no_such_suite"}, -1,
                   "Test Suite no_such_suite does not exist, tried path $C/no_such_suite"},
        RejectCase{"SuiteIsAFile", {"$S/plain.txt"}, -1, "Test Suite $S/plain.txt does not exist, tried path $S/plain.txt"},
        RejectCase{"ReportGenWithRecord", {"$S", "--record", "tst_new", "--reportgen", "xml2"}, -1,
                   "Specified --reportgen with --record"},
        RejectCase{"TestCaseWithRecord", {"$S", "--record", "tst_new", "--testcase", "tst_a"}, -1,
                   "Specified --testcase with --record"},
        RejectCase{"TestDataWithoutRecord", {"$S", "--testdata", "d.tsv"}, -1, "Specified --testdata without --record"},
        RejectCase{"TestCaseDoesNotExist", {"$S", "--testcase", "tst_a", "--testcase", "tst_none"}, -1,
                   "Test Case tst_none does not exist, tried path $S/tst_none"},
        RejectCase{"JobsZero", {"$S", "--jobs", "0"}, -1, "Invalid jobs value. Expected positive integer number or auto."},
        RejectCase{"JobsNotANumber", {"$S", "--jobs", "many"}, -1,
                   "Invalid jobs value. Expected positive integer number or auto."},
        RejectCase{"JobsInteractive", {"$S", "--jobs", "2", "--interactive"}, -1,
                   "Invalid combination of <jobs> and <interactive> options."},
        RejectCase{"FewerDisplaysThanJobs", {"$S", "--jobs", "3", "--displays", ":1,:2"}, -1,
                   "Invalid combination of <jobs> and <displays> options. Expected a display for each of the 3 jobs; "
                   "2 given."},
        RejectCase{"NoDisplays", {"$S", "--displays", ","}, -1,
                   "Invalid displays value. Expected a comma-separated list of X displays."},
        RejectCase{"ShardOutOfRange", {"$S", "--shard", "4/3"}, -1,
                   "Invalid shard value. Expected <index>/<count> with 1 <= index <= count."},
        RejectCase{"DurationsWithoutShard", {"$S", "--shard-durations", "$S/plain.txt"}, -1,
                   "Specified --shard-durations without --shard"},
        RejectCase{"DurationsNoReport", {"$S", "--shard", "1/2", "--shard-durations", "$S/plain.txt"}, -1,
                   "Cannot read the durations of $S/plain.txt: not valid JSON: Line 1, Column 1 Syntax error: value, "
                   "object or array expected."},
        RejectCase{"ShardWithRecord", {"$S", "--record", "tst_new", "--shard", "1/2"}, -1,
                   "Specified --shard with --record"}),
    [](const ::testing::TestParamInfo<RejectCase> &row) { return std::string(row.param.name); });

TEST_F(TestSuiteOptionsTest, DefaultsWithOnlyTheSuite)
{
    int exitCode = 0;
    QString printed;
    // The suite is given in a non-canonical form: $S/tst_a/.. must come back as the plain suite
    // path.
    ASSERT_TRUE(read({"$S/tst_a/.."}, &exitCode, &printed));
    EXPECT_EQ(printed, "");
    EXPECT_EQ(m_options.suiteDirectory, m_suite.path());
    // Without --exitCodeOnFail the failure code is -1, and the flag records that none was given.
    EXPECT_EQ(m_options.failureCode, -1);
    EXPECT_FALSE(m_options.exitCodeOnFailGiven);
    EXPECT_EQ(m_options.snoozeFactor, 1.0);
    // Zero means "not given" for timeout, retry and seed. A given --timeout 0 is rejected, and a
    // given --random 0 is replaced by a clock seed.
    EXPECT_EQ(m_options.timeout, 0u);
    EXPECT_EQ(m_options.retry, 0u);
    EXPECT_EQ(m_options.randomSeed, 0u);
    EXPECT_TRUE(m_options.reportGenerators.isEmpty());
    EXPECT_TRUE(m_options.autOverride.isEmpty());
    EXPECT_FALSE(m_options.record);
}

TEST_F(TestSuiteOptionsTest, EveryOptionReachesTheConfiguration)
{
    int exitCode = 0;
    QString printed;
    // Each option appears once, with the rest option --aut last so that everything after it is
    // swallowed.
    ASSERT_TRUE(read({"$S", "--resultdir", "$S/out", "--reportgen", "xls", "--reportgen", "json",
                      "--testcase", "$S/tst_b", "--testcase", "tst_a", "--exitCodeOnFail=255", "--snoozeFactor", "0.5",
                      "--timeout", "20", "--retry", "2", "--random", "9", "--tags", "@smoke", "--envvar", "A=1",
                      "--envvars", "env.txt", "--webbrowser", "firefox", "--applauncher", "ignored",
                      "--launcherargs", "-x \"y z\"", "--webbrowserargs", "-p", "--device", "dev1", "--local",
                      "--interactive", "--disableTimeSync", "--enable-video-capture", "--ui-coverage-images", "--aut", "app", "--tags", "t"},
                     &exitCode, &printed));
    EXPECT_EQ(printed, "");
    // A report generator without a file gets one in the result directory: xls becomes
    // xls,<suite>/out/results.xls, while json stays as given.
    EXPECT_EQ(m_options.resultDirectory, m_suite.path() + "/out");
    EXPECT_EQ(m_options.reportGenerators, QStringList({"xls," + m_suite.path() + "/out/results.xls", "json"}));
    // Test cases named by path or by name are both stored as names, in the order given.
    EXPECT_EQ(m_options.testCases, QStringList({"tst_b", "tst_a"}));
    EXPECT_TRUE(m_options.exitCodeOnFailGiven);
    EXPECT_EQ(m_options.failureCode, 255);
    EXPECT_EQ(m_options.snoozeFactor, 0.5);
    EXPECT_EQ(m_options.timeout, 20u);
    EXPECT_EQ(m_options.retry, 2u);
    EXPECT_EQ(m_options.randomSeed, 9u);
    // Only the first --tags reaches tags; the second stands after --aut and belongs to it.
    EXPECT_EQ(m_options.tags, QStringList({"@smoke"}));
    EXPECT_EQ(m_options.environmentVariables, QStringList({"A=1"}));
    EXPECT_EQ(m_options.environmentFile, "env.txt");
    // The launcher is the one from --webbrowser, and the value of --applauncher is not used. The
    // launcher arguments are split with quoting, so "y z" stays one argument. The browser
    // arguments and --device dev1 follow them.
    EXPECT_EQ(m_options.applicationLauncher, "firefox");
    EXPECT_EQ(m_options.applicationLauncherArgs, QStringList({"-x", "y z", "-p", "--device", "dev1"}));
    EXPECT_TRUE(m_options.local);
    EXPECT_TRUE(m_options.interactive);
    EXPECT_TRUE(m_options.videoCapture);
    // Pictures come with coverage: the one switch is enough.
    EXPECT_TRUE(m_options.uiCoverage);
    EXPECT_TRUE(m_options.uiCoverageImages);
    // The rest option swallows everything after it, options included.
    EXPECT_EQ(m_options.autOverride, "app --tags t");
}

TEST_F(TestSuiteOptionsTest, RandomWithoutValueOrZeroTakesASeedFromTheClock)
{
    int exitCode = 0;
    QString printed;
    ASSERT_TRUE(read({"$S", "--random"}, &exitCode, &printed));
    EXPECT_NE(m_options.randomSeed, 0u);
    // The 0 is taken as the option's value, which leaves --local to be read as an option of its
    // own; a 0 seed is replaced just like a missing one.
    ASSERT_TRUE(read({"$S", "--random", "0", "--local"}, &exitCode, &printed));
    EXPECT_NE(m_options.randomSeed, 0u);
    EXPECT_TRUE(m_options.local);
}

TEST_F(TestSuiteOptionsTest, ResultDirectoryWithoutGeneratorDefaultsToXml22)
{
    int exitCode = 0;
    QString printed;
    // The trailing slash of $S/r/ does not end up doubled in the generated path.
    ASSERT_TRUE(read({"$S", "--resultdir", "$S/r/"}, &exitCode, &printed));
    // The default is announced on stderr with the program prefix, yet the read still succeeds.
    EXPECT_EQ(printed, "pravikrunner: No report generator version specified. Defaulted to xml2.2\n");
    EXPECT_EQ(m_options.reportGenerators, QStringList({"xml2.2," + m_suite.path() + "/r/results.xml"}));
}

TEST_F(TestSuiteOptionsTest, JobsDisplaysAndShard)
{
    int exitCode = 0;
    QString printed;
    // The space after the comma is trimmed from the second display.
    ASSERT_TRUE(read({"$S", "--displays", ":5, :6", "--shard", "2/3"}, &exitCode, &printed)) << printed.toStdString();
    EXPECT_EQ(m_options.jobs, 2); // one job per display
    EXPECT_EQ(m_options.jobDisplays, QStringList({":5", ":6"}));
    EXPECT_EQ(m_options.shardIndex, 2);
    EXPECT_EQ(m_options.shardCount, 3);
    // m_options is read again: "auto" gives at least one job, and shardCount back at 0 shows that
    // the earlier --shard 2/3 is not kept.
    ASSERT_TRUE(read({"$S", "--jobs", "auto"}, &exitCode, &printed));
    EXPECT_GE(m_options.jobs, 1);
    EXPECT_EQ(m_options.shardCount, 0);
}

// What the runners of the test cases and the recording runner are told: checked values in
// the form they read, capture with its retention, pictures with coverage, the rest-taking
// option apart (it goes last).
TEST_F(TestSuiteOptionsTest, TheRunnersOfTheSuiteGetTheOptionsTheyShare)
{
    int exitCode = 0;
    QString printed;
    // --reportgen, --timeout and --useWaitFor are given here but are not among the options
    // forwarded to the test-case runners.
    ASSERT_TRUE(read({"$S", "--resultdir", "out", "--reportgen", "json", "--snoozeFactor", "2.50",
                      "--enable-video-capture", "--ui-coverage-images", "--no-failure-screenshots", "--interactive",
                      "--timeout", "5", "--useWaitFor", "--aut", "app", "x"},
                     &exitCode, &printed));
    // The forwarded order is fixed, not the command line's. The relative result directory is made
    // absolute against the current directory, 2.50 is written as 2.5, video capture gains its
    // default retention on-failure, and --ui-coverage-images brings --enable-ui-coverage with it.
    EXPECT_EQ(m_options.forwardedToTestCases,
              QStringList({"--interactive", "--resultdir", QDir::currentPath() + "/out", "--snoozeFactor", "2.5",
                           "--enable-video-capture", "--video-retain", "on-failure", "--no-failure-screenshots",
                           "--enable-ui-coverage", "--ui-coverage-images"}));
    // After --aut, the words it swallowed are joined into one argument, "app x".
    EXPECT_EQ(m_options.forwardedRest, QStringList({"--aut", "app x"}));

    // A snooze factor of 1 equals the default and is not forwarded. The --scriptargs rest keeps
    // its words as separate arguments.
    ASSERT_TRUE(read({"$S", "--snoozeFactor", "1", "--scriptargs", "a", "b"}, &exitCode, &printed));
    EXPECT_TRUE(m_options.forwardedToTestCases.isEmpty());
    EXPECT_EQ(m_options.forwardedRest, QStringList({"--scriptargs", "a", "b"}));

    // For the recording runner, --snoozeFactor 3 and --no-failure-screenshots are not forwarded.
    // The given retention "always" replaces the default one.
    ASSERT_TRUE(read({"$S", "--record", "tst_new", "--testdata", "d.tsv", "--useWaitFor", "--enable-video-capture",
                      "--video-retain", "always", "--disableEventCompression", "--useScriptedObjectMap",
                      "--snoozeFactor", "3", "--no-failure-screenshots"},
                     &exitCode, &printed));
    EXPECT_EQ(m_options.forwardedToRecording,
              QStringList({"--enable-video-capture", "--video-retain", "always", "--testdata", "d.tsv",
                           "--disableEventCompression", "--useScriptedObjectMap", "--useWaitFor"}));
}

// The runners of the test cases keep pictures as the suite was told; without --trace they
// keep their own default, which is the suite's.
TEST_F(TestSuiteOptionsTest, TraceModeGoesToEveryTestCaseRunner)
{
    int exitCode = 0;
    QString printed;
    // Each of the three modes is forwarded exactly as written.
    for (const char *mode : {"off", "on", "on-failure"}) {
        ASSERT_TRUE(read({"$S", "--trace", mode}, &exitCode, &printed)) << printed.toStdString();
        EXPECT_EQ(m_options.forwardedToTestCases, QStringList({"--trace", mode}));
    }
    // The last read of the loop was on-failure.
    EXPECT_EQ(m_options.trace, TraceMode::OnFailure);
    ASSERT_TRUE(read({"$S", "--trace", "off"}, &exitCode, &printed));
    EXPECT_EQ(m_options.trace, TraceMode::Off);
    // Without --trace the mode is OnFailure, yet nothing is forwarded.
    ASSERT_TRUE(read({"$S"}, &exitCode, &printed));
    EXPECT_EQ(m_options.trace, TraceMode::OnFailure);
    EXPECT_TRUE(m_options.forwardedToTestCases.isEmpty());
}

TEST_F(TestSuiteOptionsTest, RecordingTakesTestData)
{
    int exitCode = 0;
    QString printed;
    // --testdata and --useWaitFor are accepted here only because --record is present.
    ASSERT_TRUE(read({"$S", "--record", "tst_new", "--testdata", "a.tsv", "--useWaitFor"}, &exitCode, &printed));
    EXPECT_TRUE(m_options.record);
    EXPECT_EQ(m_options.recordTestCase, "tst_new");
    EXPECT_EQ(m_options.testData, QStringList({"a.tsv"}));
    EXPECT_TRUE(m_options.useWaitFor);
}

} // namespace
} // namespace Pravik
