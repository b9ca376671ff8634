// Running a test case in this process: exec() against a real relay server, the script's
// results and the results the runner and the AUTs log while the script runs, and an AUT's
// request to pause the script under the debugger.

#include "scriptrunfixture.h"

#include "interpreter/debugger.h"
#include "interpreter/interpreter.h"
#include "interpreter/scripttestcase.h"
#include "testlib/testresult.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace Pravik::Testing {
namespace {

using RunnerExec = ScriptRunFixture;

TEST_F(RunnerExec, RunsTheScriptAndWritesTheReportKeepingItsVerdict)
{
    ScriptedRunner *runner = makeRunner(QStringLiteral("function main() {\n"
                                                       "    test.verify(true, \"holds\");\n"
                                                       "    test.compare(1, 2, \"differs\");\n"
                                                       "}\n"));
    // A failing comparison still gives 0: the verdict lives in the report and in hasFailures, not
    // in the exit value.
    EXPECT_EQ(runExec(), 0);
    EXPECT_TRUE(exitCodes.empty());
    EXPECT_EQ(runner->currentTestResult(), nullptr);
    // The result is gone, its verdict stays.
    EXPECT_TRUE(runner->results().hasFailures());
    // A finished run leaves the runner tearing down.
    EXPECT_TRUE(runner->isTearingDown());

    const std::vector<ResultEntry> entries = reportEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type, ResultType::Pass);
    // Each entry carries the script line of the call that made it: the second line for verify, the
    // third for compare.
    EXPECT_EQ(entries[0].location(), LineInfo(scriptPath(), 2));
    EXPECT_EQ(entries[1].type, ResultType::Fail);
    EXPECT_EQ(entries[1].location(), LineInfo(scriptPath(), 3));
}

TEST_F(RunnerExec, MissingScriptIsAFatalResultAndTheTestCaseEndsNormally)
{
    // No script text is written; the configuration then points at a file that does not exist.
    ScriptedRunner *runner = makeRunner(QString());
    runner->configuration().testCaseScript = QFileInfo(QDir(caseDirectory()).filePath(QStringLiteral("gone.js")));
    EXPECT_EQ(runExec(), 0);
    const std::vector<ResultEntry> entries = reportEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, ResultType::Fatal);
    EXPECT_EQ(entries[0].message, QStringLiteral("Test could not be opened"));
    // The Fatal entry names the test case, and the run still ends normally with 0.
    EXPECT_EQ(entries[0].detail, QStringLiteral("Test 'tst_case' could not be opened"));
    EXPECT_TRUE(runner->results().hasFailures());
}

TEST_F(RunnerExec, ResultsLoggedWhileTheScriptWaitsStandAtItsLine)
{
    ScriptedRunner *runner = makeRunner(QStringLiteral("function main() {\n"
                                                       "    snooze(1);\n"
                                                       "}\n"));
    FakeAut *aut = addAut(QStringLiteral("addressbook"));
    ASSERT_TRUE(aut);
    // While the script waits in snooze on its second line, results from the runner and from the
    // AUT are all filed at that line.
    runner->onSnooze = [&](double) {
        // Arguments are detail, message, type: "from the runner" becomes the detail and "runner"
        // the message.
        runner->logResult(QStringLiteral("from the runner"), QStringLiteral("runner"), int(ResultType::Warning));
        // An AUT's results: the message defaults to the detail; types pass unchanged.
        aut->hook->send(QStringLiteral("logResult"), {int(ResultType::Log), QStringLiteral("only detail")});
        // An AUT's logResult carries type, detail and then an optional message.
        aut->hook->send(QStringLiteral("logResult"), {int(ResultType::Fail), QStringLiteral("d"), QStringLiteral("m")});
        // AUT messages arrive asynchronously, so the callback waits until all three entries are in
        // before the script moves on.
        EXPECT_TRUE(waitUntil([&] { return runner->currentTestResult()->record().testCases[0].entries.size() == 3; }));
    };
    EXPECT_EQ(runExec(), 0);

    const std::vector<ResultEntry> entries = reportEntries();
    ASSERT_EQ(entries.size(), 3u);
    const LineInfo snoozeLine(scriptPath(), 2);
    EXPECT_EQ(entries[0].type, ResultType::Warning);
    EXPECT_EQ(entries[0].message, QStringLiteral("runner"));
    EXPECT_EQ(entries[0].detail, QStringLiteral("from the runner"));
    EXPECT_EQ(entries[1].type, ResultType::Log);
    EXPECT_EQ(entries[1].message, QStringLiteral("only detail"));
    EXPECT_EQ(entries[1].detail, QStringLiteral("only detail"));
    EXPECT_EQ(entries[2].type, ResultType::Fail);
    EXPECT_EQ(entries[2].message, QStringLiteral("m"));
    EXPECT_EQ(entries[2].detail, QStringLiteral("d"));
    for (const ResultEntry &entry : entries)
        EXPECT_EQ(entry.location(), snoozeLine) << qPrintable(entry.message);
    EXPECT_TRUE(runner->results().hasFailures());
}

