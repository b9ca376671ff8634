/*
 * Runs Python test scripts through ScriptTestCase against the fake runner. It checks what lands in
 * the result: the type and script line of each entry, tracebacks, API errors as catchable Python
 * exceptions, test.fatal and sys.exit endings, interrupts, imports of shared scripts, findFile,
 * and recorded Python. Each test writes test.py into a tst_case folder under the fixture's
 * temporary directory, builds a ScriptTestCase with the fake facets, and then loads, evaluates and
 * runs it in that order. Expectations are read back from the result entries and from the call logs
 * of the fake runner and the fake inspector.
 */
#include "scriptfixture.h"

#include "interpreter/eventrecorder.h"
#include "interpreter/interpreter.h"
#include "objectmodel/eventdata.h"

#include <QDir>

#include <chrono>
#include <thread>

namespace Pravik {
namespace {

// Test cases in Python: test.py in tst_case, beside the suite's shared/scripts folder.
class PythonScriptTest : public ScriptFixture
{
protected:
    // Builds a fresh ScriptTestCase on every call, replacing any earlier one, with '--fast' as the
    // script's arguments; the first test reads these back as scriptArguments. The && chain stops
    // at the first failing step, so a script that fails to load is never evaluated or run. The
    // loaded flag covers only load and evaluate, which lets a test tell a script that did not load
    // from one that loaded but then failed.
    bool runPython(const QString &script, bool *loaded = nullptr)
    {
        QDir(dir.path()).mkpath(QStringLiteral("tst_case"));
        scriptPath = write(QStringLiteral("tst_case/test.py"), script);
        // The test case directory is tst_case itself. Its sibling shared/scripts is where the
        // findFile and import tests put their shared files.
        testCase = std::make_unique<ScriptTestCase>(&result, QDir(dir.filePath(QStringLiteral("tst_case"))),
                                                    runner.facets(), QStringList({QStringLiteral("--fast")}));
        const bool ok = testCase->load(scriptPath, Debugger::NoDebugging) && testCase->evaluate(script);
        if (loaded)
            *loaded = ok;
        // Fail entries alone do not make this false, as the first tests show. An uncaught error,
        // an interrupt or test.fatal does.
        return ok && testCase->run(false);
    }

    // Puts a file under shared/scripts, creating the folder first. findFile falls back to this
    // folder, and the tests below import and source modules from it.
    void writeShared(const QString &name, const QString &text)
    {
        QDir(dir.path()).mkpath(QStringLiteral("shared/scripts"));
        write(QStringLiteral("shared/scripts/") + name, text);
    }
};

TEST_F(PythonScriptTest, VerificationsLandAtTheirLinesAndValuesConvertBothWays)
{
    ASSERT_TRUE(runPython(QStringLiteral("def main():\n"
                                         "    test.compare(1 + 1, 2)\n"
                                         "    test.verify(False, 'on purpose')\n"
                                         "    test.compare(scriptArguments, ['--fast'])\n"
                                         "    test.compare([1, 'a', {'k': [True, None]}], [1, 'a', {'k': [True, None]}])\n"
                                         "    test.log('hello', 'more')\n"
                                         "    test.pass_('pass is a keyword of Python')\n")))
        << qPrintable(errors());
    const std::vector<ResultEntry> &all = entries();
    const std::vector<std::pair<ResultType, int>> expected = {{ResultType::Pass, 2}, {ResultType::Fail, 3},
                                                              {ResultType::Pass, 4}, {ResultType::Pass, 5},
                                                              {ResultType::Log, 6},  {ResultType::Pass, 7}};
    // The sizes are asserted first so the indexed loop cannot read past either vector. Streaming i
    // into each failure names the entry that differs.
    ASSERT_EQ(all.size(), expected.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].type, expected[i].first) << i;
        EXPECT_EQ(all[i].location(), LineInfo(scriptPath, expected[i].second)) << i;
    }
}

