#pragma once

#include "runner/runnerexport.h"
#include "runner/scripteventhandlers.h"
#include "testlib/lineinfo.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace Pravik {

class Interpreter;
class ScriptTestCase;
class TestResult;
struct RunConfiguration;

// The run's test script: its test case while it runs, the handlers it installs for the run's
// own events, where it is for the results it logs, pausing it under the debugger, and its
// snoozes.
class PRAVIK_RUNNER_EXPORT ScriptRun
{
public:
    // config gives the snooze factor; it outlives the service.
    explicit ScriptRun(const RunConfiguration &config);
    ~ScriptRun();
    ScriptRun(const ScriptRun &) = delete;
    ScriptRun &operator=(const ScriptRun &) = delete;

    // The test case whose script now runs; owned until end().
    void begin(std::unique_ptr<ScriptTestCase> testCase);
    ScriptTestCase *testCase() const { return m_testCase.get(); }
    bool isRunning() const { return m_testCase != nullptr; }
    // Deletes the test case: nothing of its script runs any more.
    void end();
    // For a process that ends while the script still waits for us on the stack: the test case
    // is kept, not deleted, until the service goes.
    void drop();
    // At the run's end: the test case goes, a dropped one too.
    void reset();
    // Null when no script runs.
    Interpreter *interpreter() const;
    // The running script's last error call stack; empty when no script runs.
    std::vector<LineInfo> errorCallStack() const;
    // Where the script is under the debugger; empty when unknown.
    LineInfo debuggerPosition() const;

    ScriptEventHandlers &handlers() { return m_handlers; }
    enum class CrashCall { NoHandler, Handled, Failed };
    // Calls the crash handler of the running script; a failure is reported into its result.
    CrashCall callCrashHandler();
    // For an AUT that stopped responding: the timeout handler, unless it runs already (a
    // timeout inside it must not call it again).
    void callTimeoutHandler();

    // Scaled by the run's snooze factor, serving events meanwhile.
    void snooze(double seconds);
    // Sleeps while events, socket traffic included, go on being served.
    static void sleepwalk(int ms);
    // The script pauses at its next call into the API, when it runs under the debugger.
    void pause();
    // "iOS" stands for the Mac wrapper; false at the first wrapper that cannot be loaded.
    static bool initWrappers(const QStringList &wrappers, TestResult *result);

private:
    const RunConfiguration &m_config;
    std::unique_ptr<ScriptTestCase> m_testCase;
    std::unique_ptr<ScriptTestCase> m_dropped;
    ScriptEventHandlers m_handlers;
    bool m_inTimeoutHandler = false;
};

} // namespace Pravik