TEST_F(RunnerExec, ALostServerConnectionEndsTheRunWithMinusOneAndSilencesLaterResults)
{
    ScriptedRunner *runner = makeRunner(QStringLiteral("function main() {\n"
                                                       "    snooze(1);\n"
                                                       "}\n"));
    runner->onSnooze = [&](double) {
        // Stopping the server drops the runner's connection, which starts teardown.
        server()->stop();
        EXPECT_TRUE(waitUntil([&] { return runner->isTearingDown(); }));
        // Logged after teardown began; the report's single entry shows it was dropped.
        runner->logResult(QStringLiteral("too late"), QStringLiteral("after the end"), int(ResultType::Fail));
    };
    // A lost server connection makes the run return -1 and ends the process with -1.
    EXPECT_EQ(runExec(), -1);
    // The script is inside the run's loop: ending the process is what stops it.
    EXPECT_EQ(exitCodes, std::vector<int>{-1});

    const std::vector<ResultEntry> entries = reportEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, ResultType::Fatal);
    EXPECT_EQ(entries[0].message, QStringLiteral("Connection closed"));
    EXPECT_EQ(entries[0].detail, QStringLiteral("Connection to server was closed"));
}

TEST_F(RunnerExec, WithoutAServerTheRunGivesUpWithTheReportWritten)
{
    ScriptedRunner *runner = makeRunner(QStringLiteral("function main() { test.pass(\"never\"); }\n"));
    // With the server stopped before exec, connecting fails: a Fatal entry and an EndOfTest entry
    // are written, and the script's pass is never recorded.
    server()->stop();
    EXPECT_EQ(runExec(), -1);
    EXPECT_EQ(exitCodes, std::vector<int>{-1});
    EXPECT_EQ(runner->currentTestResult(), nullptr);

    const std::vector<ResultEntry> entries = reportEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type, ResultType::Fatal);
    EXPECT_EQ(entries[0].message, QStringLiteral("Connecting to Pravik server"));
    EXPECT_EQ(entries[1].type, ResultType::EndOfTest);
    EXPECT_EQ(entries[1].message, QStringLiteral("End of test"));
    EXPECT_EQ(entries[1].detail, QStringLiteral("Giving up after error"));
}

TEST_F(RunnerExec, AReportThatCannotBeWrittenStopsTheRunAsAFailure)
{
    // The first argument lists report formats; "nosuchformat" cannot be written, so exec returns
    // -1 and no report file appears.
    Runner runner({QStringLiteral("nosuchformat")}, QString(), {}, {}, false);
    runner.configuration().testCaseScript = QFileInfo(scriptPath());
    EXPECT_EQ(runner.exec(), -1);
    EXPECT_FALSE(QFile::exists(reportPath()));
}

