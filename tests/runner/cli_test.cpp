// The pravikrunner executable as a user meets it: standard output, standard error and the
// exit status of each mode that answers without a server.

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// exitCode keeps -1000 when the runner never finishes in time, and runRunner sets -2000 when it
// does not exit normally. Neither value can be a real exit status.
struct RunResult
{
    QString out;
    QString err;
    int exitCode = -1000;
};

RunResult runRunner(const QStringList &arguments,
                    const QMap<QString, QString> &environment = {})
{
    // The PRAVIKRUNNER_* variables of the machine running the tests are removed so they cannot
    // change the outcome. A case's own entries are inserted afterwards and take their place.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *inherited : {"PRAVIKRUNNER_HOST", "PRAVIKRUNNER_PORT", "PRAVIKRUNNER_DEBUGLOG"})
        env.remove(QString::fromLatin1(inherited));
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());

    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(PRAVIKRUNNER_PATH), arguments);
    RunResult result;
    // After 60 seconds the runner is killed and waited for, and the default result with -1000 is
    // returned.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    // A crash or kill maps to -2000, so it cannot pass as an ordinary exit code.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2000;
    return result;
}

QString expectedUsage()
{
    // The usage text is compared whole against this file, so any change to the help output must
    // change the file too.
    QFile file(QStringLiteral(TEST_DATA_DIR "/usage.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// -1 from runnerMain reaches the shell as 255.
constexpr int exitMinusOne = 255;

// One row per command line: its arguments, extra environment, expected exit status and exact
// stderr. stdout is compared either to out or, with expectUsage, to the usage file.
struct CliCase
{
    const char *name;
    QStringList arguments;
    QMap<QString, QString> environment;
    int exitCode;
    QString out; // checked when expectUsage is false
    QString err;
    bool expectUsage = false;
};

class RunnerCommandLine : public ::testing::TestWithParam<CliCase>
{
};

TEST_P(RunnerCommandLine, PrintsAndExitsAsExpected)
{
    const CliCase &c = GetParam();
    // Each row starts a separate runner process, with only the row's environment added.
    const RunResult result = runRunner(c.arguments, c.environment);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.err, c.err);
    if (c.expectUsage)
        EXPECT_EQ(result.out, expectedUsage());
    else
        EXPECT_EQ(result.out, c.out);
}

// Every bad port value, from option or environment, gives this same message and exit status 1.
const QString portOutOfBounds = QStringLiteral("pravikrunner: Port out of bounds\n");

// The cases cover ports 0 and 65536 rejected, 65535 accepted, a bad port in the environment
// overridden by a valid option, and the first mode given winning over later ones. Modes that lack
// an input print usage on stdout and the error on stderr, exiting 255. The name generator uses
// each row's name, which keeps to letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cli, RunnerCommandLine,
    ::testing::Values(
        CliCase{"Version", {"--version"}, {}, 0, "7.1.0\n", ""},
        CliCase{"ToolsVersion", {"--toolsVersion"}, {}, 0, "5\n", ""},
        CliCase{"Help", {"--help"}, {}, 0, "", "", true},
        CliCase{"NoArgumentsIsUnknownMode", {}, {}, exitMinusOne, "", "pravikrunner: Unknown mode\n", true},
        CliCase{"OnlyGlobalOptionsIsUnknownMode", {"--host", "example.test"}, {}, exitMinusOne, "",
                "pravikrunner: Unknown mode\n", true},
        CliCase{"PortZero", {"--port", "0", "--version"}, {}, 1, "", portOutOfBounds},
        CliCase{"PortTooLarge", {"--port", "65536", "--version"}, {}, 1, "", portOutOfBounds},
        CliCase{"PortNotANumber", {"-p", "abc", "--version"}, {}, 1, "", portOutOfBounds},
        CliCase{"PortNegative", {"--port=-5", "--version"}, {}, 1, "", portOutOfBounds},
        CliCase{"HighestPortAccepted", {"--port=65535", "--version"}, {}, 0, "7.1.0\n", ""},
        CliCase{"InvalidPortFromEnvironment", {"--version"}, {{"PRAVIKRUNNER_PORT", "0"}}, 1, "", portOutOfBounds},
        CliCase{"OptionOverridesInvalidEnvironment", {"-p", "5000", "--version"}, {{"PRAVIKRUNNER_PORT", "x"}},
                0, "7.1.0\n", ""},
        CliCase{"UnknownOption", {"--bogus", "--version"}, {}, exitMinusOne, "", "Unknown option --bogus\n"},
        CliCase{"UnknownShortOption", {"-x", "--version"}, {}, exitMinusOne, "", "Unknown option -x\n"},
        CliCase{"GlobalOptionWithoutValue", {"--port"}, {}, exitMinusOne, "",
                "Expected an argument after 'port' option\n"},
        CliCase{"FirstModeWins", {"--version", "--help"}, {}, 0, "7.1.0\n", ""},
        CliCase{"TestSuiteMissing", {"--testsuite", "/nonexistent/suite_x"}, {}, exitMinusOne, "",
                "pravikrunner: Test Suite /nonexistent/suite_x does not exist, tried path /nonexistent/suite_x\n"},
        CliCase{"TestCaseMissing", {"--testcase", "/nonexistent/tst_x"}, {}, exitMinusOne, "",
                "pravikrunner: Test Case /nonexistent/tst_x does not exist, tried path /nonexistent/tst_x\n"},
        CliCase{"RecordWithoutOutputFile", {"--record", "--autid", "3"}, {}, exitMinusOne, "",
                "Need to specify a snippet file for recording.\n"},
        CliCase{"RecordWithoutApplication", {"--record", "--outfile", "r.xml"}, {}, exitMinusOne, "",
                "Need to specify at least one autid or aut URI\n"},
        CliCase{"RecordWithABadApplicationUri", {"--record", "--outfile", "r.xml", "--aut", "http://h/3"}, {}, 1, "",
                "pravikrunner: Unsupported AUT URI scheme\n"},
        CliCase{"InspectNeedsAnApplication", {"--inspect"}, {}, exitMinusOne, "",
                "pravikrunner: --inspect needs an application: --aut COMMAND, --attach NAME, --autid ID, or --suitedir DIR "
                "whose suite.conf names one (AUT=)\n"},
        CliCase{"InspectNeedsADecimalAutId", {"--inspect", "--autid", "x1"}, {}, exitMinusOne, "",
                "pravikrunner: --autid needs a decimal application id, not 'x1'\n"},
        CliCase{"StartappWithoutApplication", {"--startapp"}, {}, exitMinusOne, "", "No application to start.\n"},
        CliCase{"StartappForAWebApplication", {"--startapp", "--nourl"}, {}, exitMinusOne, "",
                "Starting a web application (--url, --nourl) is not available: this build has no web hook "
                "(__pravik__webhook).\n"}),
    [](const ::testing::TestParamInfo<CliCase> &row) { return std::string(row.param.name); });

// Checks fragments the usage file comparison would not single out: the blank left after
// "[server-options]" and the action lines in their order.
TEST(Cli, UsageHasTheTrailingBlankAndTheGeneratedActions)
{
    const QString usage = runRunner({QStringLiteral("--help")}).out;
    EXPECT_TRUE(usage.contains(QLatin1String("\n   pravikrunner [server-options] \n     --testsuite")));
    EXPECT_TRUE(usage.contains(QLatin1String("\n   actions:\n     setBaseDir <wrapper> <dir>\n")));
    EXPECT_TRUE(usage.contains(QLatin1String("\n     eagerAUTShutdown <aut> <true|false>\n     setAUTTimeout <secs>\n")));
}

TEST(Cli, CapabilitiesAreCommaTerminatedTokensOnOneLine)
{
    const RunResult result = runRunner({QStringLiteral("--capabilities")});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.err.isEmpty());
    // The output must end with a comma and a newline, and hold no other newline, so it is one
    // line.
    ASSERT_TRUE(result.out.endsWith(QLatin1String(",\n")));
    EXPECT_EQ(result.out.count(QLatin1Char('\n')), 1);
    // chopped(2) strips the final comma and newline. For example, "A,B,\n" gives "A,B" and then
    // two tokens. An empty token could only come from a doubled comma.
    const QStringList tokens = result.out.chopped(2).split(QLatin1Char(','));
    ASSERT_EQ(tokens.size(), 56);
    EXPECT_EQ(tokens.first(), "ResultDirOption");
    EXPECT_EQ(tokens.at(49), "GrabWidgetRestrictToWindow");
    EXPECT_EQ(tokens.last(), "AutURISupport");
    EXPECT_FALSE(tokens.contains(QString()));
}