// Every lookup answers with button 1 from the fake inspector. Attribute reads, attribute writes
// and method calls on the proxy appear in the inspector log, as 'set text #1 Cancel' and 'invoke
// add #1 (2,3)'. Two lookups of the same object compare equal and hash alike, so the set holds one
// element. The last lookup passes a compiled pattern with re.I.
TEST_F(PythonScriptTest, ApplicationObjectsAreProxiesWithAttributes)
{
    runner.objects.foundObject = inspector.makeButton(1);
    ASSERT_TRUE(runPython(QStringLiteral("def main():\n"
                                         "    b = waitForObject({'type': 'QPushButton', 'text': 'OK'})\n"
                                         "    test.compare(b.text, 'OK')\n"
                                         "    b.text = 'Cancel'\n"
                                         "    b.click()\n"
                                         "    test.compare(b.add(2, 3), 5)\n"
                                         "    test.verify(b == waitForObject(b))\n"
                                         "    test.verify(hasattr(b, 'click') and not hasattr(b, 'nothing'))\n"
                                         "    test.compare(str(b), 'QPushButton(id 1)')\n"
                                         "    test.compare(len({b, waitForObject(b)}), 1)\n"
                                         "    import re\n"
                                         "    waitForObject({'type': 'QPushButton', 'text': re.compile('O.', re.I)})\n")))
        << qPrintable(errors());
    EXPECT_EQ(entriesOf(ResultType::Fail).size(), 0u);
    EXPECT_EQ(runner.calls.first(), QStringLiteral("waitForObject {type='QPushButton' text='OK'} 1 20000"));
    // Only the last runner call, the pattern lookup, is checked. It must carry the
    // case-insensitive flag as a '(?i)' prefix to the pattern.
    EXPECT_TRUE(runner.calls.last().contains(QStringLiteral("(?i)O."))) << qPrintable(runner.calls.last());
    EXPECT_TRUE(inspector.calls.contains(QStringLiteral("set text #1 Cancel"))) << qPrintable(inspector.calls.join('\n'));
    EXPECT_TRUE(inspector.calls.contains(QStringLiteral("invoke add #1 (2,3)")));
}

// API failures surface as ordinary Python exceptions. A lookup that finds nothing raises
// LookupError, a wrong argument type raises TypeError, and a keyword argument raises TypeError
// too. Each except branch logs, so three Log entries prove that all three were raised and caught.
TEST_F(PythonScriptTest, ApiErrorsArePythonExceptionsTheScriptCanCatch)
{
    runner.objects.foundObject = nullptr;
    ASSERT_TRUE(runPython(QStringLiteral("def main():\n"
                                         "    try:\n"
                                         "        waitForObject(':Missing', 10)\n"
                                         "    except LookupError as e:\n"
                                         "        test.log('lookup: ' + str(e))\n"
                                         "    try:\n"
                                         "        snooze('long')\n"
                                         "    except TypeError as e:\n"
                                         "        test.log('type: ' + str(e))\n"
                                         "    try:\n"
                                         "        waitForObject(':Missing', timeout=10)\n"
                                         "    except TypeError as e:\n"
                                         "        test.log('keywords')\n")))
        << qPrintable(errors());
    const std::vector<ResultEntry> logs = entriesOf(ResultType::Log);
    // Only the first two messages are checked by text. Each starts with the function name, and for
    // the type error with the argument position.
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_TRUE(logs[0].message.startsWith(QStringLiteral("lookup: waitForObject(): :Missing:"))) << qPrintable(logs[0].message);
    EXPECT_TRUE(logs[1].message.startsWith(QStringLiteral("type: snooze(): argument 1"))) << qPrintable(logs[1].message);
}

TEST_F(PythonScriptTest, FunctionsHandedToTheApiAreCalledBack)
{
    runner.objects.foundObject = nullptr;
    EXPECT_TRUE(runPython(QStringLiteral("def main():\n"
                                          "    test.exception(lambda: waitForObject(':Gone', 10), 'gone')\n"
                                          "    test.exception(lambda: 1, 'raises nothing')\n"
                                          "    test.exception(lambda: {}['key'])\n"
                                          "    test.exception(lambda: test.compare(1, 'one', 'from the callback'))\n"
                                          "    test.verify(False)\n")))
        << qPrintable(errors());
    const std::vector<ResultEntry> &all = entries();
    ASSERT_GE(all.size(), 5u);
    EXPECT_EQ(all[0].type, ResultType::Pass);
    EXPECT_EQ(all[1].type, ResultType::Fail);
    EXPECT_EQ(all[2].type, ResultType::Pass);
    EXPECT_EQ(all[3].type, ResultType::Fail);
    EXPECT_EQ(all[3].location(), LineInfo(scriptPath, 5));
}

