// Whole suites run end to end: the real pravikrunner in test-suite mode, one real
// pravikrunner per test case, the real server (started by --local, or by the test where it
// has to go away mid-run) and fakeaut as the AUT. What is checked is what a user and a CI
// server see: the exit code, the progress lines and the JUnit, JSON and HTML reports.
//
// Nothing here waits on time: a script that must be caught mid-test calls isFrozen, on which
// fakeaut --pidfile writes its pid, and the test acts once that file is there. The server's
// settings (AUTTimeout, ResponseTimeout) live in a scratch settings folder, so the start and
// answer timeouts can be small without touching the user's own settings.

#include "reportfiles.h"

#include "objectmodel/qtprinters.h"
#include "support/processgone.h"
#include "support/runnerprocess.h"
#include "support/testfile.h"
#include "support/waituntil.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <sys/types.h>

namespace Pravik::Testing {
namespace {

// Safety nets only: every run ends on its own long before.
constexpr int kRunLimitMs = 120000;
// Caps each single wait in this file (the pid file, the end of a process, the server's listen
// file, the ffprobe run), so that one stuck event fails its own check. kRunLimitMs bounds a whole
// runner process instead.
constexpr int kEventLimitMs = 60000;

// Passes only while the implicitly started AUT is still running. It is used wherever a test case's
// own outcome must not disturb what the test is watching.
const QString passingScript = QStringLiteral("function main() {\n"
                                             "    test.verify(currentApplicationContext().isRunning, \"AUT runs\");\n"
                                             "}\n");
// Fails through a single comparison. Its message, "one is two", is the text that the JSON, JUnit
// and HTML checks below look for.
const QString failingScript = QStringLiteral("function main() {\n"
                                             "    test.compare(1, 2, \"one is two\");\n"
                                             "}\n");
// Tells the test through fakeaut's pid file that it runs, then waits until its AUT is gone.
// Whether the answer to isFrozen comes before the test strikes is open, so it is not checked.
const QString waitingScript = QStringLiteral("function main() {\n"
                                             "    var app = currentApplicationContext();\n"
                                             "    app.isFrozen(60);\n"
                                             "    for (var i = 0; i < 1200 && app.isRunning; ++i)\n"
                                             "        snooze(0.1);\n"
                                             "    test.log(\"script goes on\");\n"
                                             "}\n");

// Gives each test a fresh temporary folder holding the suite, a scratch settings folder, the pid
// file and the three reports. Every helper resolves its paths inside that folder, so no two tests
// ever share a file.
class SuiteRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // mkpath also creates the settings folder above ver1, which start() hands to every process
        // as its settings folder.
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("settings/ver1"))));
        setAutArguments(QString());
    }

    // Every path is absolute inside m_dir. For example, "r.json" becomes <tempdir>/r.json, which
    // is also where reportOptions tells the runner to write.
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    // fakeaut writes this file when started with --pidfile. awaitAutPid polls for it, and its
    // appearance is the test's only sign that a script has reached isFrozen.
    QString pidFile() const { return path(QStringLiteral("aut.pid")); }

    // An ASSERT inside a void helper returns only from the helper. A failed write therefore lets
    // the calling test go on, but gtest still marks that test as failed.
    void write(const QString &relative, const QString &text) const
    {
        ASSERT_TRUE(writeTestFile(path(relative), text.toUtf8()));
    }
    // Rewrites suite.conf as a whole, so the last call wins for every test case of the suite. For
    // example, "--hang" gives the line "AUT=<FAKEAUT_PATH> --hang". With IMPLICITAUTSTART, each
    // test case starts fakeaut with exactly these arguments.
    void setAutArguments(const QString &arguments) const
    {
        write(QStringLiteral("suite/suite.conf"), QStringLiteral("AUT=%1 %2\nLANGUAGE=JavaScript\nWRAPPERS=Qt\n"
                                                                 "IMPLICITAUTSTART=true\n")
                                                      .arg(QStringLiteral(FAKEAUT_PATH), arguments));
    }
    // Each test case is a folder under suite holding test.js. For example, tst_a becomes
    // suite/tst_a/test.js.
    void testCase(const QString &name, const QString &script) const
    {
        write(QStringLiteral("suite/%1/test.js").arg(name), script);
    }
    // Only a [General] section is written, followed by the given lines as they are, for example
    // "ResponseTimeout=1\n". The file lands in the scratch folder that start() points
    // PRAVIK_USER_SETTINGS_DIR at.
    void serverSettings(const QString &general) const
    {
        write(QStringLiteral("settings/ver1/server.ini"), QStringLiteral("[General]\n") + general);
    }

    // Every suite run started through startSuite writes all three reports to fixed names in m_dir
    // (r.xml, r.json and r.html), which onlyRun, html and readJUnitReport read back.
    QStringList reportOptions() const
    {
        return {"--reportgen", "junit," + path("r.xml"), "--reportgen", "json," + path("r.json"),
                "--reportgen", "html," + path("r.html")};
    }
    // Runners and the server alike get the scratch settings and m_dir as their working folder.
    // That is why relative names such as "suite" in their arguments resolve to this test's files.
    void start(QProcess &process, const QString &program, const QStringList &arguments) const
    {
        QProcessEnvironment env = runnerEnvironment();
        // With this, AUTTimeout and ResponseTimeout written by serverSettings apply to this run
        // alone.
        env.insert(QStringLiteral("PRAVIK_USER_SETTINGS_DIR"), path(QStringLiteral("settings")));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_dir.path());
        process.start(program, arguments);
    }
    void startSuite(QProcess &process, const QStringList &options, const QStringList &serverOptions = {"--local"}) const
    {
        QStringList arguments;
        // --local is matched as an element of the list. A list holding it is never passed on as a
        // whole; only the switch itself is appended after the suite name.
        if (!serverOptions.contains(QStringLiteral("--local")))
            arguments = serverOptions;
        arguments << "--testsuite" << "suite";
        if (serverOptions.contains(QStringLiteral("--local")))
            arguments << "--local";
        start(process, QStringLiteral(PRAVIKRUNNER_PATH), arguments + reportOptions() + options);
    }
    // Starts the suite with its own server and blocks until the runner ends or kRunLimitMs passes.
    // It then returns what finishProcess collected, such as the exit code and stderr.
    ProcessRun runSuite(const QStringList &options) const
    {
        QProcess process;
        startSuite(process, options);
        return finishProcess(process, kRunLimitMs);
    }

    // The pid fakeaut wrote once a script asked it whether it is frozen; 0 when it never did.
    qint64 awaitAutPid() const
    {
        // A file still missing after kEventLimitMs means the script never reached isFrozen.
        // Returning 0 lets the caller's ASSERT_NE report exactly that case.
        if (!waitUntil([this] { return QFileInfo::exists(pidFile()); }, kEventLimitMs))
            return 0;
        QFile file(pidFile());
        // The whole file is parsed as one number. A file that cannot be opened, or that does not
        // parse, yields 0 as well.
        return file.open(QIODevice::ReadOnly) ? file.readAll().toLongLong() : 0;
    }

    // Reads r.json afresh on each call and expects exactly one run of the named test case. With no
    // run, value(0) gives an empty object, so the later checks fail instead of crashing.
    QJsonObject onlyRun(const QString &name) const
    {
        const QList<QJsonObject> runs = jsonTestCaseRuns(readJsonReport(path(QStringLiteral("r.json"))), name);
        EXPECT_EQ(runs.size(), 1) << name.toStdString();
        return runs.value(0);
    }
    // Gives an empty string when r.html cannot be opened, so a missing page shows up as failed
    // contains checks.
    QString html() const
    {
        QFile file(path(QStringLiteral("r.html")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // QTemporaryDir removes the folder and all its contents when the fixture is destroyed after
    // each test.
    QTemporaryDir m_dir;
};

// Turns result lines into one newline-separated string, so gtest failure messages show every
// entry.
std::string joined(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

// One row of the exit-code test: the extra runner options, and the exit code they must give for a
// suite with one passing and one failing test case. name becomes the gtest parameter name, so it
// has to be a unique identifier.
struct ExitRuleCase
{
    const char *name;
    QStringList options;
    int exitCode;
};

class SuiteRunExitRule : public SuiteRun, public ::testing::WithParamInterface<ExitRuleCase>
{
};

// tst_a asks isFrozen, which makes fakeaut write its pid, so the end of that AUT can be checked
// last. tst_b fails, so the exit code depends only on --exitCodeOnFail.
TEST_P(SuiteRunExitRule, PassAndFailInOneSuiteReachEveryReport)
{
    setAutArguments(QStringLiteral("--pidfile ") + pidFile());
    // The verify passes only when isFrozen gives a false value. The same call is what makes
    // fakeaut write the pid file.
    testCase(QStringLiteral("tst_a"), QStringLiteral("function main() {\n"
                                                     "    var app = currentApplicationContext();\n"
                                                     "    test.verify(!app.isFrozen(60), \"AUT answers\");\n"
                                                     "}\n"));
    testCase(QStringLiteral("tst_b"), failingScript);
    const ProcessRun run = runSuite(GetParam().options);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err.toStdString();
    // The progress lines must come in order: "[1/2] tst_a PASS <seconds> s" up to the end of its
    // line, at most one other line in between (the dot does not cross newlines), then "[2/2] tst_b
    // FAIL ". For example, "[1/2] tst_a PASS 0.8 s\n[2/2] tst_b FAIL 0.5 s" matches.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\[1/2\\] tst_a PASS [0-9.]+ s[^\\n]*\\n(.*\\n)?\\[2/2\\] tst_b FAIL "))
                    .match(run.err)
                    .hasMatch())
        << run.err.toStdString();

    EXPECT_EQ(resultLines(onlyRun(QStringLiteral("tst_a"))), QStringList{"pass|Verification: AUT answers|True expression"});
    const QJsonObject failed = onlyRun(QStringLiteral("tst_b"));
    EXPECT_EQ(failed.value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
    // The ASSERT stops the test before at(0) whenever the count is not one, so at(0) is never
    // called on an empty list.
    ASSERT_EQ(resultLines(failed).size(), 1);
    // Only the first two fields are fixed. The comparison's detail after the second "|" is not
    // checked.
    EXPECT_TRUE(resultLines(failed).at(0).startsWith(QLatin1String("fail|Comparison: one is two|")))
        << joined(resultLines(failed));

    const JUnitReport junit = readJUnitReport(path(QStringLiteral("r.xml")));
    // An unreadable report fails here first, not as a row of zero counts further down.
    ASSERT_EQ(junit.error, QString());
    EXPECT_EQ(junit.order, (QStringList{"tst_a", "tst_b"}));
    EXPECT_EQ(junit.tests, 2);
    EXPECT_EQ(junit.failures, 1);
    EXPECT_EQ(junit.errors, 0);
    // The pass of tst_a shows as an empty outcome. tst_b has "failure", with the comparison's
    // message as the JUnit message.
    EXPECT_EQ(junit.cases.value(QStringLiteral("tst_a")).outcome, QString());
    EXPECT_EQ(junit.cases.value(QStringLiteral("tst_b")).outcome, QStringLiteral("failure"));
    EXPECT_EQ(junit.cases.value(QStringLiteral("tst_b")).message, QStringLiteral("Comparison: one is two"));

    const QString page = html();
    // Only the first 2000 characters of the page are printed on failure, which keeps the gtest
    // output short.
    EXPECT_TRUE(page.contains(QLatin1String("tst_a")) && page.contains(QLatin1String("tst_b"))
                && page.contains(QLatin1String("one is two")))
        << page.left(2000).toStdString();

    // The AUT of the passed test case was ended with it, not left behind.
    const qint64 pid = awaitAutPid();
    // The pid was written during tst_a. Polling processGone for up to kEventLimitMs, rather than
    // checking once, allows for the AUT ending slightly after the runner did.
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(waitUntil([pid] { return processGone(pid); }, kEventLimitMs)) << "fakeaut " << pid << " still runs";
}

// Both rows run the same suite. With --exitCodeOnFail 3 the failure of tst_b gives 3; without it
// the runner exits 0 despite the failure. The lambda turns each row's name into its test name, for
// example E2E/SuiteRunExitRule.PassAndFailInOneSuiteReachEveryReport/WithExitCodeOnFail.
INSTANTIATE_TEST_SUITE_P(E2E, SuiteRunExitRule,
                         ::testing::Values(ExitRuleCase{"WithExitCodeOnFail", {"--exitCodeOnFail", "3"}, 3},
                                           ExitRuleCase{"WithoutExitCodeOnFail", {}, 0}),
                         [](const ::testing::TestParamInfo<ExitRuleCase> &row) { return std::string(row.param.name); });

// The runner is given no --local and a port with no listener behind it. It must name the missing
// server once for the whole suite, yet still give each test case an ERROR progress line with a
// first error.
TEST_F(SuiteRun, NoServerAtTheStartIsSaidOnceWithWhatToDoAndEachProgressLineSaysWhy)
{
    testCase(QStringLiteral("tst_a"), passingScript);
    testCase(QStringLiteral("tst_b"), passingScript);
    // A port that was free a moment ago: nothing answers there.
    quint16 freePort = 0;
    {
        // Port 0 lets the system choose the port. The probe is destroyed at the end of the block,
        // which closes the listener before the runner tries that port.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        freePort = probe.serverPort();
    }
    const QString port = QString::number(freePort);
    // Neither run uses reportOptions. The first asks for the null report generator and the second
    // for exit code 3, so the message is checked under both exit rules.
    for (const QStringList &options : {QStringList{"--reportgen", "null"}, QStringList{"--exitCodeOnFail", "3"}}) {
        QProcess suite;
        // start() is called directly rather than startSuite, so the options here are exactly what
        // the runner receives.
        start(suite, QStringLiteral(PRAVIKRUNNER_PATH), QStringList{"--host", "127.0.0.1", "--port", port, "--testsuite", "suite"} + options);
        const ProcessRun run = finishProcess(suite, kRunLimitMs);
        // The exit code is the run's as ever: 0 unless --exitCodeOnFail.
        EXPECT_EQ(run.exitCode, options.contains(QStringLiteral("--exitCodeOnFail")) ? 3 : 0) << run.err.toStdString();
        // The text up to its ", " is counted over all of stderr. It must appear exactly once per
        // run, although both test cases failed to connect.
        const QString said = QStringLiteral("pravikrunner: no server could be reached at 127.0.0.1:%1, ").arg(port);
        EXPECT_EQ(run.err.count(said), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String("Run the suite with --local to start a server of its own, or start "
                                                   "pravikserver")))
            << run.err.toStdString();
        // No server turned the runner away: where its token was looked for is beside the point.
        EXPECT_FALSE(run.err.contains(QLatin1String("no token for the server"))) << run.err.toStdString();
        // Each test case still needs an ERROR line with its time, then "; first error: " and at
        // least one non-space character. For example, "[1/2] tst_a ERROR 0.0 s; first error: X"
        // matches.
        for (const char *testCaseName : {"tst_a", "tst_b"}) {
            EXPECT_TRUE(QRegularExpression(QStringLiteral("\\] %1 ERROR [0-9.]+ s[^\\n]*; first error: \\S").arg(QLatin1String(testCaseName)))
                            .match(run.err)
                            .hasMatch())
                << run.err.toStdString();
        }
    }
}

// --crash-on-term makes fakeaut crash as it is being ended. The test case has passed by then, so
// the run exits 0 even with --exitCodeOnFail 3, and the crash shows up as a single warning.
TEST_F(SuiteRun, AnAutThatCrashesWhileBeingEndedAfterItsTestFinishedIsAWarningOfItsOwn)
{
    setAutArguments(QStringLiteral("--crash-on-term"));
    testCase(QStringLiteral("tst_a"), passingScript);
    const ProcessRun run = runSuite({"--exitCodeOnFail", "3"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("[1/1] tst_a PASS"))) << run.err.toStdString();
    const QStringList lines = resultLines(onlyRun(QStringLiteral("tst_a")));
    // No result line may contain "aborted": a crash while ending must not read as the test being
    // aborted.
    EXPECT_EQ(lines.filter(QStringLiteral("aborted")), QStringList()) << joined(lines);
    const QStringList warnings = lines.filter(QStringLiteral("warning|AUT crashed while being ended|"));
    ASSERT_EQ(warnings.size(), 1) << joined(lines);
    // The whole warning is anchored. Its detail names the test, an AUT command containing fakeaut,
    // a pid and a start time. On its own line follows exactly "fakeaut: crashed while ending".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^warning\\|AUT crashed while being ended\\|Test 'tst_a' finished; then "
                                                  "AUT '[^']*fakeaut[^']*' \\(pid \\d+, started [^)]+\\) crashed while it "
                                                  "was being ended\\nfakeaut: crashed while ending$"))
                    .match(warnings.first())
                    .hasMatch())
        << warnings.first().toStdString();
}

