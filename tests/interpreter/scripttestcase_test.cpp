/*
 * Runs JavaScript test scripts through ScriptFixture and inspects the result entries they leave:
 * type, message, detail, file and line, and call stack. The fixture's run() loads a script and
 * runs it, and returns false whenever the script ends with an error or a fatal result. load() only
 * sets up the interpreter, so a test can call into it directly. The tests cover the verification
 * functions of the script-side test object and how uncaught errors, argument checks and interrupts
 * are reported. They also cover the init, main and cleanup order, sourced helper files, the static
 * interpreter pointer, stack parsing, and the prompt that lets a tester accept a failed check.
 */
#include "scriptfixture.h"

#include "interpreter/scriptcontext.h"
#include "interpreter/testinteraction.h"

#include <cstdio>

namespace Pravik {
namespace {

using ScriptTestCaseTest = ScriptFixture;

TEST_F(ScriptTestCaseTest, VerificationsLandAtTheirFileAndLine)
{
    ASSERT_TRUE(run(QStringLiteral("function main() {\n"
                                   "    test.compare(1 + 1, 2);\n"
                                   "    test.compare('a', 'b', 'letters');\n"
                                   "    test.verify(false);\n"
                                   "    test.xcompare(1, 2);\n"
                                   "    test.xverify(true);\n"
                                   "    test.log('hello', 'more');\n"
                                   "}\n")));
    const std::vector<ResultEntry> &all = entries();
    // A failing xcompare counts as ExpectedFail and a passing xverify as UnexpectedPass, while a
    // failing compare or verify is a plain Fail.
    const std::vector<std::pair<ResultType, int>> expected = {
        {ResultType::Pass, 2}, {ResultType::Fail, 3}, {ResultType::Fail, 4},
        {ResultType::ExpectedFail, 5}, {ResultType::UnexpectedPass, 6}, {ResultType::Log, 7}};
    ASSERT_EQ(all.size(), expected.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].type, expected[i].first) << i;
        EXPECT_EQ(all[i].location(), LineInfo(scriptPath, expected[i].second)) << i;
    }
    // The optional third argument of compare becomes the message, after the prefix "Comparison: ".
    EXPECT_EQ(all[1].message, QStringLiteral("Comparison: letters"));
    // The second argument of log is kept as the detail of the Log entry.
    EXPECT_EQ(all[5].detail, QStringLiteral("more"));
}

TEST_F(ScriptTestCaseTest, FailedComparisonShowsBothValuesAndTheirTypes)
{
    // Two failures: the string '5' against the number 5, and two arrays that differ only in their
    // last element.
    ASSERT_TRUE(run(QStringLiteral("function main() { test.compare('5', 5); test.compare([1, 2], [1, 3]); }")));
    const std::vector<ResultEntry> fails = entriesOf(ResultType::Fail);
    ASSERT_EQ(fails.size(), 2u);
    // When the types differ, the detail names the type of each value next to it.
    EXPECT_TRUE(fails[0].detail.contains(QStringLiteral("'5' (a string) and 5 (a number) are not equal")))
        << qPrintable(fails[0].detail);
    // Arrays are shown as comma-joined lists, with the actual value first and the expected one
    // second.
    EXPECT_TRUE(fails[1].detail.contains(QStringLiteral("Actual: [1,2], expected: [1,3]"))) << qPrintable(fails[1].detail);
}

TEST_F(ScriptTestCaseTest, APassedComparisonQuotesStringsOnce)
{
    ASSERT_TRUE(run(QStringLiteral("function main() { test.compare('12', '12'); test.compare(3, 3); }")));
    const std::vector<ResultEntry> passes = entriesOf(ResultType::Pass);
    ASSERT_EQ(passes.size(), 2u);
    // The string is quoted once on each side and numbers are not quoted, so quoting is not applied
    // twice when a passed result is described.
    EXPECT_EQ(passes[0].detail, QStringLiteral("'12' and '12' are equal"));
    EXPECT_EQ(passes[1].detail, QStringLiteral("3 and 3 are equal"));
}

TEST_F(ScriptTestCaseTest, UncaughtErrorIsReportedWithCallStackAndCleanupStillRuns)
{
    EXPECT_FALSE(run(QStringLiteral("function helper() {\n"
                                    "    return missing.value;\n"
                                    "}\n"
                                    "function main() {\n"
                                    "    helper();\n"
                                    "    test.pass('not reached');\n"
                                    "}\n"
                                    "function cleanup() { test.log('cleaned up'); }\n")));
    const std::vector<ResultEntry> errors = entriesOf(ResultType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, QStringLiteral("ReferenceError: missing is not defined"));
    // The stack is innermost first: the failing line in helper, then the call in main.
    ASSERT_GE(errors[0].callStack.size(), 2u);
    EXPECT_EQ(errors[0].callStack[0], LineInfo(scriptPath, 2));
    EXPECT_EQ(errors[0].callStack[1], LineInfo(scriptPath, 5));
    EXPECT_TRUE(entriesOf(ResultType::Pass).empty());
    // The only log is the one written by cleanup, which proves cleanup ran after the error.
    ASSERT_EQ(entriesOf(ResultType::Log).size(), 1u);
}