TEST(Cli, ScriptLanguagesIsWellFormedXml)
{
    const RunResult result = runRunner({QStringLiteral("--scriptLanguages")});
    EXPECT_EQ(result.exitCode, 0);
    QXmlStreamReader xml(result.out);
    // The first element must be languages, and the ones inside it are read in order.
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), QLatin1String("languages"));
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), QLatin1String("language"));
    EXPECT_EQ(xml.attributes().value(QStringLiteral("name")), QLatin1String("JavaScript"));
    EXPECT_EQ(xml.attributes().value(QStringLiteral("extension")), QLatin1String("js"));
    xml.skipCurrentElement();
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.attributes().value(QStringLiteral("name")), QLatin1String("Python"));
    EXPECT_EQ(xml.attributes().value(QStringLiteral("extension")), QLatin1String("py"));
    xml.skipCurrentElement();
    // JavaScript and Python are the languages built in.
    EXPECT_FALSE(xml.readNextStartElement());
    // Reading past the last element lets hasError cover the whole document, including its end.
    xml.readNext();
    EXPECT_FALSE(xml.hasError()) << qPrintable(xml.errorString());
}

TEST(Cli, ScriptLanguagesFailsWhenStandardOutputIsUnwritable)
{
    // /dev/full accepts the open but fails every write.
    QProcess process;
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(QStringLiteral(PRAVIKRUNNER_PATH), {QStringLiteral("--scriptLanguages")});
    ASSERT_TRUE(process.waitForFinished(60000));
    // Failing to write makes the runner exit with 1 and say so on stderr.
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()),
              "pravikrunner: Could not write to standard output\n");
}