// tst_a's script waits in its loop until its AUT is gone. The test kills fakeaut as soon as the
// pid file appears, then checks that only tst_a ends in ERROR and that tst_b still passes.
TEST_F(SuiteRun, AnAutKilledMidTestFailsThatTestCaseAndTheNextOneRuns)
{
    setAutArguments(QStringLiteral("--pidfile ") + pidFile());
    testCase(QStringLiteral("tst_a"), waitingScript);
    testCase(QStringLiteral("tst_b"), passingScript);
    QProcess suite;
    // startSuite is used rather than runSuite because the runner has to keep going while the test
    // waits for the pid and kills the AUT.
    startSuite(suite, {"--exitCodeOnFail", "3"});
    const qint64 pid = awaitAutPid();
    ASSERT_NE(pid, 0) << "the script never reached its AUT";
    // SIGKILL rather than a crash signal: the same "terminated by signal" path, and no core file.
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    // The test waits for the runner to end only after the kill, so the kill happens during tst_a.
    const ProcessRun run = finishProcess(suite, kRunLimitMs);
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("[1/2] tst_a ERROR"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("[2/2] tst_b PASS"))) << run.err.toStdString();

    const QJsonObject crashed = onlyRun(QStringLiteral("tst_a"));
    EXPECT_EQ(crashed.value(QStringLiteral("status")).toString(), QStringLiteral("error"));
    const QStringList lines = resultLines(crashed);
    // Exactly two lines: the fatal crash entry, then the script's own log, written after its loop
    // saw isRunning turn false.
    ASSERT_EQ(lines.size(), 2) << joined(lines);
    // %1 is replaced with the killed pid, so the entry must name this very process. The signal
    // number and name must follow on a later line of the detail.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^fatal\\|AUT Crashed\\|Test 'tst_a' aborted because AUT '[^']*fakeaut' "
                                                  "\\(pid %1, started [^)]+\\) crashed\\n.*signal 9 \\(SIGKILL\\)")
                                       .arg(pid))
                    .match(lines.at(0))
                    .hasMatch())
        << lines.at(0).toStdString();
    // The script goes on without its AUT.
    EXPECT_EQ(lines.at(1), QStringLiteral("log|script goes on|"));
    EXPECT_EQ(onlyRun(QStringLiteral("tst_b")).value(QStringLiteral("status")).toString(), QStringLiteral("passed"));

    const JUnitReport junit = readJUnitReport(path(QStringLiteral("r.xml")));
    ASSERT_EQ(junit.error, QString());
    // The crash makes tst_a a JUnit error rather than a failure. The fatal entry's title becomes
    // the message and its type becomes the error type.
    EXPECT_EQ(junit.errors, 1);
    EXPECT_EQ(junit.cases.value(QStringLiteral("tst_a")).outcome, QStringLiteral("error"));
    EXPECT_EQ(junit.cases.value(QStringLiteral("tst_a")).message, QStringLiteral("AUT Crashed"));
    EXPECT_EQ(junit.cases.value(QStringLiteral("tst_a")).type, QStringLiteral("fatal"));
    EXPECT_TRUE(html().contains(QLatin1String("AUT Crashed")));
}

