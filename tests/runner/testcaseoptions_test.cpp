/*
 * Tests readTestCaseOptions, which turns the --testcase arguments into TestCaseOptions, checks
 * them and finds the test script. When it rejects the arguments, it prints a reason to standard
 * error and answers an exit code. The fixture builds a temporary suite, rewrites $S and $C in both
 * the arguments and the expected text, and captures standard error around each call into the
 * shared m_options. Rejections are checked from a table of rows. The remaining tests check the
 * filled fields for argument sets that are accepted, including --record, which creates the test
 * case directory itself.
 */
#include "runner/testcaseoptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

// A suite directory with tst_js (test.js) and tst_feature (only test.feature); "$S" in
// arguments and messages stands for its path, "$C" for the current directory.
class TestCaseOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_suite.isValid());
        touch("tst_js", "test.js");
        touch("tst_feature", "test.feature");
    }
    // Creates an empty file. WriteOnly creates it, and QFile closes it on return. Passing "." as
    // testCase puts the file directly in the suite directory. A failed ASSERT here only leaves
    // this helper.
    void touch(const QString &testCase, const QString &name)
    {
        ASSERT_TRUE(QDir(m_suite.path()).mkpath(testCase));
        QFile file(m_suite.filePath(testCase + "/" + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // $S is replaced before $C, e.g. "$S/tst_js" becomes "<temporary suite>/tst_js".
    QString expand(QString text) const
    {
        return text.replace("$S", m_suite.path()).replace("$C", QDir::currentPath());
    }
    // Standard error is captured only around readTestCaseOptions, so printed holds exactly what
    // the parser wrote. The results land in m_options, which is the same object for every call in
    // one test.
    bool read(const QStringList &arguments, int *exitCode, QString *printed)
    {
        QStringList expanded;
        for (const QString &argument : arguments)
            expanded << expand(argument);
        testing::internal::CaptureStderr();
        const bool ok = readTestCaseOptions(expanded, &m_options, exitCode);
        *printed = QString::fromStdString(testing::internal::GetCapturedStderr());
        return ok;
    }

    QTemporaryDir m_suite;
    TestCaseOptions m_options;
};

// prefixed is false for messages printed without "pravikrunner: ", as the two parse-failure rows
// show.
struct RejectCase
{
    const char *name;
    QStringList arguments;
    int exitCode;
    QString message; // without the program prefix
    bool prefixed = true;
};

class TestCaseOptionsRejected : public TestCaseOptionsTest, public ::testing::WithParamInterface<RejectCase>
{
};

TEST_P(TestCaseOptionsRejected, PrintsTheReasonAndAnswersTheExitCode)
{
    const RejectCase &c = GetParam();
    // Starts at 12345 so each row proves that the parser wrote the exit code instead of leaving it
    // unchanged.
    int exitCode = 12345;
    QString printed;
    EXPECT_FALSE(read(c.arguments, &exitCode, &printed));
    EXPECT_EQ(exitCode, c.exitCode);
    EXPECT_EQ(printed.toStdString(), ((c.prefixed ? "pravikrunner: " : "") + expand(c.message) + "\n").toStdString());
}

const QString noScript = QStringLiteral("No test script found in test case directory $S/tst_feature");

// The rows show the exit code rules. Parse failures and an invalid --exitCodeOnFail answer 1. The
// other checks answer -1, or the --exitCodeOnFail value when one is given, whether it comes before
// or after the bad option (7 and 5).
INSTANTIATE_TEST_SUITE_P(
    Checks, TestCaseOptionsRejected,
    ::testing::Values(
        RejectCase{"UnknownOptionIsAParseFailure", {"$S/tst_js", "--timeout", "3"}, 1, "Unknown option --timeout",
                   false},
        RejectCase{"TestCaseMissing", {}, 1, "Lacking required argument", false},
        RejectCase{"ExitCodeNegative", {"$S/tst_js", "--exitCodeOnFail", "-1"}, 1,
                   "Invalid exitCodeOnFail. Expected value greater or equal 0 and less than 256."},
        RejectCase{"SnoozeFactorWithExitCode", {"$S/tst_js", "--snoozeFactor", "x", "--exitCodeOnFail", "7"}, 7,
                   "Invalid snoozeFactor. Expected decimal number higher than or equal to 0.0."},
        RejectCase{"NegativeRetry", {"$S/tst_js", "--retry", "-1"}, -1,
                   "Invalid retry value. Expected non negative integer number."},
        RejectCase{"TraceOfUnknownMode", {"$S/tst_js", "--trace", ""}, -1,
                   "Invalid --trace value '': expected off, on or on-failure."},
        RejectCase{"TestDataWithoutRecord", {"$S/tst_js", "--testdata", "a.tsv"}, -1,
                   "Specified --testdata without --record"},
        RejectCase{"RecordAndDebug", {"$S/tst_js", "--record", "--debug"}, -1,
                   "Specified --record and --debug. Only one \nof those switches can be specified at the same time."},
        RejectCase{"TestCaseDoesNotExist", {"tst_nowhere"}, -1,
                   "Test Case tst_nowhere does not exist, tried path $C/tst_nowhere"},
        RejectCase{"OnlyAFeatureFile", {"$S/tst_feature"}, -1, noScript},
        RejectCase{"OnlyAFeatureFileWithExitCode", {"$S/tst_feature", "--exitCodeOnFail", "5"}, 5, noScript}),
    [](const ::testing::TestParamInfo<RejectCase> &row) { return std::string(row.param.name); });

// The path through tst_feature/.. must come out as plain $S/tst_js. Everything after --aut joins
// into "app -x". --launcherargs splits on spaces but keeps the quoted "b c" whole. --wrapper may
// repeat, and each value is kept in order.
TEST_F(TestCaseOptionsTest, FindsTheScriptAndFillsTheConfiguration)
{
    int exitCode = 0;
    QString printed;
    ASSERT_TRUE(read({"$S/tst_feature/../tst_js", "--naming", "2", "--suiteVersion", "3", "--wrapper", "Qt",
                      "--wrapper", "Java", "--scenario-by-index", "1", "--applauncher", "run", "--launcherargs",
                      "a \"b c\" d", "--ide", "--hook-subprocesses", "--explicitAutStart", "--objectmap", "",
                      "--exitCodeOnFail", "9", "--aut", "app", "-x"},
                     &exitCode, &printed));
    EXPECT_EQ(printed, "");
    EXPECT_EQ(m_options.testCaseDirectory, m_suite.path() + "/tst_js");
    EXPECT_EQ(m_options.scriptPath, m_suite.path() + "/tst_js/test.js");
    EXPECT_EQ(m_options.scriptLanguage, "JavaScript");
    EXPECT_EQ(m_options.naming, 2);
    EXPECT_EQ(m_options.suiteVersion, 3);
    EXPECT_EQ(m_options.wrappers, QStringList({"Qt", "Java"}));
    EXPECT_EQ(m_options.scenarioIndices, QStringList({"1"}));
    EXPECT_EQ(m_options.applicationLauncher, "run");
    EXPECT_EQ(m_options.applicationLauncherArgs, QStringList({"a", "b c", "d"}));
    EXPECT_TRUE(m_options.ide);
    EXPECT_TRUE(m_options.hookSubProcesses);
    EXPECT_TRUE(m_options.explicitAutStart);
    // Given but empty is not the same as absent: the default object map is not applied.
    EXPECT_FALSE(m_options.objectMap.isNull());
    EXPECT_TRUE(m_options.exitCodeOnFailGiven);
    EXPECT_EQ(m_options.failureCode, 9);
    EXPECT_EQ(m_options.aut, "app -x");
}

// Non-numeric --naming and --suiteVersion are still accepted and leave 0 and -1. With no
// --objectmap the map stays null, unlike the empty but given one above.
TEST_F(TestCaseOptionsTest, NumbersThatDoNotConvertFallBack)
{
    int exitCode = 0;
    QString printed;
    ASSERT_TRUE(read({"$S/tst_js", "--naming", "two", "--suiteVersion", "v3"}, &exitCode, &printed));
    EXPECT_EQ(m_options.naming, 0);
    EXPECT_EQ(m_options.suiteVersion, -1);
    EXPECT_TRUE(m_options.objectMap.isNull());
}

// A generator given without a file gets results.xml under --resultdir. The path stays relative,
// "out/results.xml", rather than being resolved.
TEST_F(TestCaseOptionsTest, ResultDirectoryStaysRelativeToTheTestCase)
{
    int exitCode = 0;
    QString printed;
    ASSERT_TRUE(read({"$S/tst_js", "--resultdir", "out", "--reportgen", "junit"}, &exitCode, &printed));
    EXPECT_EQ(m_options.reportGenerators, QStringList({"junit,out/results.xml"}));
}

// With --record a test case directory that does not exist is allowed and gets created. The script
// is named test plus the language's extension, "js" giving test.js. --testdata is accepted here
// because --record is present.
TEST_F(TestCaseOptionsTest, RecordingCreatesTheTestCaseAndNamesTheScriptByLanguage)
{
    int exitCode = 0;
    QString printed;
    ASSERT_TRUE(read({"$S/tst_new", "--record", "--lang", "js", "--testdata", "a.tsv"}, &exitCode, &printed));
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(QFileInfo(m_suite.filePath("tst_new")).isDir());
    EXPECT_EQ(m_options.scriptPath, m_suite.path() + "/tst_new/test.js");
    EXPECT_EQ(m_options.testData, QStringList({"a.tsv"}));

    // A language by its name or identifier names the script by its extension.
    for (const char *lang : {"python", "Python", "py"}) {
        ASSERT_TRUE(read({"$S/tst_py", "--record", "--lang", lang}, &exitCode, &printed)) << lang;
        EXPECT_EQ(m_options.scriptPath, m_suite.path() + "/tst_py/test.py") << lang;
    }
}

TEST_F(TestCaseOptionsTest, RecordingFailsWhenTheDirectoryCannotBeCreated)
{
    // A regular file called "file" in the suite blocks creating a directory beneath it, so
    // recording fails with -1 and names the path twice.
    touch(".", "file");
    int exitCode = 0;
    QString printed;
    EXPECT_FALSE(read({"$S/file/tst_new", "--record"}, &exitCode, &printed));
    EXPECT_EQ(exitCode, -1);
    EXPECT_EQ(printed, expand("pravikrunner: Could not create directory for recording Test Case $S/file/tst_new , "
                              "tried path $S/file/tst_new\n"));
}

} // namespace
} // namespace Pravik