TEST_F(PythonScriptTest, UncaughtExceptionReportsTracebackAndCleanupStillRuns)
{
    EXPECT_FALSE(runPython(QStringLiteral("def helper():\n"
                                          "    return {}['missing']\n"
                                          "\n"
                                          "def main():\n"
                                          "    helper()\n"
                                          "    test.pass_('not reached')\n"
                                          "\n"
                                          "def cleanup():\n"
                                          "    test.log('cleaned up')\n")));
    const std::vector<ResultEntry> errors = entriesOf(ResultType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, QStringLiteral("KeyError: 'missing'"));
    ASSERT_GE(errors[0].callStack.size(), 2u);
    EXPECT_EQ(errors[0].callStack[0], LineInfo(scriptPath, 2));
    EXPECT_EQ(errors[0].callStack[1], LineInfo(scriptPath, 5));
    EXPECT_TRUE(errors[0].detail.startsWith(QStringLiteral("Traceback (most recent call last):")))
        << qPrintable(errors[0].detail);
    EXPECT_TRUE(errors[0].detail.contains(QStringLiteral("line 2, in helper")));
    EXPECT_EQ(entriesOf(ResultType::Log).size(), 1u);
}

struct BadPython
{
    const char *name;
    const char *script;
    const char *message; // the start of the error message
    int line;
};

class BadPythonTest : public PythonScriptTest, public ::testing::WithParamInterface<BadPython>
{
};

// Each broken script must make the run fail and leave exactly one Error entry, at the case's line.
TEST_P(BadPythonTest, EndsWithAnErrorAtTheScriptLine)
{
    EXPECT_FALSE(runPython(QString::fromUtf8(GetParam().script)));
    const std::vector<ResultEntry> errors = entriesOf(ResultType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].message.startsWith(QString::fromUtf8(GetParam().message))) << qPrintable(errors[0].message);
    EXPECT_EQ(errors[0].location(), LineInfo(scriptPath, GetParam().line));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadPythonTest,
    ::testing::Values(BadPython{"SyntaxError", "def main():\n    x = (1,\n\nfoo bar\n", "SyntaxError: ", 2},
                      BadPython{"TopLevelRaise", "import os\nraise ValueError('early')\n", "ValueError: early", 2},
                      BadPython{"NoMain", "x = 1\n", "The test script has no main() function", 0},
                      BadPython{"MissingMember",
                                "def main():\n    test.nothing()\n", "AttributeError: ", 2}),
    [](const ::testing::TestParamInfo<BadPython> &param) { return std::string(param.param.name); });

// both.py exists in the test case folder and in shared/scripts, shared.py only in shared/scripts,
// and people.tsv in tst_case/testdata. findFile prefers the test case copy of both.py, falls back
// to shared/scripts for shared.py, and finds testdata files under the case folder. A missing file
// raises LookupError, an unknown area ValueError, and a name with '..' TypeError. Each error is
// caught and logged, so test.fail runs only if a call wrongly succeeds.
TEST_F(PythonScriptTest, FindFileLooksInTheTestCaseThenTheSharedFolders)
{
    writeShared(QStringLiteral("both.py"), QString());
    writeShared(QStringLiteral("shared.py"), QString());
    QDir(dir.path()).mkpath(QStringLiteral("tst_case/testdata"));
    write(QStringLiteral("tst_case/both.py"), QString());
    write(QStringLiteral("tst_case/testdata/people.tsv"), QString());
    ASSERT_TRUE(runPython(QStringLiteral("import os\n"
                                         "def main():\n"
                                         "    here = os.path.dirname(__file__)\n"
                                         "    test.compare(findFile('scripts', 'both.py'), os.path.join(here, 'both.py'))\n"
                                         "    test.verify(findFile('scripts', 'shared.py').endswith('/shared/scripts/shared.py'))\n"
                                         "    test.compare(findFile('testdata', 'people.tsv'), os.path.join(here, 'testdata', 'people.tsv'))\n"
                                         "    for where, name, error in [('scripts', 'none.py', LookupError),\n"
                                         "                               ('elsewhere', 'both.py', ValueError),\n"
                                         "                               ('scripts', '../tst_case/both.py', TypeError)]:\n"
                                         "        try:\n"
                                         "            findFile(where, name)\n"
                                         "            test.fail(name)\n"
                                         "        except error as e:\n"
                                         "            test.log(str(e))\n")))
        << qPrintable(errors());
    EXPECT_EQ(entriesOf(ResultType::Fail).size(), 0u);
    // The three passes are the three checks before the loop; no Fail means every bad call raised
    // the expected type.
    EXPECT_EQ(entriesOf(ResultType::Pass).size(), 3u);
    const std::vector<ResultEntry> logs = entriesOf(ResultType::Log);
    ASSERT_EQ(logs.size(), 3u);
    // Only two of the three messages are checked by text.
    EXPECT_TRUE(logs[0].message.startsWith(QStringLiteral("findFile(): no file 'none.py' in "))) << qPrintable(logs[0].message);
    EXPECT_TRUE(logs[1].message.contains(QStringLiteral("must be \"scripts\" or \"testdata\""))) << qPrintable(logs[1].message);
}