// One way the AUT can fail while starting. It holds the fakeaut switch, the server.ini lines that
// bound the server's wait for it, and the title plus part of the detail that the fatal result has
// to carry.
struct StartFailureCase
{
    const char *name;
    QString autSwitch;
    QString serverSettings;
    QString title;
    QString detailPart;
};

class SuiteRunStartFailure : public SuiteRun, public ::testing::WithParamInterface<StartFailureCase>
{
};

// Both test cases hit the same start failure. Each must end with its fatal entry followed by the
// end-of-test entry, and the suite must go on to tst_b instead of stopping after tst_a.
TEST_P(SuiteRunStartFailure, EndsEachTestCaseWithTheFatalResultAndTheSuiteGoesOn)
{
    const StartFailureCase &c = GetParam();
    setAutArguments(c.autSwitch);
    serverSettings(c.serverSettings);
    testCase(QStringLiteral("tst_a"), passingScript);
    testCase(QStringLiteral("tst_b"), passingScript);
    const ProcessRun run = runSuite({"--exitCodeOnFail", "3"});
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    // Reaching the [2/2] ERROR line shows that the suite went on after tst_a failed to start.
    EXPECT_TRUE(run.err.contains(QLatin1String("[2/2] tst_b ERROR"))) << run.err.toStdString();

    const JUnitReport junit = readJUnitReport(path(QStringLiteral("r.xml")));
    ASSERT_EQ(junit.error, QString());
    EXPECT_EQ(junit.errors, 2);
    for (const QString &name : {QStringLiteral("tst_a"), QStringLiteral("tst_b")}) {
        const QStringList lines = resultLines(onlyRun(name));
        // Each test case has exactly two lines: the fatal result, then the endoftest entry. The
        // passing verify in passingScript never produces a line.
        ASSERT_EQ(lines.size(), 2) << joined(lines);
        // The title must fill the whole second field, for example "fatal|Starting
        // application|...". detailPart may appear anywhere in the line.
        EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("fatal|") + c.title + QLatin1Char('|'))) << joined(lines);
        EXPECT_TRUE(lines.at(0).contains(c.detailPart)) << joined(lines);
        EXPECT_EQ(lines.at(1), QStringLiteral("endoftest|End of test|Giving up after error"));
        EXPECT_EQ(junit.cases.value(name).message, c.title);
    }
}

