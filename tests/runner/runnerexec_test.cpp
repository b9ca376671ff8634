// Running a test case in this process: exec() against a real relay server, the script's
// results and the results the runner and the AUTs log while the script runs.

#include "scriptrunfixture.h"

#include "testlib/testresult.h"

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
    EXPECT_EQ(runExec(), 0);
    EXPECT_TRUE(exitCodes.empty());
    EXPECT_EQ(runner->currentTestResult(), nullptr);
    // The result is gone, its verdict stays.
    EXPECT_TRUE(runner->testResultHasFailures());
    EXPECT_TRUE(runner->isTearingDown());

    const std::vector<ResultEntry> entries = reportEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type, ResultType::Pass);
    EXPECT_EQ(entries[0].location(), LineInfo(scriptPath(), 2));
    EXPECT_EQ(entries[1].type, ResultType::Fail);
    EXPECT_EQ(entries[1].location(), LineInfo(scriptPath(), 3));
}

TEST_F(RunnerExec, MissingScriptIsAFatalResultAndTheTestCaseEndsNormally)
{
    ScriptedRunner *runner = makeRunner(QString());
    runner->setTestCaseScriptFileInfo(QFileInfo(QDir(caseDirectory()).filePath(QStringLiteral("gone.js"))));
    EXPECT_EQ(runExec(), 0);
    const std::vector<ResultEntry> entries = reportEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, ResultType::Fatal);
    EXPECT_EQ(entries[0].message, QStringLiteral("Test could not be opened"));
    EXPECT_EQ(entries[0].detail, QStringLiteral("Test 'tst_case' could not be opened"));
    EXPECT_TRUE(runner->testResultHasFailures());
}

TEST_F(RunnerExec, ResultsLoggedWhileTheScriptWaitsStandAtItsLine)
{
    ScriptedRunner *runner = makeRunner(QStringLiteral("function main() {\n"
                                                       "    snooze(1);\n"
                                                       "}\n"));
    FakeAut *aut = addAut(QStringLiteral("addressbook"));
    ASSERT_TRUE(aut);
    runner->onSnooze = [&](double) {
        runner->logResult(QStringLiteral("from the runner"), QStringLiteral("runner"), int(ResultType::Warning));
        // An AUT's results: the message defaults to the detail; types pass unchanged.
        aut->hook->send(QStringLiteral("logResult"), {int(ResultType::Log), QStringLiteral("only detail")});
        aut->hook->send(QStringLiteral("logResult"), {int(ResultType::Fail), QStringLiteral("d"), QStringLiteral("m")});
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
    EXPECT_TRUE(runner->testResultHasFailures());
}

TEST_F(RunnerExec, ALostServerConnectionEndsTheRunWithMinusOneAndSilencesLaterResults)
{
    ScriptedRunner *runner = makeRunner(QStringLiteral("function main() {\n"
                                                       "    snooze(1);\n"
                                                       "}\n"));
    runner->onSnooze = [&](double) {
        server()->stop();
        EXPECT_TRUE(waitUntil([&] { return runner->isTearingDown(); }));
        runner->logResult(QStringLiteral("too late"), QStringLiteral("after the end"), int(ResultType::Fail));
    };
    EXPECT_EQ(runExec(), -1);
    EXPECT_TRUE(exitCodes.empty());

    const std::vector<ResultEntry> entries = reportEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, ResultType::Fatal);
    EXPECT_EQ(entries[0].message, QStringLiteral("Connection closed"));
    EXPECT_EQ(entries[0].detail, QStringLiteral("Connection to server was closed"));
}

TEST_F(RunnerExec, WithoutAServerTheRunGivesUpWithTheReportWritten)
{
    ScriptedRunner *runner = makeRunner(QStringLiteral("function main() { test.pass(\"never\"); }\n"));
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
    Runner runner({QStringLiteral("nosuchformat")}, QString(), {}, {}, false);
    runner.setTestCaseScriptFileInfo(QFileInfo(scriptPath()));
    EXPECT_EQ(runner.exec(), -1);
    EXPECT_FALSE(QFile::exists(reportPath()));
}

} // namespace
} // namespace Pravik::Testing
