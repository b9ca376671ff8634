// The --testsuite and --testcase modes through the pravikrunner executable, run inside a
// scratch directory that holds the suite "suite" with the test cases tst_js (test.js),
// tst_feature (only test.feature) and tst_multi (test.js and test.txt), and the suite "bare"
// without suite.conf. "$W" in the expected messages stands for that directory. A suite run
// starts the passing fakerunner stand-in for each test case; its progress lines are left out
// of the comparison (tests/runner/testsuitemode_test.cpp covers them). Test cases that get as
// far as running are in testcasemode_test.cpp, against a real server.

#include "support/fakeprefix.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// err is compared in full after progress lines are stripped and $W is expanded. An empty err means
// nothing else may be printed.
struct ModeCase
{
    const char *name;
    QStringList arguments;
    int exitCode;
    QString err;
};

// -1 from runnerMain reaches the shell as 255.
constexpr int exitMinusOne = 255;

// The work tree and prefix are static and built once in SetUpTestSuite, so every row runs against
// the same directories.
class TestModes : public ::testing::TestWithParam<ModeCase>
{
protected:
    // suite.conf gives the suite AUT=app and LANGUAGE=JavaScript. bare deliberately gets no
    // suite.conf, so its row sees the missing-file message. An ASSERT failing here stops only this
    // function, and gtest then reports the failure.
    static void SetUpTestSuite()
    {
        s_work = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_work->isValid());
        // The prefix's path reaches the runner as PRAVIK_PREFIX in run().
        s_prefix = std::make_unique<FakePrefix>(QStringLiteral(FAKERUNNER_PATH), QStringLiteral(PRAVIKSERVER_LIB_PATH));
        ASSERT_TRUE(s_prefix->isValid());
        touch("suite/tst_js/test.js");
        touch("bare/tst_js/test.js");
        QFile conf(s_work->filePath("suite/suite.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("AUT=app\nLANGUAGE=JavaScript\n");
        touch("suite/tst_feature/test.feature");
        touch("suite/tst_multi/test.js");
        touch("suite/tst_multi/test.txt");
    }
    static void TearDownTestSuite()
    {
        // Resetting deletes the temporary tree once the last row has run.
        s_work.reset();
        s_prefix.reset();
    }

    static void touch(const QString &path)
    {
        const QString full = s_work->filePath(path);
        // Creates the parent directories first, so nested paths such as suite/tst_js/test.js work
        // in an empty tree.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    static QString expand(QString text) { return text.replace("$W", s_work->path()); }

    // Answers standard error; the exit code goes to *exitCode.
    static QString run(const QStringList &arguments, int *exitCode)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removes these three variables so values set in the calling shell cannot redirect the
        // runner or change what it prints.
        for (const char *inherited : {"PRAVIKRUNNER_HOST", "PRAVIKRUNNER_PORT", "PRAVIKRUNNER_DEBUGLOG"})
            env.remove(QString::fromLatin1(inherited));
        env.insert("PRAVIK_NO_CRASHHANDLER", "1");
        env.insert("PRAVIK_PREFIX", s_prefix->path());
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(s_work->path());
        process.start(QStringLiteral(PRAVIKRUNNER_PATH), arguments);
        // -1000 marks a runner that was killed after 60 seconds. -2000 marks a crash. Neither can
        // be confused with an exit code from 0 to 255.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            *exitCode = -1000;
            return QString();
        }
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2000;
        // In these modes the runner must print nothing on standard output. Everything the rows
        // expect is on standard error.
        EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
        // Strips lines like "[1/3] tst_js". MultilineOption lets ^ match at every line start, and
        // the trailing \n removes the whole line.
        static const QRegularExpression progress(QStringLiteral("^\\[\\d+/\\d+\\] .*\\n"),
                                                 QRegularExpression::MultilineOption);
        return QString::fromUtf8(process.readAllStandardError()).remove(progress);
    }

    static std::unique_ptr<QTemporaryDir> s_work;
    static std::unique_ptr<FakePrefix> s_prefix;
};

// Out-of-class definitions of the static members, which the class only declares.
std::unique_ptr<QTemporaryDir> TestModes::s_work;
std::unique_ptr<FakePrefix> TestModes::s_prefix;