// Each row pairs a fakeaut switch with the one server setting that ends the wait for it, set to 1.
// The second row expects that value in the detail as "after 1s".
INSTANTIATE_TEST_SUITE_P(
    E2E, SuiteRunStartFailure,
    ::testing::Values(StartFailureCase{"AutStopsAnswering", "--hang", "ResponseTimeout=1\n",
                                       "AUT stopped responding", "did not respond to network communication"},
                      StartFailureCase{"AutNeverRegisters", "--no-register", "AUTTimeout=1\n",
                                       "Starting application", "Starting application timed out after 1s"}),
    [](const ::testing::TestParamInfo<StartFailureCase> &row) { return std::string(row.param.name); });

// The test starts the server itself, so that it can kill the server while tst_a's script is in its
// wait loop. The runner reaches it through --host and --port rather than --local.
TEST_F(SuiteRun, AServerThatGoesAwayMidRunEndsTheTestCaseWithConnectionClosed)
{
    QProcess server;
    const QString listenFile = path(QStringLiteral("listen.txt"));
    // --port 0 lets the server choose its own port, which it then writes to the listen file.
    start(server, QStringLiteral(PRAVIKSERVER_PATH),
          {"--port", "0", "--listenfile", listenFile, "--quiet"});
    // A file that exists but is still empty would yield no port, so the wait is for a size above
    // zero.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(listenFile).size() > 0; }, kEventLimitMs));
    QFile listen(listenFile);
    ASSERT_TRUE(listen.open(QIODevice::ReadOnly));
    // The first line names the address; the runner finds the token by itself.
    const QString port = QString::fromLatin1(listen.readLine()).trimmed().section(QLatin1Char(':'), -1);

    setAutArguments(QStringLiteral("--pidfile ") + pidFile());
    testCase(QStringLiteral("tst_a"), waitingScript);
    testCase(QStringLiteral("tst_b"), passingScript);
    QProcess suite;
    // These server options contain no --local, so startSuite puts --host and --port before
    // --testsuite.
    startSuite(suite, {"--exitCodeOnFail", "3"}, {"--host", "127.0.0.1", "--port", port});
    const qint64 pid = awaitAutPid();
    // The ASSERT below returns from the test on failure, so the server is ended first on that path
    // too.
    if (pid == 0)
        server.kill();
    ASSERT_NE(pid, 0) << "the script never reached its AUT";
    server.kill();
    // The server is known to be dead before the test waits on the runner, so its connection has
    // closed while tst_a was still running.
    server.waitForFinished();
    const ProcessRun run = finishProcess(suite, kRunLimitMs);
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("[1/2] tst_a ERROR"))) << run.err.toStdString();

    // Nothing follows the fatal entry: the script does not go on without a server.
    EXPECT_EQ(resultLines(onlyRun(QStringLiteral("tst_a"))),
              QStringList{"fatal|Connection closed|Connection to server was closed"});
    // tst_b starts after the server is gone, so its first entry must be a failed connection. Only
    // that first line is checked.
    const QStringList next = resultLines(onlyRun(QStringLiteral("tst_b")));
    ASSERT_FALSE(next.isEmpty());
    EXPECT_TRUE(next.at(0).startsWith(QLatin1String("fatal|Connecting to Pravik server|"))) << joined(next);

    const JUnitReport junit = readJUnitReport(path(QStringLiteral("r.xml")));
    ASSERT_EQ(junit.error, QString());
    // Both test cases count as JUnit errors: tst_a with "Connection closed", tst_b with its
    // connection failure.
    EXPECT_EQ(junit.errors, 2);
    EXPECT_EQ(junit.cases.value(QStringLiteral("tst_a")).message, QStringLiteral("Connection closed"));
    // Even though the server went away, the AUT of tst_a, whose pid was read above, must still
    // end.
    EXPECT_TRUE(waitUntil([pid] { return processGone(pid); }, kEventLimitMs)) << "fakeaut " << pid << " still runs";
}