// A runner that a suite run started ahead reads its command line before its turn but says
// nothing then: what it has to say comes with its turn, and goes unsaid when the run ends
// without needing it.
TEST(Cli, ARunnerStartedAheadSaysNothingBeforeItsTurn)
{
    // The runner is run twice with the same arguments: once with stdin closed empty, once after
    // the byte "g" is written to it.
    for (const bool turn : {false, true}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The value handed to the runner is this test program's own process id.
        env.insert(QStringLiteral("PRAVIK_START_AHEAD"), QString::number(QCoreApplication::applicationPid()));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(PRAVIKRUNNER_PATH),
                      {QStringLiteral("--testcase"), QStringLiteral(TEST_DATA_DIR), QStringLiteral("--retry"), QStringLiteral("x")});
        ASSERT_TRUE(process.waitForStarted());
        if (turn)
            process.write("g", 1);
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty()) << turn;
        if (turn) {
            EXPECT_EQ(process.exitCode(), exitMinusOne);
            // The invalid "--retry" value "x" is reported only once the runner has had its turn.
            EXPECT_EQ(err, QStringLiteral("pravikrunner: Invalid retry value. Expected non negative integer number.\n"));
        } else {
            // Without the turn, the same bad argument ends in exit 0 with nothing written.
            EXPECT_EQ(process.exitCode(), 0);
            EXPECT_TRUE(err.isEmpty()) << qPrintable(err);
        }
    }
}

} // namespace
