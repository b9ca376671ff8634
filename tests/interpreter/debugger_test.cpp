/*
 * Tests the interactive debugger over in-memory streams. Each test points the debugger's input at
 * a QBuffer of typed commands and its output at another buffer. It then checks the pause line
 * printed and the decision taken. Pauses come from objectNotFound, from pause() called directly,
 * or from requestPause() taking effect inside a running script; there an 'a' answer ends the run
 * with a single error result. ScriptFixture provides the temporary directory, the loaded test case
 * and the collected results.
 */
#include "scriptfixture.h"

#include "interpreter/debugger.h"

#include <QBuffer>
#include <QDir>

namespace Pravik {
namespace {

// The command lines fed to one objectNotFound pause, and whether that pause should answer retry.
struct PauseCase
{
    const char *name;
    const char *input;
    bool retry; // what objectNotFound answers
};

class DebuggerTest : public ScriptFixture, public ::testing::WithParamInterface<PauseCase>
{
};

TEST_P(DebuggerTest, ObjectNotFoundPauseReadsOneDecision)
{
    ASSERT_TRUE(load(QStringLiteral("function main() {}")));
    Debugger debugger(testCase->interpreter(), Debugger::Debugging);
    QByteArray inputBytes(GetParam().input);
    QBuffer input(&inputBytes);
    QBuffer output;
    input.open(QIODevice::ReadOnly);
    output.open(QIODevice::WriteOnly);
    debugger.setStreams(&input, &output);
    EXPECT_EQ(debugger.objectNotFound(QStringLiteral(":OK"), QStringLiteral("no match")), GetParam().retry);
    EXPECT_TRUE(output.data().startsWith("Paused at :0: Object ':OK' not found: no match\n"))
        << output.data().constData();
}

// Both 'r' and 'c' answer true. An unknown word and 'bt' leave the pause waiting for another line,
// so only the final 'abort' ends it. Input that runs out counts as aborting.
INSTANTIATE_TEST_SUITE_P(Cases, DebuggerTest,
                         ::testing::Values(PauseCase{"Retry", "r\n", true}, PauseCase{"Continue", "c\n", true},
                                           PauseCase{"Abort", "a\n", false},
                                           PauseCase{"UnknownThenAbort", "x\nbt\nabort\n", false},
                                           PauseCase{"EndOfInputAborts", "", false}),
                         [](const ::testing::TestParamInfo<PauseCase> &param) { return std::string(param.param.name); });

TEST_F(ScriptFixture, DebuggerPositionMapsToTheScriptLine)
{
    ASSERT_TRUE(load(QStringLiteral("function main() {}")));
    Interpreter *ip = testCase->interpreter();
    const int id = ip->sourceId(scriptPath);
    // findSourceId turns the interpreter's id for scriptPath plus a line into a LineInfo. An id
    // the interpreter never handed out gives an empty LineInfo.
    EXPECT_EQ(Debugger::findSourceId(id, 7), LineInfo(scriptPath, 7));
    EXPECT_EQ(Debugger::findSourceId(id + 100, 7), LineInfo());
    int sourceId = -1, line = -1;
    EXPECT_FALSE(ip->debuggerPosition(&sourceId, &line)) << "no script code runs now";
}

TEST_F(ScriptFixture, RequestedPauseHappensAtTheNextApiCallAndCanAbort)
{
    // The test case is first loaded from an empty file. That way the debugger exists, and can be
    // given streams and a pause request, before any script code is evaluated.
    scriptPath = write(QStringLiteral("test.js"), QString());
    testCase = std::make_unique<ScriptTestCase>(&result, QDir(dir.path()), runner.facets(), QStringList());
    ASSERT_TRUE(testCase->load(scriptPath, Debugger::Debugging));
    Debugger *debugger = testCase->interpreter()->debugger();
    // Loading with Debugging makes this debugger the one Debugger::self() returns.
    ASSERT_EQ(Debugger::self(), debugger);
    QByteArray inputBytes("a\n");
    QBuffer input(&inputBytes);
    QBuffer output;
    input.open(QIODevice::ReadOnly);
    output.open(QIODevice::WriteOnly);
    debugger->setStreams(&input, &output);
    debugger->requestPause();
    const QString script = QStringLiteral("function main() {\n  snooze(1);\n  test.pass('not reached');\n}\n");
    write(QStringLiteral("test.js"), script);
    ASSERT_TRUE(testCase->evaluate(script));
    EXPECT_FALSE(testCase->run(false));
    EXPECT_TRUE(output.data().startsWith(QStringLiteral("Paused at %1:2: before snooze()").arg(scriptPath).toUtf8()))
        << output.data().constData();
    EXPECT_TRUE(entriesOf(ResultType::Pass).empty());
    ASSERT_EQ(entriesOf(ResultType::Error).size(), 1u);
    EXPECT_EQ(entriesOf(ResultType::Error)[0].message, QStringLiteral("Script interrupted: aborted in the debugger"));
}

// A request that comes while the script is in a call of the API (when the runner hears it):
// JavaScript pauses at the next call, Python at the next line, so that even a long
// computation without calls can be paused.
TEST_F(ScriptFixture, APauseRequestedDuringACallStopsPythonAtItsNextLine)
{
    QDir(dir.path()).mkpath(QStringLiteral("tst_case"));
    const QString script = QStringLiteral("def main():\n"
                                          "    snooze(1)\n"
                                          "    x = 0\n"
                                          "    while x < 3:\n"
                                          "        x += 1\n"
                                          "    test.pass_('not reached')\n");
    scriptPath = write(QStringLiteral("tst_case/test.py"), script);
    testCase = std::make_unique<ScriptTestCase>(&result, QDir(dir.filePath(QStringLiteral("tst_case"))),
                                                runner.facets(), QStringList());
    ASSERT_TRUE(testCase->load(scriptPath, Debugger::Debugging));
    Debugger *debugger = testCase->interpreter()->debugger();
    // 'bt' prints the call stack without ending the pause; then 'a' aborts.
    QByteArray inputBytes("bt\na\n");
    QBuffer input(&inputBytes);
    QBuffer output;
    input.open(QIODevice::ReadOnly);
    output.open(QIODevice::WriteOnly);
    debugger->setStreams(&input, &output);
    runner.testRun.onSnooze = [debugger] { debugger->requestPause(); };
    ASSERT_TRUE(testCase->evaluate(script)) << qPrintable(errors());
    EXPECT_FALSE(testCase->run(false));
    EXPECT_TRUE(output.data().startsWith(QStringLiteral("Paused at %1:3: on request").arg(scriptPath).toUtf8()))
        << output.data().constData();
    // The backtrace from 'bt' lists the paused frame as an indented path:line entry.
    EXPECT_TRUE(output.data().contains(QStringLiteral("  %1:3\n").arg(scriptPath).toUtf8())) << output.data().constData();
    EXPECT_TRUE(entriesOf(ResultType::Pass).empty());
    ASSERT_EQ(entriesOf(ResultType::Error).size(), 1u) << qPrintable(errors());
    EXPECT_EQ(entriesOf(ResultType::Error)[0].message, QStringLiteral("Script interrupted: aborted in the debugger"));
    EXPECT_EQ(entriesOf(ResultType::Error)[0].location(), LineInfo(scriptPath, 3));
}

TEST_F(ScriptFixture, WithoutVerbosityThePauseOffersNoChoices)
{
    ASSERT_TRUE(load(QStringLiteral("function main() {}")));
    Debugger debugger(testCase->interpreter(), Debugger::Debugging);
    QByteArray inputBytes("c\n");
    QBuffer input(&inputBytes);
    QBuffer output;
    input.open(QIODevice::ReadOnly);
    output.open(QIODevice::WriteOnly);
    debugger.setStreams(&input, &output);
    // The flag is global. It is set back before the checks, so later tests see the verbose
    // debugger again.
    pravik_verbose_debugger = false;
    const Debugger::Decision decision = debugger.pause(QStringLiteral("stop"));
    pravik_verbose_debugger = true;
    EXPECT_EQ(decision, Debugger::Decision::Continue);
    // An IDE knows the commands; it reads only where the script stopped.
    EXPECT_EQ(output.data(), QByteArray("Paused at :0: stop\n"));
}

} // namespace
} // namespace Pravik
