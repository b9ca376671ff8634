// pravikrunner --testcase running JavaScript test cases without an AUT against a real relay
// server in this process: the report, the exit code rule and what goes to standard error.

#include "platform/runnermessageserver.h"
#include "testlib/testresult.h"

#include "../support/runnerprocess.h"
#include "../support/scopedenvironment.h"

#include "relayserverfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <utility>

namespace Pravik::Testing {
namespace {

// What one runner invocation left behind. exitCode keeps -1000 when the runner had to be killed
// after the 60-second limit. It becomes -2000 when the runner did not exit normally. Neither value
// can be taken for a real exit code from 0 to 255. entries stays empty when no report file was
// written or the report held no test case.
struct RunnerRun
{
    int exitCode = -1000;
    QString err;
    std::vector<ResultEntry> entries;
};

// One row of the parameterised test: the script to write as test.js, the extra runner options, the
// expected exit code and the expected report entries in order. name becomes the gtest name suffix
// through the lambda given to INSTANTIATE_TEST_SUITE_P, so it must be unique and a valid
// identifier.
struct ScriptCase
{
    const char *name;
    QString script;       // test.js of the test case; no file when empty
    QStringList options;  // after the test case directory
    int exitCode;
    // Per entry: its type, its message and the line it points at.
    std::vector<std::tuple<ResultType, QString, int>> entries;
};

// Relies on m_dir and m_server from RelayServerFixture. Test cases go under m_dir/suite/<case> and
// the report goes to m_dir/report.json. The runner connects to the fixture's relay server unless
// run() is given another port.
class TestCaseMode : public RelayServerFixture, public ::testing::WithParamInterface<ScriptCase>
{
protected:
    // Creates m_dir/suite/<caseName> with mkpath, so repeated calls for one case add files to the
    // same directory, and answers that directory. The checks are EXPECTs rather than ASSERTs
    // because an ASSERT cannot return from a function that answers a value.
    QString writeScript(const QString &caseName, const QString &fileName, const QString &text)
    {
        const QString directory = m_dir.filePath(QStringLiteral("suite/") + caseName);
        EXPECT_TRUE(QDir().mkpath(directory));
        QFile file(QDir(directory).filePath(fileName));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return directory;
    }