TEST_F(RunnerExec, AnAutAsksTheDebuggerToPauseAtTheScriptsNextCall)
{
    ScriptedRunner *runner = makeRunner(QStringLiteral("function main() {\n"
                                                       "    snooze(1);\n"
                                                       "    test.log(\"after\");\n"
                                                       "}\n"),
                                        true);
    FakeAut *aut = addAut(QStringLiteral("addressbook"));
    ASSERT_TRUE(aut);
    QBuffer input;
    // The debugger reads "c" once it pauses, which lets the script continue.
    input.setData("c\n");
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    QBuffer output;
    ASSERT_TRUE(output.open(QIODevice::WriteOnly));
    runner->onSnooze = [&](double) {
        // The debugger is reached through the interpreter of the running script case.
        Debugger *debugger = ScriptTestCase::ip ? ScriptTestCase::ip->debugger() : nullptr;
        ASSERT_TRUE(debugger);
        debugger->setStreams(&input, &output);
        // The pause request does not stop the script inside snooze; it takes effect at the
        // script's next call.
        aut->hook->send(QStringLiteral("pauseExecution"), {});
        // Messages of one connection are handled in order: once this one is in, so is the pause.
        aut->hook->send(QStringLiteral("logResult"), {int(ResultType::Log), QStringLiteral("marker")});
        EXPECT_TRUE(waitUntil([&] { return runner->currentTestResult()->record().testCases[0].entries.size() == 1; }));
        // Nothing printed yet: the marker is in, so the pause was received, yet the script has not
        // paused.
        EXPECT_TRUE(output.data().isEmpty());
    };
    EXPECT_EQ(runExec(), 0);
    // The pause stops before test.log on the third script line; the report then holds the marker
    // and "after".
    EXPECT_TRUE(output.data().startsWith(("Paused at " + scriptPath() + ":3: before test.log()").toUtf8()))
        << output.data().constData();
    ASSERT_EQ(reportEntries().size(), 2u);
}

} // namespace
} // namespace Pravik::Testing