// test.fatal ends main even inside try/except Exception. The handler's log never appears, only
// cleanup's, so an except Exception cannot catch it. It leaves a Fatal entry and no Error, and the
// run reports false.
TEST_F(PythonScriptTest, FatalEndsTheScriptWithoutAnError)
{
    EXPECT_FALSE(runPython(QStringLiteral("def main():\n"
                                          "    try:\n"
                                          "        test.fatal('stop here')\n"
                                          "    except Exception:\n"
                                          "        test.log('caught what should end the script')\n"
                                          "def cleanup():\n"
                                          "    test.log('cleaned up')\n")));
    EXPECT_TRUE(entriesOf(ResultType::Error).empty()) << qPrintable(errors());
    ASSERT_EQ(entriesOf(ResultType::Fatal).size(), 1u);
    ASSERT_EQ(entriesOf(ResultType::Log).size(), 1u);
    EXPECT_EQ(entriesOf(ResultType::Log)[0].message, QStringLiteral("cleaned up"));
}

// sys.exit() ends the script wherever it is called; cleanup() still runs, as after main().
struct PythonExit
{
    const char *name;
    const char *exit;  // the statement
    const char *where; // where the script calls it: "top", "init" or "main"
    const char *error; // the error it leaves, empty for none
    const char *logs;  // the test.log messages written, joined with "|"
};

class PythonExitTest : public PythonScriptTest, public ::testing::WithParamInterface<PythonExit>
{
};

TEST_P(PythonExitTest, EndsTheScriptAsItsEndDoesOrFailsWithTheCode)
{
    const PythonExit &c = GetParam();
    const QString where = QString::fromLatin1(c.where);
    // Returns the statement indented and ending in a newline only for the place the case names,
    // and an empty string for the other places. For 'main' with 'sys.exit(3)' it gives '
    // sys.exit(3)\n' in the third slot.
    const auto at = [&](const char *place, const QString &indent) {
        return where == QLatin1String(place) ? indent + QString::fromLatin1(c.exit) + QLatin1Char('\n') : QString();
    };
    // The run's return value is ignored. Each case is judged by its logs and errors alone.
    runPython(QStringLiteral("import sys\n"
                             "%1"
                             "def init():\n"
                             "    test.log('init')\n"
                             "%2"
                             "def main():\n"
                             "    test.log('main')\n"
                             "%3"
                             "    test.log('after exit')\n"
                             "def cleanup():\n"
                             "    test.log('cleanup')\n")
                  .arg(at("top", QString()), at("init", QStringLiteral("    ")), at("main", QStringLiteral("    "))));
    // Joining the Log messages with '|' lets a case state the whole sequence as one string. For
    // NoneInInit that is 'init|cleanup': main is skipped, yet cleanup runs.
    QStringList logs;
    for (const ResultEntry &entry : entriesOf(ResultType::Log))
        logs << entry.message;
    EXPECT_EQ(logs.join(QLatin1Char('|')), QString::fromLatin1(c.logs));
    const std::vector<ResultEntry> errorEntries = entriesOf(ResultType::Error);
    // An empty expected error means the exit counts as a normal end, with no Error entry at all.
    if (QByteArray(c.error).isEmpty()) {
        EXPECT_TRUE(errorEntries.empty()) << qPrintable(errors());
        return;
    }
    ASSERT_EQ(errorEntries.size(), 1u) << qPrintable(errors());
    EXPECT_EQ(errorEntries[0].message, QString::fromLatin1(c.error));
    EXPECT_EQ(errorEntries[0].location(), LineInfo(scriptPath, 6));
}