TEST_P(TestModes, ChecksTheCommandLine)
{
    const ModeCase &c = GetParam();
    int exitCode = 0;
    const QString err = run(c.arguments, &exitCode);
    EXPECT_EQ(exitCode, c.exitCode);
    EXPECT_EQ(err.toStdString(), expand(c.err).toStdString());
}

const QString badTimeout = QStringLiteral("pravikrunner: Invalid timeout value. Expected positive integer number.\n");
const QString noScript = QStringLiteral("pravikrunner: No test script found in test case directory $W/suite/tst_feature\n");

// Options after --testsuite belong to suite mode, where --port is unknown: the result is 1 with an
// unprefixed message. Before the switch --port is global and the run goes on. An --exitCodeOnFail
// of 256 is rejected with 1. The other checks answer -1 (255), or the --exitCodeOnFail value when
// one is given, as 3 and 4 show.
INSTANTIATE_TEST_SUITE_P(
    Drivers, TestModes,
    ::testing::Values(
        ModeCase{"SuiteChecksPassAndTheSuiteRuns", {"--testsuite", "suite", "--reportgen", "null"}, 0, ""},
        // A broken suite configuration is reported, and the run goes on.
        ModeCase{"SuiteWithoutConfiguration", {"--testsuite", "bare", "--reportgen", "null"}, 0,
                 "pravikrunner: $W/bare/suite.conf: missing; every test suite needs this file\n"},
        ModeCase{"PortAfterTheSuiteSwitchIsUnknown", {"--testsuite", "suite", "--port", "1"}, 1,
                 "Unknown option --port\n"},
        ModeCase{"PortBeforeTheSwitchIsGlobal", {"--port", "5000", "--testsuite", "suite", "--reportgen", "null"}, 0,
                 ""},
        ModeCase{"SuiteMissing", {"--testsuite", "no_suite"}, exitMinusOne,
                 "pravikrunner: Test Suite no_suite does not exist, tried path $W/no_suite\n"},
        ModeCase{"SuiteExitCodeOnFailOutOfRange", {"--testsuite", "suite", "--exitCodeOnFail", "256"}, 1,
                 "pravikrunner: Invalid exitCodeOnFail. Expected value greater or equal 0 and less than 256.\n"},
        ModeCase{"SuiteTimeoutZero", {"--testsuite", "suite", "--timeout", "0"}, exitMinusOne, badTimeout},
        ModeCase{"SuiteTimeoutZeroWithExitCode", {"--testsuite", "suite", "--exitCodeOnFail", "3", "--timeout", "0"},
                 3, badTimeout},
        ModeCase{"SuiteResultDirectoryDefaultsTheGenerator", {"--testsuite", "suite", "--resultdir", "r"}, 0,
                 "pravikrunner: No report generator version specified. Defaulted to xml2.2\n"},
        ModeCase{"SuiteTestCaseMissing", {"--testsuite", "suite", "--testcase", "tst_none"}, exitMinusOne,
                 "pravikrunner: Test Case tst_none does not exist, tried path $W/suite/tst_none\n"},
        ModeCase{"SuiteRecordingHandsOverToTheRecordingRunner", {"--testsuite", "suite", "--record", "tst_new"}, 0,
                 ""},
        ModeCase{"CaseRecordingNeedsAnApplication", {"--testcase", "suite/tst_new", "--record"}, exitMinusOne,
                 "pravikrunner: Recording needs an application: give --aut, or AUT in suite.conf\n"},
        ModeCase{"CaseMissing", {"--testcase", "suite/tst_none"}, exitMinusOne,
                 "pravikrunner: Test Case suite/tst_none does not exist, tried path $W/suite/tst_none\n"},
        ModeCase{"CaseExitCodeOnFailNotANumber", {"--testcase", "suite/tst_js", "--exitCodeOnFail", "x"}, 1,
                 "pravikrunner: Invalid exitCodeOnFail. Expected integer value.\n"},
        ModeCase{"CaseWithoutScript", {"--testcase", "suite/tst_feature"}, exitMinusOne, noScript},
        ModeCase{"CaseWithoutScriptWithExitCode", {"--testcase", "suite/tst_feature", "--exitCodeOnFail", "4"}, 4,
                 noScript},
        ModeCase{"CaseUnknownOption", {"--testcase", "suite/tst_js", "--abortOnFail"}, 1,
                 "Unknown option --abortOnFail\n"}),
    [](const ::testing::TestParamInfo<ModeCase> &row) { return std::string(row.param.name); });

} // namespace