    // Starts the runner in --testcase mode with a JSON report and waits up to 60 seconds for it. A
    // port of 0 selects the fixture server's port, and any other value replaces it. Only the first
    // test case of the report is kept.
    RunnerRun run(const QString &caseDirectory, const QStringList &options, quint16 port = 0)
    {
        const QString report = m_dir.filePath(QStringLiteral("report.json"));
        // Removes the report of an earlier run in the same test. A run that writes no report then
        // leaves entries empty instead of reading stale results.
        QFile::remove(report);
        QProcess process;
        process.setProcessEnvironment(runnerEnvironment());
        process.setWorkingDirectory(m_dir.path());
        // --reportgen takes the format and the output file joined by a comma, e.g.
        // "json,<m_dir>/report.json". The caller's options are appended after all the fixed
        // arguments.
        process.start(QStringLiteral(PRAVIKRUNNER_PATH),
                      QStringList{"--host", "127.0.0.1", "--port", QString::number(port ? port : m_server->port()),
                                  "--testcase", caseDirectory, "--reportgen", "json," + report}
                          + options);
        RunnerRun result;
        // On timeout the process is killed and reaped. The result goes back with exitCode -1000
        // and nothing else filled in.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        // A crash records -2000 instead of whatever exitCode() reports, so a row that expects 0
        // cannot pass on a crashed runner.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2000;
        result.err = QString::fromUtf8(process.readAllStandardError());
        // The report is read by merging it into an empty TestResult. A file that fails to parse
        // fails the test with the parser's message. A missing file only leaves entries empty.
        if (QFile::exists(report)) {
            TestResult merged;
            QString error;
            EXPECT_TRUE(merged.mergeJsonReportFile(report, &error)) << qPrintable(error);
            if (!merged.record().testCases.empty())
                result.entries = merged.record().testCases.front().entries;
        }
        return result;
    }
};

// Each row writes its script as suite/tst_case/test.js and expects nothing on standard error. The
// entries are then compared one by one: the type exactly, and the message only by prefix, so
// trailing detail such as the text after "ReferenceError" need not be spelled out. The location
// must be test.js at the row's line.
TEST_P(TestCaseMode, WritesTheReportAndExitsByTheRule)
{
    const ScriptCase &c = GetParam();
    const QString directory = writeScript(QStringLiteral("tst_case"), QStringLiteral("test.js"), c.script);
    const RunnerRun result = run(directory, c.options);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.err, QString());
    // An ASSERT, so the loop below never indexes past the end of the shorter vector.
    ASSERT_EQ(result.entries.size(), c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i) {
        EXPECT_EQ(result.entries[i].type, std::get<0>(c.entries[i])) << i;
        EXPECT_TRUE(result.entries[i].message.startsWith(std::get<1>(c.entries[i])))
            << i << ": " << qPrintable(result.entries[i].message);
        EXPECT_EQ(result.entries[i].location(),
                  LineInfo(QDir(directory).filePath(QStringLiteral("test.js")), std::get<2>(c.entries[i])))
            << i;
    }
}

// The verify call is on the script's second line and the compare call on its third, which is where
// the rows expect the two Pass entries (2 and 3).
const QString passingScript = QStringLiteral("function main() {\n"
                                             "    test.verify(1 + 1 == 2, \"adds\");\n"
                                             "    test.compare(\"a\", \"a\");\n"
                                             "}\n");
// The compare sits on the script's second line, so the Fail entry is expected at 2 with the given
// message after "Comparison: ".
const QString failingScript = QStringLiteral("function main() {\n"
                                             "    test.compare(3, 4, \"three is four\");\n"
                                             "}\n");
// Logs on its second line, then calls an undefined function on its third. The row therefore
// expects a Log entry at 2 and then an Error entry at 3 whose message starts with ReferenceError.
const QString throwingScript = QStringLiteral("function main() {\n"
                                              "    test.log(\"before\");\n"
                                              "    missing();\n"
                                              "}\n");

// The rows pair each script with and without --exitCodeOnFail. A passing script exits 0 either
// way. A failing one exits 0 unless --exitCodeOnFail supplies the code (3). A thrown error also
// counts as a failure and exits with the given 5.
INSTANTIATE_TEST_SUITE_P(
    Runner, TestCaseMode,
    ::testing::Values(
        ScriptCase{"Passing", passingScript, {}, 0,
                   {{ResultType::Pass, "Verification: adds", 2}, {ResultType::Pass, "Comparison", 3}}},
        ScriptCase{"PassingWithExitCodeOnFail", passingScript, {"--exitCodeOnFail", "3"}, 0,
                   {{ResultType::Pass, "Verification: adds", 2}, {ResultType::Pass, "Comparison", 3}}},
        ScriptCase{"FailingWithoutExitCodeOnFail", failingScript, {}, 0,
                   {{ResultType::Fail, "Comparison: three is four", 2}}},
        ScriptCase{"FailingWithExitCodeOnFail", failingScript, {"--exitCodeOnFail", "3"}, 3,
                   {{ResultType::Fail, "Comparison: three is four", 2}}},
        ScriptCase{"ThrowingGivesAnErrorAtItsLine", throwingScript, {"--exitCodeOnFail", "5"}, 5,
                   {{ResultType::Log, "before", 2}, {ResultType::Error, "ReferenceError", 3}}}),
    [](const ::testing::TestParamInfo<ScriptCase> &row) { return std::string(row.param.name); });

// A test.txt next to test.js makes two candidates. The runner names both on standard error, picks
// test.js and still runs it, which gives the two Pass entries. Both orders of the list are
// accepted.
TEST_F(TestCaseMode, MultipleScriptsNameTheOneUsedAndGoOn)
{
    const QString directory = writeScript(QStringLiteral("tst_multi"), QStringLiteral("test.js"), passingScript);
    // Writes into the same tst_multi directory through writeScript's mkpath. The empty text gives
    // an empty test.txt.
    writeScript(QStringLiteral("tst_multi"), QStringLiteral("test.txt"), QString());
    const RunnerRun result = run(directory, {});
    EXPECT_EQ(result.exitCode, 0);
    const QString prefix =
        QStringLiteral("pravikrunner: Found multiple test scripts in directory ") + directory + QStringLiteral(": (");
    const QString suffix = QStringLiteral("); Will use '") + directory + QStringLiteral("/test.js' to execute the test.\n");
    EXPECT_TRUE(result.err == prefix + "test.js,test.txt" + suffix || result.err == prefix + "test.txt,test.js" + suffix)
        << qPrintable(result.err);
    EXPECT_EQ(result.entries.size(), 2u);
}

TEST_F(TestCaseMode, WithoutAServerTheReportSaysWhyAndTheRunFails)
{
    const QString directory = writeScript(QStringLiteral("tst_case"), QStringLiteral("test.js"), passingScript);
    quint16 deadPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        deadPort = probe.serverPort();
    }
    // Both rows expect 255. A failed connection ends the run even when --exitCodeOnFail 7 is
    // given, unlike a failing script.
    for (const auto &[options, exitCode] : {std::pair<QStringList, int>{{}, 255}, {{"--exitCodeOnFail", "7"}, 255}}) {
        const RunnerRun result = run(directory, options, deadPort);
        // The fatal path ends the process itself, with -1.
        EXPECT_EQ(result.exitCode, exitCode);
        // Even a run that never reached a server writes a report: a Fatal entry that gives the
        // reason, followed by EndOfTest.
        ASSERT_EQ(result.entries.size(), 2u);
        EXPECT_EQ(result.entries[0].type, ResultType::Fatal);
        EXPECT_EQ(result.entries[0].message, QStringLiteral("Connecting to Pravik server"));
        EXPECT_EQ(result.entries[1].type, ResultType::EndOfTest);
    }
}