// Exiting with 0, None or False ends the script as its end would; a nonzero code or a message
// gives an Error that names the call. At top level the exit comes before init, main and cleanup
// are defined, so nothing logs. NotCaughtAsAnException fills the main slot with a try block:
// except Exception does not catch sys.exit, so neither 'caught' nor 'after exit' appears.
INSTANTIATE_TEST_SUITE_P(
    Cases, PythonExitTest,
    ::testing::Values(
        PythonExit{"ZeroInMain", "sys.exit(0)", "main", "", "init|main|cleanup"},
        PythonExit{"NoneInInit", "sys.exit()", "init", "", "init|cleanup"},
        PythonExit{"FalseAtTopLevel", "sys.exit(False)", "top", "", ""},
        PythonExit{"NotCaughtAsAnException",
                   "try:\n        sys.exit(0)\n    except Exception:\n        test.log('caught')", "main", "",
                   "init|main|cleanup"},
        PythonExit{"CodeInMain", "sys.exit(3)", "main", "The script ended with sys.exit(3)", "init|main|cleanup"},
        PythonExit{"MessageInMain", "sys.exit('no data')", "main", "The script ended with sys.exit('no data')",
                   "init|main|cleanup"}),
    [](const ::testing::TestParamInfo<PythonExit> &param) { return std::string(param.param.name); });

// Main spins in a loop whose except Exception would swallow an ordinary exception. The interrupt
// from the helper thread still ends the run with one Error carrying its reason. The call stack
// points into the script.
TEST_F(PythonScriptTest, EndlessLoopEndsWhenTheRunnerInterrupts)
{
    // Whether the interrupt comes before or during the loop, the loop cannot end on its own.
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Interpreter::interruptCurrent(QStringLiteral("test case timeout"));
    });
    const bool passed = runPython(QStringLiteral("def main():\n"
                                                 "    while True:\n"
                                                 "        try:\n"
                                                 "            pass\n"
                                                 "        except Exception:\n"
                                                 "            pass\n"));
    // Joined before any check, since an ASSERT that returns early would destroy a joinable
    // std::thread, and that calls std::terminate.
    stopper.join();
    EXPECT_FALSE(passed);
    const std::vector<ResultEntry> errors = entriesOf(ResultType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, QStringLiteral("Script interrupted: test case timeout"));
    ASSERT_FALSE(errors[0].callStack.empty());
    EXPECT_EQ(errors[0].callStack[0].fileName(), scriptPath);
}

// The runner's interrupt may come while the interpreter is still being set up for Python
// (a test case timeout, SIGTERM): the script must not run without it.
TEST_F(PythonScriptTest, AnInterruptBeforePythonIsSetUpStopsTheScript)
{
    // Follows the same steps as runPython, but the interrupt is raised before load, from this
    // thread, with no timing involved.
    QDir(dir.path()).mkpath(QStringLiteral("tst_case"));
    const QString script = QStringLiteral("def main():\n    while True:\n        pass\n");
    scriptPath = write(QStringLiteral("tst_case/test.py"), script);
    testCase = std::make_unique<ScriptTestCase>(&result, QDir(dir.filePath(QStringLiteral("tst_case"))),
                                                runner.facets(), QStringList());
    // The interrupt is already pending when Python is set up, so the && chain must end false at
    // one of the three steps. Exactly one Error with the given reason is left.
    Interpreter::interruptCurrent(QStringLiteral("test case timeout"));
    const bool ran = testCase->load(scriptPath, Debugger::NoDebugging) && testCase->evaluate(script)
                     && testCase->run(false);
    EXPECT_FALSE(ran);
    const std::vector<ResultEntry> errors = entriesOf(ResultType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, QStringLiteral("Script interrupted: test case timeout"));
}