// An AUT whose hook cannot stream still yields a video: the runner fetches its screenshots and
// encodes them itself. The script gives the recording two seconds; its first picture is asked
// for before the script goes on.
TEST_F(SuiteRun, AnAutThatCannotStreamIsRecordedFromItsScreenshots)
{
    setAutArguments(QStringLiteral("--raw-screenshots"));
    testCase(QStringLiteral("tst_video"), QStringLiteral("function main() {\n"
                                                         "    snooze(2);\n"
                                                         "    test.verify(currentApplicationContext().isRunning, \"AUT runs\");\n"
                                                         "}\n"));
    // --video-retain always is given because the test case passes and a video is still expected.
    // --resultdir keeps the video inside m_dir.
    const ProcessRun run = runSuite({"--enable-video-capture", "--video-retain", "always", "--resultdir",
                                     path(QStringLiteral("results")), "--exitCodeOnFail", "3"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QJsonObject> runs = jsonTestCaseRuns(readJsonReport(path(QStringLiteral("r.json"))),
                                                     QStringLiteral("tst_video"));
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(resultLines(runs.at(0)), QStringList{QStringLiteral("pass|Verification: AUT runs|True expression")});
    const QList<QJsonObject> videos = attachments(runs.at(0));
    // Exactly one attachment is expected. Its "file" value is the path that ffprobe reads below.
    ASSERT_EQ(videos.size(), 1) << run.err.toStdString();
    QProcess probe;
    // ffprobe decodes the first video stream and prints its codec, size and counted frames as
    // key=value lines with no wrappers. The checks below match those lines as text.
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                            "stream=codec_name,width,height,nb_read_frames", "-of", "default=nw=1",
                                            videos.at(0).value(QStringLiteral("file")).toString()});
    const ProcessRun probed = finishProcess(probe, kEventLimitMs);
    EXPECT_TRUE(probed.out.contains(QLatin1String("codec_name=h264"))) << probed.out.toStdString() << probed.err.toStdString();
    // width and height come out on consecutive lines in the order they were asked for, so the
    // frame size is matched as one string: 64 by 48.
    EXPECT_TRUE(probed.out.contains(QLatin1String("width=64\nheight=48"))) << probed.out.toStdString();
    // Any frame count above zero passes; the test does not pin how many frames the recording
    // holds.
    EXPECT_FALSE(probed.out.contains(QLatin1String("nb_read_frames=0"))) << probed.out.toStdString();
}