// One row of the table of broken scripts: a name that becomes the test's name, the script text,
// the start of the single error message it must produce, and the line the error must point to.
struct BadScript
{
    const char *name;
    const char *script;
    const char *message; // the start of the error message
    int line;
};

class BadScriptTest : public ScriptFixture, public ::testing::WithParamInterface<BadScript>
{
};

TEST_P(BadScriptTest, EndsWithAnErrorAtTheScriptLine)
{
    const BadScript &bad = GetParam();
    // Every one of these scripts makes run() return false.
    EXPECT_FALSE(run(QString::fromUtf8(bad.script)));
    const std::vector<ResultEntry> errors = entriesOf(ResultType::Error);
    // Exactly one Error entry is allowed, so a script must not report both the error and a
    // follow-up failure. When the count is off, the first message is printed to help find out why.
    ASSERT_EQ(errors.size(), 1u) << qPrintable(errors.empty() ? QString() : errors[0].message);
    // Only the prefix is compared, so any text after it, such as the syntax error's description or
    // the data file name, is free.
    EXPECT_TRUE(errors[0].message.startsWith(QString::fromUtf8(bad.message))) << qPrintable(errors[0].message);
    EXPECT_EQ(errors[0].location(), LineInfo(scriptPath, bad.line)) << qPrintable(errors[0].location().fileName());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadScriptTest,
    ::testing::Values(
        BadScript{"SyntaxError", "function main() {\n  var x = ;\n}\n", "SyntaxError", 2},
        BadScript{"WrongArgumentType", "function main() {\n\n  snooze('long');\n}\n",
                  "TypeError: snooze(): argument 1 (seconds) must be a number, not a string", 3},
        BadScript{"TooManyArguments", "function main() {\n  snooze(1, 2);\n}\n",
                  "TypeError: snooze(): takes at most 1 argument, got 2", 2},
        BadScript{"ThrownString", "function main() {\n  test.log('x');\n  throw 'boom';\n}\n",
                  "Uncaught exception: boom", 2},
        BadScript{"UnknownObject", "function main() {\n  waitForObject(':Missing');\n}\n",
                  "Error: waitForObject(): :Missing: Object not found", 2},
        BadScript{"TopLevelThrow", "test.log('start');\nthrow new Error('at load');\nfunction main() {}\n",
                  "Error: at load", 2},
        BadScript{"NoMain", "function init() {}\n", "The test script has no main() function", 0},
        BadScript{"MissingTestDataFile", "function main() {\n  testData.dataset('x.tsv');\n}\n",
                  "Error: testData.dataset(): ", 2}),
    [](const ::testing::TestParamInfo<BadScript> &param) { return std::string(param.param.name); });

TEST_F(ScriptTestCaseTest, FatalAndSkipEndTheScriptWithoutAnExtraError)
{
    EXPECT_FALSE(run(QStringLiteral("function main() {\n  test.fatal('stop here');\n  test.pass('not reached');\n}\n"
                                    "function cleanup() { test.log('cleanup'); }\n")));
    ASSERT_EQ(entriesOf(ResultType::Fatal).size(), 1u);
    EXPECT_EQ(entriesOf(ResultType::Fatal)[0].location(), LineInfo(scriptPath, 2));
    EXPECT_TRUE(entriesOf(ResultType::Pass).empty());
    EXPECT_TRUE(entriesOf(ResultType::Error).empty());
    EXPECT_EQ(entriesOf(ResultType::Log).size(), 1u);
}