// Shared modules are brought in with import, with from-import, and with source() on a findFile
// path. press() runs inside the imported helper module, yet its waitForObject and click still
// reach the runner and the inspector ('invoke click #1 ()'). A class defined inside main checks
// that ordinary class creation works; three passes are expected in all.
TEST_F(PythonScriptTest, SharedScriptsAreSourcedAndImported)
{
    runner.objects.foundObject = inspector.makeButton(1);
    writeShared(QStringLiteral("names.py"), QStringLiteral("ok_button = {'type': 'QPushButton', 'text': 'OK'}\n"));
    writeShared(QStringLiteral("helpers.py"), QStringLiteral("def press(name):\n"
                                                             "    waitForObject(name).click()\n"
                                                             "    return 'pressed'\n"));
    writeShared(QStringLiteral("sourced.py"), QStringLiteral("def sourced_value():\n    return 42\n"));
    ASSERT_TRUE(runPython(QStringLiteral("import names\n"
                                         "from helpers import press\n"
                                         "source(findFile('scripts', 'sourced.py'))\n"
                                         "def main():\n"
                                         "    test.compare(press(names.ok_button), 'pressed')\n"
                                         "    test.compare(sourced_value(), 42)\n"
                                         "    class Point(object):\n"
                                         "        pass\n"
                                         "    test.verify(isinstance(Point(), Point))\n")))
        << qPrintable(errors());
    EXPECT_EQ(entriesOf(ResultType::Pass).size(), 3u);
    EXPECT_TRUE(inspector.calls.contains(QStringLiteral("invoke click #1 ()")));
}

// What the recorder writes for a Python suite is a test script that loads as it is.
TEST_F(PythonScriptTest, RecordedPythonLoadsUnchanged)
{
    // For Python output, the recorder starts application 3 and merges the two typed texts on the
    // same object into one type() call with the quotes escaped. It attaches application 4 through
    // waitForApplicationLaunch, names each context after its application, and keeps the
    // unsupported hover event as a comment line.
    EventRecorder recorder;
    recorder.setPython(true);
    recorder.setApplicationName(3, QStringLiteral("addressbook"));
    recorder.setApplicationName(4, QStringLiteral("helper"));
    recorder.addTestData(QStringLiteral("people.tsv"));
    // Builds a user event from an application number, an object name, an event name and its
    // arguments.
    const auto event = [](int app, const char *object, const char *name, const QVariantMap &arguments) {
        return EventData(EventData::Type::UserEvent, app, QString::fromUtf8(object), QString::fromUtf8(name), arguments);
    };
    recorder.recordEvent(EventData::applicationStarted(3));
    recorder.recordEvent(event(3, "{type='QLineEdit'}", "type", {{QStringLiteral("text"), QStringLiteral("Ann \"A\"")}}));
    recorder.recordEvent(event(3, "{type='QLineEdit'}", "type", {{QStringLiteral("text"), QStringLiteral(" Lee")}}));
    recorder.recordEvent(event(4, "{type='QPushButton' text='OK'}", "clickButton", {}));
    recorder.recordEvent(event(4, "{type='QWidget'}", "hover", {{QStringLiteral("x"), 1}}));
    const QString script = recorder.script();
    EXPECT_EQ(script, QStringLiteral("\n"
                                     "def main():\n"
                                     "    testData.copy(\"people.tsv\")\n"
                                     "    addressbookContext = startApplication(\"addressbook\")\n"
                                     "    type(waitForObject(\"{type='QLineEdit'}\"), \"Ann \\\"A\\\" Lee\")\n"
                                     "    helperContext = waitForApplicationLaunch()\n"
                                     "    clickButton(waitForObject(\"{type='QPushButton' text='OK'}\"))\n"
                                     "    # Not turned into script: event \"hover\" on \"{type='QWidget'}\" {\"x\": \"1\"}\n"))
        << qPrintable(script);
    bool loaded = false;
    // runPython also runs the script, but its result is ignored. Only that the recorded text loads
    // and defines main() is under test.
    runPython(script, &loaded);
    EXPECT_TRUE(loaded) << qPrintable(errors());
    EXPECT_TRUE(testCase->interpreter()->hasFunction(QStringLiteral("main")));
}

} // namespace
} // namespace Pravik