// With --retry 1, a test case that fails once and then passes is FLAKY. The run exits 0 despite
// --exitCodeOnFail 3, and the JSON report keeps both attempts.
TEST_F(SuiteRun, ATestCaseThatPassesOnItsRetryIsFlaky)
{
    // The first attempt finds no pid file and has fakeaut write one; the second finds it.
    const QString marker = path(QStringLiteral("suite/tst_flaky/attempt.pid"));
    setAutArguments(QStringLiteral("--pidfile ") + marker);
    // source() throws while the marker is missing, which sets again to false. Only then is
    // isFrozen asked, so fakeaut writes the marker during the first attempt and not the second.
    testCase(QStringLiteral("tst_flaky"), QStringLiteral("function main() {\n"
                                                         "    var again = true;\n"
                                                         "    try { source(\"%1\"); } catch (e) { again = false; }\n"
                                                         "    if (!again)\n"
                                                         "        currentApplicationContext().isFrozen(60);\n"
                                                         "    test.verify(again, \"second attempt\");\n"
                                                         "}\n")
                                              .arg(marker));
    const ProcessRun run = runSuite({"--retry", "1", "--exitCodeOnFail", "3"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The first attempt's line announces the retry and carries the failed verify's message. At
    // most one line later, the same [1/1] test case is marked FLAKY.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\[1/1\\] tst_flaky FAIL [0-9.]+ s, retry 1 of 1 follows; first error: [^\\n]*second attempt[^\\n]*\\n"
                                                  "(.*\\n)?\\[1/1\\] tst_flaky FLAKY "))
                    .match(run.err)
                    .hasMatch())
        << run.err.toStdString();

    const QList<QJsonObject> runs = jsonTestCaseRuns(readJsonReport(path(QStringLiteral("r.json"))),
                                                     QStringLiteral("tst_flaky"));
    // Two JSON runs: attempt 0 failed and attempt 1 passed. Only the last run carries the flaky
    // outcome and lists both attempts.
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs.at(0).value(QStringLiteral("attempt")).toInt(), 0);
    EXPECT_EQ(runs.at(0).value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
    EXPECT_EQ(runs.at(1).value(QStringLiteral("attempt")).toInt(), 1);
    EXPECT_EQ(runs.at(1).value(QStringLiteral("status")).toString(), QStringLiteral("passed"));
    EXPECT_EQ(runs.at(1).value(QStringLiteral("outcome")).toString(), QStringLiteral("flaky"));
    EXPECT_EQ(runs.at(1).value(QStringLiteral("attempts")).toArray().size(), 2);
    // The page counts the test case once, as JUnit does, not each of its runs.
    EXPECT_TRUE(html().contains(QLatin1String("1: 0 passed, 0 failed, 0 with errors, 0 skipped, 1 flaky"))) << html().toStdString();

    const JUnitReport junit = readJUnitReport(path(QStringLiteral("r.xml")));
    ASSERT_EQ(junit.error, QString());
    // JUnit lists the test case once, with no failure outcome. Its system-out still holds the
    // verify message "second attempt".
    EXPECT_EQ(junit.order, QStringList{"tst_flaky"});
    EXPECT_EQ(junit.cases.value(QStringLiteral("tst_flaky")).outcome, QString());
    EXPECT_TRUE(junit.cases.value(QStringLiteral("tst_flaky")).systemOut.contains(QLatin1String("second attempt")));
}

