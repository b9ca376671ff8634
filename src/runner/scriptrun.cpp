// The run's test script beside its AUTs: its test case, the handlers of crashes and timeouts,
// its position, pausing and sleeping.

#include "runner/scriptrun.h"

#include "interpreter/debugger.h"
#include "interpreter/interpreter.h"
#include "interpreter/scripttestcase.h"
#include "objectmodel/object.h"
#include "runner/runconfiguration.h"
#include "runner/waitclock.h"

#include <QDebug>
#include <QLoggingCategory>

#include <climits>
#include <cmath>

Q_LOGGING_CATEGORY(scriptSupportTrace, "pravik.runner.script", QtWarningMsg)

namespace Pravik {

ScriptRun::ScriptRun(const RunConfiguration &config, ScriptEventHandlers &handlers)
    : m_config(config)
    , m_handlers(handlers)
{
}

ScriptRun::~ScriptRun() = default;

void ScriptRun::begin(std::unique_ptr<ScriptTestCase> testCase)
{
    m_testCase = std::move(testCase);
}

void ScriptRun::end()
{
    m_testCase.reset();
}

void ScriptRun::drop()
{
    m_dropped = std::move(m_testCase);
}

void ScriptRun::reset()
{
    m_testCase.reset();
    m_dropped.reset();
}

Interpreter *ScriptRun::interpreter() const
{
    return m_testCase ? m_testCase->interpreter() : nullptr;
}

std::vector<LineInfo> ScriptRun::errorCallStack() const
{
    Interpreter *running = interpreter();
    return running ? running->errorCallStack() : std::vector<LineInfo>();
}

LineInfo ScriptRun::debuggerPosition() const
{
    int sourceId = 0;
    int line = 0;
    Interpreter *running = interpreter();
    if (running && running->debuggerPosition(&sourceId, &line))
        return Debugger::findSourceId(sourceId, line);
    return LineInfo();
}

ScriptRun::CrashCall ScriptRun::callCrashHandler()
{
    if (m_handlers.crash.isEmpty() || !isRunning())
        return CrashCall::NoHandler;
    Interpreter *running = interpreter();
    if (running->callFunction(m_handlers.crash, ObjectList()))
        return CrashCall::Handled;
    // The report must show why the run ended although the process ends with 0.
    running->reportError();
    return CrashCall::Failed;
}

void ScriptRun::callTimeoutHandler()
{
    if (m_handlers.timeout.isEmpty() || m_inTimeoutHandler)
        return;
    Interpreter *running = m_testCase ? m_testCase->interpreter() : Interpreter::self();
    if (!running)
        return;
    // The handler may itself talk to the AUT that stopped responding.
    m_inTimeoutHandler = true;
    if (!running->callFunction(m_handlers.timeout, ObjectList()))
        qCWarning(scriptSupportTrace).noquote() << "the timeout handler" << m_handlers.timeout << "failed:"
                                                << running->errorMessage();
    m_inTimeoutHandler = false;
}

void ScriptRun::snooze(double seconds)
{
    if (!(seconds > 0))
        return;
    const double ms = std::floor(seconds * m_config.snoozeFactor * 1000.0);
    // A factor that is negative or no number gives no sleep.
    if (!(ms >= 0))
        return;
    // A sleep beyond what an int holds (about 24 days) is as good as that.
    sleepwalk(ms >= double(INT_MAX) ? INT_MAX : static_cast<int>(ms));
}

void ScriptRun::sleepwalk(int ms)
{
    qCDebug(scriptSupportTrace, "sleepwalk before %d", ms);
    sleepServingEvents(ms);
    qCDebug(scriptSupportTrace, "sleepwalk after %d", ms);
}

void ScriptRun::pause()
{
    Interpreter *running = interpreter();
    Debugger *debugger = running ? running->debugger() : nullptr;
    if (!debugger) {
        qCDebug(scriptSupportTrace, "pauseExecution: no script runs under the debugger");
        return;
    }
    // The script is somewhere inside a call of ours: it pauses at its next call into the API.
    debugger->requestPause();
}

bool ScriptRun::initWrappers(const QStringList &wrappers, TestResult *result)
{
    for (QString name : wrappers) {
        if (name == QLatin1String("iOS"))
            name = QStringLiteral("Mac");
        if (!ScriptTestCase::initWrapper(name, result))
            return false;
    }
    return true;
}

} // namespace Pravik