namespace Pravik::Testing {
namespace {

// The test settings a suite configuration sets, put back afterwards.
class SuiteConf : public ScriptRunFixture
{
protected:
    void TearDown() override
    {
        // Clears the static test settings a suite.conf set, so they do not leak into later tests.
        TestSettingsType::initialize(nullptr, {}, {}, {});
        ScriptRunFixture::TearDown();
    }
    QDir writeSuiteConf(const QByteArray &text)
    {
        // suite.conf goes in the parent of the test case directory, where a run looks for its
        // suite.
        const QDir suite(QDir(caseDirectory()).filePath(QStringLiteral("..")));
        QFile file(suite.filePath(QStringLiteral("suite.conf")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        // cleanPath removes the "..", so the result compares equal to suiteDirectory().
        return QDir(QDir::cleanPath(suite.absolutePath()));
    }
};

TEST_F(SuiteConf, ConfiguresTheRun)
{
    const QDir suite = writeSuiteConf("AUT=addressbook --fast\nWRAPPERS=Qt\nNAMINGSCHEME=2\nVERSION=3\n"
                                      "OBJECTMAP=maps/names.map\nENVVARS=env.txt\nCLASSPATH=/opt/lib\nCWD=@app\n"
                                      "HOOK_SUB_PROCESSES=true\nUSE_WHITELIST=yes\nLAUNCHER=wrapper\n"
                                      "LAUNCHER_ARGS=-a \"b c\"\nSETTING.greeting=hello\n");
    ScriptedRunner *runner = makeRunner(QString());
    // Set before reading, so CLASSPATH is appended after it as a further variable.
    runner->configuration().environmentVariables = QStringList{QStringLiteral("A=1")};
    QString error;
    ASSERT_TRUE(runner->readSuiteConf(suite, &error)) << qPrintable(error);

    EXPECT_EQ(runner->suiteDirectory(), suite.absolutePath());
    EXPECT_EQ(runner->configuration().aut, QStringLiteral("addressbook --fast"));
    // Without IMPLICITAUTSTART the AUT is started implicitly.
    EXPECT_FALSE(runner->configuration().explicitAutStart);
    EXPECT_EQ(runner->configuration().defaultWrappers, QStringList{QStringLiteral("Qt")});
    EXPECT_EQ(runner->processSettings().namingScheme, 2);
    EXPECT_EQ(runner->configuration().testSuiteVersion, 3);
    // Relative paths in suite.conf are resolved against the suite directory.
    EXPECT_EQ(runner->configuration().objectMapFileName, suite.filePath(QStringLiteral("maps/names.map")));
    EXPECT_EQ(runner->configuration().environmentFile.absoluteFilePath(), suite.filePath(QStringLiteral("env.txt")));
    EXPECT_EQ(runner->configuration().environmentVariables, (QStringList{QStringLiteral("A=1"), QStringLiteral("CLASSPATH=/opt/lib")}));
    EXPECT_EQ(runner->configuration().cwd, QStringLiteral("@app"));
    // With no LANGUAGE key the recording language is "js".
    EXPECT_EQ(runner->configuration().recordingLanguage, QStringLiteral("js"));
    EXPECT_TRUE(runner->processSettings().hookSubProcesses);
    EXPECT_TRUE(runner->processSettings().useWhiteList);
    EXPECT_EQ(runner->processSettings().defaultLauncher, QStringLiteral("wrapper"));
    // LAUNCHER_ARGS is split shell-style, so the quoted "b c" stays one argument.
    EXPECT_EQ(runner->processSettings().defaultLauncherArguments, (QStringList{QStringLiteral("-a"), QStringLiteral("b c")}));
    EXPECT_EQ(TestSettingsType::value(QStringLiteral("greeting")), QStringLiteral("hello"));
    EXPECT_EQ(TestSettingsType::defaultWrappers(), QStringList{QStringLiteral("Qt")});
}

TEST_F(SuiteConf, AnExplicitStartLeavesTheAutToTheScriptAndAGivenAutStays)
{
    ScriptedRunner *runner = makeRunner(QString());
    ProcessSettings process = runner->processSettings();
    process.defaultLauncher = QStringLiteral("old");
    process.defaultLauncherArguments = QStringList{QStringLiteral("x")};
    runner->setProcessSettings(process);
    QString error;
    // IMPLICITAUTSTART=false clears the suite's AUT and leaves the start to the script.
    ASSERT_TRUE(runner->readSuiteConf(writeSuiteConf("AUT=addressbook\nIMPLICITAUTSTART=false\n"), &error));
    EXPECT_EQ(runner->configuration().aut, QString());
    EXPECT_TRUE(runner->configuration().explicitAutStart);
    // A suite without a launcher clears the one set before.
    EXPECT_EQ(runner->processSettings().defaultLauncher, QString());
    EXPECT_TRUE(runner->processSettings().defaultLauncherArguments.isEmpty());

    runner->configuration().aut = QStringLiteral("calculator");
    ASSERT_TRUE(runner->readSuiteConf(writeSuiteConf("AUT=addressbook\n"), &error));
    // An AUT set before reading is kept over the suite's AUT.
    EXPECT_EQ(runner->configuration().aut, QStringLiteral("calculator"));

    // A web suite without an AUT of its own runs against the browser hook.
    runner->configuration().aut = QString();
    ASSERT_TRUE(runner->readSuiteConf(writeSuiteConf("WRAPPERS=Web\nIMPLICITAUTSTART=false\n"), &error));
    // WRAPPERS=Web with no AUT and an explicit start gives the browser hook as the AUT.
    EXPECT_EQ(runner->configuration().aut, QStringLiteral("__pravik__webhook"));
}

TEST_F(SuiteConf, ABrokenConfigurationIsRefusedWithItsMessage)
{
    ScriptedRunner *runner = makeRunner(QString());
    const QDir suite = writeSuiteConf("NAMINGSCHEME=many\n");
    QString error;
    // A NAMINGSCHEME that is not a number is refused, the error names the file and its line, and
    // no suite directory is taken.
    EXPECT_FALSE(runner->readSuiteConf(suite, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("suite.conf:1"))) << qPrintable(error);
    EXPECT_EQ(runner->suiteDirectory(), QString());
}

TEST_F(SuiteConf, TheSuiteAboveTheTestCaseGivesItsSettingsWhenItRuns)
{
    writeSuiteConf("LANGUAGE=JavaScript\nSETTING.greeting=hello\n");
    ScriptedRunner *runner = makeRunner(QStringLiteral("function main() { test.pass(\"ran\"); }\n"));
    // exec reads the suite.conf above the test case on its own; the LANGUAGE value is kept in
    // lower case.
    EXPECT_EQ(runExec(), 0);
    EXPECT_EQ(TestSettingsType::value(QStringLiteral("greeting")), QStringLiteral("hello"));
    EXPECT_EQ(runner->configuration().recordingLanguage, QStringLiteral("javascript"));
    ASSERT_EQ(reportEntries().size(), 1u);
}

} // namespace
} // namespace Pravik::Testing