// The runner's working directory is m_dir, so "--suitedir suite" resolves to m_dir/suite, the
// parent of the test case. With a valid suite.conf the run behaves like a plain run.
TEST_F(TestCaseMode, ARelativeSuiteDirectoryIsTheOneNamedFromWhereTheRunnerStarted)
{
    const QString directory = writeScript(QStringLiteral("tst_case"), QStringLiteral("test.js"), passingScript);
    QFile conf(m_dir.filePath(QStringLiteral("suite/suite.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("LANGUAGE=JavaScript\n");
    conf.close();
    RunnerRun result = run(directory, {"--suitedir", "suite"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, QString());
    EXPECT_EQ(result.entries.size(), 2u);

    // A broken suite.conf stops the run before it starts; the report says why.
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // Opening with WriteOnly truncates the file, so suite.conf now holds only this one line. The
    // runner reports it as suite.conf:1.
    conf.write("NAMINGSCHEME=many\n");
    conf.close();
    result = run(directory, {"--suitedir", "suite", "--exitCodeOnFail", "6"});
    // 1 here, neither the 6 from --exitCodeOnFail nor 255.
    EXPECT_EQ(result.exitCode, 1);
    const QString problem = m_dir.filePath(QStringLiteral("suite/suite.conf:1"));
    EXPECT_TRUE(result.err.startsWith(QStringLiteral("pravikrunner: ") + problem)) << qPrintable(result.err);
    ASSERT_EQ(result.entries.size(), 2u);
    EXPECT_EQ(result.entries[0].type, ResultType::Fatal);
    EXPECT_EQ(result.entries[0].message, QStringLiteral("Errors in suite.conf"));
    EXPECT_TRUE(result.entries[0].detail.startsWith(problem)) << qPrintable(result.entries[0].detail);
    EXPECT_EQ(result.entries[1].type, ResultType::EndOfTest);
}

// The runner is started directly rather than through run() because the test must act while the
// runner is still going. snooze(600) keeps the test case busy until ExitRunner arrives. The
// expected outcome is a normal exit with code 0.
TEST_F(TestCaseMode, TheRunnerMessageSocketEndsARunningTestCase)
{
    const QString directory = writeScript(QStringLiteral("tst_case"), QStringLiteral("test.js"),
                                          QStringLiteral("function main() {\n    snooze(600);\n}\n"));
    const QString runtimeDirectory = m_dir.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtimeDirectory));
    // ScopedEnvironment sets XDG_RUNTIME_DIR in this process. QProcess without its own environment
    // passes it on, so the runner and runnerMessageSocketPath below agree on the socket location
    // inside m_dir.
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDirectory));
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.start(QStringLiteral(PRAVIKRUNNER_PATH),
                  {"--host", "127.0.0.1", "--port", QString::number(m_server->port()), "--testcase", directory,
                   "--reportgen", "null"});
    ASSERT_TRUE(process.waitForStarted());
    const qint64 pid = process.processId();
    // The socket path is derived from the runner's pid. The path is computed here in the test
    // process, which sees the same XDG_RUNTIME_DIR.
    const QString socketPath = Platform::runnerMessageSocketPath(pid);
    // The socket appears once the test case runs; the limit is only a safety net.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(socketPath); }));
    QString error;
    // Sends ExitRunner with the value 0, matching the exit code checked below.
    EXPECT_TRUE(Platform::sendRunnerMessage(pid, {Platform::RunnerMessage::ExitRunner, 0}, &error)) << qPrintable(error);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        FAIL() << "the runner did not end";
    }
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

// The unclosed XML is reported on standard error together with the file's path, but it does not
// stop the run: the exit code is 0 and both Pass entries are present.
TEST_F(TestCaseMode, ABrokenConfigXmlIsReportedAndTheRunGoesOn)
{
    const QString directory = writeScript(QStringLiteral("tst_case"), QStringLiteral("test.js"), passingScript);
    writeScript(QStringLiteral("tst_case"), QStringLiteral("config.xml"), QStringLiteral("<testconfig><summary>"));
    const RunnerRun result = run(directory, {});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.err.startsWith(QStringLiteral("pravikrunner: Error while reading configuration file ")
                                      + directory + QStringLiteral("/config.xml: ")))
        << qPrintable(result.err);
    EXPECT_EQ(result.entries.size(), 2u);
}

// An unknown report format fails the run. The exit code is 255 (-1) by default, and the
// --exitCodeOnFail value (4) when one is given. Standard error only has to carry the program
// prefix.
TEST_F(TestCaseMode, AReportThatCannotBeMadeFailsTheRun)
{
    const QString directory = writeScript(QStringLiteral("tst_case"), QStringLiteral("test.js"), passingScript);
    for (const auto &[options, exitCode] :
         {std::pair<QStringList, int>{{"--reportgen", "nosuchformat"}, 255},
          {{"--reportgen", "nosuchformat", "--exitCodeOnFail", "4"}, 4}}) {
        const RunnerRun result = run(directory, options);
        EXPECT_EQ(result.exitCode, exitCode);
        EXPECT_TRUE(result.err.startsWith(QStringLiteral("pravikrunner: "))) << qPrintable(result.err);
    }
}

} // namespace
} // namespace Pravik::Testing