TEST_F(ScriptTestCaseTest, InterruptStopsAnEndlessLoop)
{
    // The runner's watchdog would call interrupt() from its own timer; here the script's own
    // call into the runner triggers it, so the test does not depend on timing.
    runner.testRun.onSnooze = [] { Interpreter::self()->interrupt(QStringLiteral("test case timeout")); };
    // snooze(1) fires the interrupt through onSnooze. The outer loop would restart the inner one
    // after any caught exception, so the run can only end if the interrupt goes through the catch.
    EXPECT_FALSE(run(QStringLiteral("function main() {\n  snooze(1);\n"
                                    "  while (true) { try { while (true) {} } catch (e) { test.log('caught'); } }\n}\n")));
    EXPECT_TRUE(entriesOf(ResultType::Log).empty()) << "a script cannot catch the interrupt";
    const std::vector<ResultEntry> errors = entriesOf(ResultType::Error);
    ASSERT_EQ(errors.size(), 1u);
    // The reason given to interrupt() follows the "Script interrupted: " prefix.
    EXPECT_EQ(errors[0].message, QStringLiteral("Script interrupted: test case timeout"));
    // Only the file is checked, because the line the loop was on when interrupted is not fixed.
    EXPECT_EQ(errors[0].location().fileName(), scriptPath);
}

TEST_F(ScriptTestCaseTest, InitMainAndCleanupRunInOrderAndSectionsAreClosed)
{
    // order is a script global shared by all three functions, and cleanup logs it, so one log
    // entry proves the call order. main opens a section and never closes it.
    ASSERT_TRUE(run(QStringLiteral("var order = [];\n"
                                   "function init() { order.push('init'); }\n"
                                   "function main() { order.push('main'); test.startSection('open'); }\n"
                                   "function cleanup() { order.push('cleanup'); test.log(order.join(',')); }\n")));
    ASSERT_EQ(entriesOf(ResultType::Log).size(), 1u);
    EXPECT_EQ(entriesOf(ResultType::Log)[0].message, QStringLiteral("init,main,cleanup"));
    // The section main left open is closed on the way out, so start and end entries match in
    // number.
    EXPECT_EQ(entriesOf(ResultType::SectionStart).size(), entriesOf(ResultType::SectionEnd).size());
}

TEST_F(ScriptTestCaseTest, SourcedFilesKeepTheirOwnPositions)
{
    write(QStringLiteral("helper.js"), QStringLiteral("function twice(x) { return 2 * x; }\n"
                                                      "function broken() {\n  return nothing;\n}\n"));
    // source() at top level makes the helper's functions visible to main, which the one pass from
    // twice(2) confirms.
    EXPECT_FALSE(run(QStringLiteral("source('helper.js');\n"
                                    "function main() {\n  test.compare(twice(2), 4);\n  broken();\n}\n")));
    EXPECT_EQ(entriesOf(ResultType::Pass).size(), 1u);
    const std::vector<ResultEntry> errors = entriesOf(ResultType::Error);
    ASSERT_EQ(errors.size(), 1u);
    ASSERT_GE(errors[0].callStack.size(), 2u);
    EXPECT_EQ(errors[0].callStack[0], LineInfo(QDir(dir.path()).filePath(QStringLiteral("helper.js")), 3));
    EXPECT_EQ(errors[0].callStack[1], LineInfo(scriptPath, 4));
}

TEST_F(ScriptTestCaseTest, ErrorInASourcedFileIsThrownAtItsLine)
{
    write(QStringLiteral("bad.js"), QStringLiteral("var a = 1;\nthrow new Error('bad helper');\n"));
    EXPECT_FALSE(run(QStringLiteral("function main() {\n  source('bad.js');\n}\n")));
    const std::vector<ResultEntry> errors = entriesOf(ResultType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, QStringLiteral("Error: bad helper"));
    EXPECT_EQ(errors[0].location(), LineInfo(QDir(dir.path()).filePath(QStringLiteral("bad.js")), 2));
}

TEST_F(ScriptTestCaseTest, UnreadableScriptIsAnErrorResult)
{
    // The test case is built by hand instead of through load(), so that loading a path with no
    // file behind it can be checked. The single Error names that path.
    testCase = std::make_unique<ScriptTestCase>(&result, QDir(dir.path()), runner.facets(), QStringList());
    EXPECT_FALSE(testCase->load(QDir(dir.path()).filePath(QStringLiteral("absent.js")), Debugger::NoDebugging));
    ASSERT_EQ(entriesOf(ResultType::Error).size(), 1u);
    EXPECT_TRUE(entriesOf(ResultType::Error)[0].message.contains(QStringLiteral("absent.js")));
}

TEST_F(ScriptTestCaseTest, StaticInterpreterIsSetWhileTheTestCaseExists)
{
    // load() sets up the interpreter without running main.
    ASSERT_TRUE(load(QStringLiteral("function main() {}")));
    EXPECT_EQ(ScriptTestCase::ip, testCase->interpreter());
    EXPECT_EQ(Interpreter::self(), testCase->interpreter());
    // Destroying the test case clears both the static ip and Interpreter::self(), so neither may
    // be used once the test case is gone.
    testCase.reset();
    EXPECT_EQ(ScriptTestCase::ip, nullptr);
    EXPECT_EQ(Interpreter::self(), nullptr);
}