// --timeout 4 stops the endless snooze loop of tst_hung. The suite then goes on, tst_next passes,
// and the run exits 3.
TEST_F(SuiteRun, TimeoutStopsAHungTestCaseAndItsAut)
{
    setAutArguments(QStringLiteral("--pidfile ") + pidFile());
    testCase(QStringLiteral("tst_hung"), QStringLiteral("function main() {\n"
                                                        "    test.log(\"before\");\n"
                                                        "    currentApplicationContext().isFrozen(60);\n"
                                                        "    for (;;)\n"
                                                        "        snooze(1);\n"
                                                        "}\n"));
    testCase(QStringLiteral("tst_next"), passingScript);
    const ProcessRun run = runSuite({"--timeout", "4", "--exitCodeOnFail", "3"});
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("[1/2] tst_hung TIMEOUT"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("[2/2] tst_next PASS"))) << run.err.toStdString();

    const QStringList lines = resultLines(onlyRun(QStringLiteral("tst_hung")));
    // The timeout's own fatal entry must be present whether or not the script ever reached
    // isFrozen.
    EXPECT_TRUE(lines.contains(QStringLiteral("fatal|Test case timed out after 4 s|Its pravikrunner process was stopped.")))
        << joined(lines);
    const JUnitReport junit = readJUnitReport(path(QStringLiteral("r.xml")));
    // A timed-out test case is a JUnit error.
    EXPECT_EQ(junit.cases.value(QStringLiteral("tst_hung")).outcome, QStringLiteral("error"));

    // On a slow machine the timeout may come before the script asked; then there is no pid.
    if (QFileInfo::exists(pidFile())) {
        // What the test case collected before it was stopped is kept.
        EXPECT_TRUE(lines.contains(QStringLiteral("log|before|"))) << joined(lines);
        EXPECT_TRUE(lines.contains(QStringLiteral(
            "fatal|Test run interrupted|pravikrunner was asked to stop (SIGTERM, SIGINT or SIGHUP).")))
            << joined(lines);
        // The pid file exists here, so awaitAutPid returns at once, and the AUT of the stopped
        // test case must end as well.
        const qint64 pid = awaitAutPid();
        EXPECT_TRUE(waitUntil([pid] { return processGone(pid); }, kEventLimitMs)) << "fakeaut " << pid << " still runs";
    }
}

// --random 9 fixes the shuffle's seed. The first stderr line must name that seed, and the JUnit
// order must follow the progress lines.
TEST_F(SuiteRun, RandomOrderPrintsItsSeedAndRunsEveryTestCase)
{
    for (const char *name : {"tst_a", "tst_b", "tst_c"})
        testCase(QString::fromLatin1(name), passingScript);
    const ProcessRun run = runSuite({"--random", "9"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith(QLatin1String("Random seed: 9 (--random 9 repeats this order)\n")))
        << run.err.toStdString();

    // The reports follow the order the run took.
    QStringList ranOrder;
    // Captures the name from each "[n/3] tst_x PASS" line. \d and \w match one character each,
    // which fits [1/3] to [3/3] and tst_a to tst_c.
    const QRegularExpression line(QStringLiteral("\\[\\d/3\\] (tst_\\w) PASS"));
    for (auto it = line.globalMatch(run.err); it.hasNext();)
        ranOrder.append(it.next().captured(1));
    // Three captures show that every test case ran and passed exactly once.
    EXPECT_EQ(ranOrder.size(), 3) << run.err.toStdString();
    // JUnit order must equal the order the run took. Which order seed 9 produces is not fixed by
    // the test.
    EXPECT_EQ(readJUnitReport(path(QStringLiteral("r.xml"))).order, ranOrder);
}

// The test cases of a suite share a runner process (a worker), never a script engine: what
// one leaves in its globals is gone for the next, and each writes its own report.
TEST_F(SuiteRun, TestCasesThatShareAWorkerShareNoScriptState)
{
    // tst_a leaves a global variable and a property on Object.prototype behind. Either one would
    // be visible in tst_b if the two shared a script engine.
    testCase(QStringLiteral("tst_a"), QStringLiteral("var leftBehind = \"tst_a\";\n"
                                                     "Object.prototype.inherited = 1;\n"
                                                     "function main() {\n"
                                                     "    test.log(\"a ran\");\n"
                                                     "}\n"));
    testCase(QStringLiteral("tst_b"), QStringLiteral("function main() {\n"
                                                     "    test.verify(typeof leftBehind === \"undefined\", \"no globals\");\n"
                                                     "    test.verify(({}).inherited === undefined, \"no prototypes\");\n"
                                                     "}\n"));
    const ProcessRun run = runSuite({"--exitCodeOnFail", "3"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(resultLines(onlyRun(QStringLiteral("tst_a"))).contains(QStringLiteral("log|a ran|")));
    const QStringList lines = resultLines(onlyRun(QStringLiteral("tst_b")));
    // Two pass lines mean both checks in tst_b held. Having no "a ran" line shows that tst_a's log
    // did not end up among tst_b's results.
    EXPECT_EQ(lines.filter(QStringLiteral("pass|")).size(), 2) << joined(lines);
    EXPECT_TRUE(lines.filter(QStringLiteral("a ran")).isEmpty()) << joined(lines);
}

} // namespace
} // namespace Pravik::Testing