TEST_F(ScriptTestCaseTest, CallFunctionPassesObjectsAsProxies)
{
    ASSERT_TRUE(load(QStringLiteral("function onCrash(button) { test.compare(button.text, 'OK'); }\n"
                                    "function main() {}\n")));
    Interpreter *ip = testCase->interpreter();
    EXPECT_TRUE(ip->hasFunction(QStringLiteral("onCrash")));
    EXPECT_FALSE(ip->hasFunction(QStringLiteral("nothing")));
    // makeButton(5) gives an object that reaches the script as a proxy whose text property reads
    // 'OK', as the single Pass entry shows.
    EXPECT_TRUE(ip->callFunction(QStringLiteral("onCrash"), {inspector.makeButton(5)}));
    EXPECT_EQ(entriesOf(ResultType::Pass).size(), 1u);
    // Calling a function the script lacks returns false and leaves the reason in errorMessage().
    EXPECT_FALSE(ip->callFunction(QStringLiteral("nothing"), {}));
    EXPECT_EQ(ip->errorMessage(), QStringLiteral("The script has no function named 'nothing'"));
}

TEST_F(ScriptTestCaseTest, InitWrapperAcceptsQtOnly)
{
    // Only "Qt" is accepted; any other name returns false and adds one Error entry to the given
    // result.
    EXPECT_TRUE(ScriptTestCase::initWrapper(QStringLiteral("Qt"), &result));
    EXPECT_TRUE(entriesOf(ResultType::Error).empty());
    EXPECT_FALSE(ScriptTestCase::initWrapper(QStringLiteral("Mac"), &result));
    EXPECT_EQ(entriesOf(ResultType::Error).size(), 1u);
}

TEST(ScriptContextTest, ParseStackSkipsInternalFramesAndDecodesFileUrls)
{
    // Each stack line is name@location:line. The %entry frame with no file and the frame in the
    // percent-escaped internal file are dropped, and percent escapes in file URLs are decoded, so
    // "a%20b" becomes "a b".
    const std::vector<LineInfo> frames = ScriptContext::parseStack(
        QStringLiteral("%entry@:1\nf@file:%3Cpravik%3E:3\nmain@file:///tmp/a%20b/test.js:12\n@file:///tmp/x.js:4\n"));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], LineInfo(QStringLiteral("/tmp/a b/test.js"), 12));
    EXPECT_EQ(frames[1], LineInfo(QStringLiteral("/tmp/x.js"), 4));
    // The innermost frame alone, and the same locations read again.
    const std::vector<LineInfo> innermost = ScriptContext::parseStack(
        QStringLiteral("f@file:%3Cpravik%3E:3\nmain@file:///tmp/a%20b/test.js:13\n@file:///tmp/x.js:4\n"), 1);
    ASSERT_EQ(innermost.size(), 1u);
    EXPECT_EQ(innermost[0], LineInfo(QStringLiteral("/tmp/a b/test.js"), 13));
}

} // namespace
} // namespace Pravik

namespace Pravik {
namespace {

TEST_F(ScriptTestCaseTest, InteractiveRunLetsTheTesterAcceptAFailedCheck)
{
    // The questions go to standard input; this test answers from a file.
    const QString answers = write(QStringLiteral("answers.txt"), QStringLiteral("y\nn\n"));
    // freopen swaps standard input for the whole process. Interactive mode is switched off and
    // standard input is pointed at /dev/null again before any assertion can end the test early.
    ASSERT_TRUE(std::freopen(QFile::encodeName(answers).constData(), "r", stdin));
    TestInteraction::setInteractive(true);
    const bool ran = run(QStringLiteral("function main() {\n"
                                        "  test.log(String(test.compare(1, 2)));\n"
                                        "  test.verify(false);\n"
                                        "}\n"));
    TestInteraction::setInteractive(false);
    std::freopen("/dev/null", "r", stdin);
    // Answered checks, accepted or not, do not make run() return false.
    ASSERT_TRUE(ran);
    const std::vector<ResultEntry> passes = entriesOf(ResultType::Pass);
    ASSERT_EQ(passes.size(), 1u);
    // An accepted failure is recorded as a Pass, with the note appended to its detail.
    EXPECT_TRUE(passes[0].detail.endsWith(QStringLiteral("(accepted by the tester)")));
    // Once the tester accepts it, compare returns true, which the script logs as "true".
    EXPECT_EQ(entriesOf(ResultType::Log)[0].message, QStringLiteral("true"));
    // The refused verify stays a Fail.
    EXPECT_EQ(entriesOf(ResultType::Fail).size(), 1u);
}

} // namespace
} // namespace Pravik
