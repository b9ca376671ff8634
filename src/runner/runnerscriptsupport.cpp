// What a running test script asks of the runner beside its AUTs: results, toolkit wrappers,
// crash and timeout handlers, sleeping, pausing; screen recordings and screenshots go to the
// run's artifacts.

#include "runner/runner.h"

#include "interpreter/backgroundtask.h"
#include "interpreter/debugger.h"
#include "interpreter/interpreter.h"
#include "interpreter/scripttestcase.h"
#include "runner/waitclock.h"
#include "testlib/testresult.h"

#include <QDebug>
#include <QIODevice>
#include <QLoggingCategory>

#include <climits>
#include <cmath>

Q_LOGGING_CATEGORY(scriptSupportTrace, "pravik.runner.script", QtWarningMsg)

namespace Pravik {

void Runner::logResult(const QString &detail, const QString &message, int type)
{
    if (m_tearingDown)
        return;
    TestResult *result = currentTestResult();
    if (!result) {
        qCDebug(scriptSupportTrace).noquote() << "no test result to log to:" << message << detail;
        return;
    }
    LineInfo position;
    if (m_scriptTestCase && m_scriptTestCase->interpreter()) {
        int sourceId = 0;
        int line = 0;
        if (m_scriptTestCase->interpreter()->debuggerPosition(&sourceId, &line))
            position = Debugger::findSourceId(sourceId, line);
    }
    result->addResult(static_cast<ResultType>(type), message, detail, position, QString(), -1);
}

bool Runner::initWrappers(const QStringList &wrappers, TestResult *result)
{
    for (QString name : wrappers) {
        if (name == QLatin1String("iOS"))
            name = QStringLiteral("Mac");
        if (!ScriptTestCase::initWrapper(name, result))
            return false;
    }
    return true;
}

bool Runner::installCrashHandler(const QString &functionName)
{
    m_crashHandler = functionName;
    return true;
}

bool Runner::installTimeoutHandler(const QString &functionName)
{
    m_timeoutHandler = functionName;
    return true;
}

bool Runner::uninstallCrashHandler()
{
    m_crashHandler.clear();
    return true;
}

bool Runner::uninstallTimeoutHandler()
{
    m_timeoutHandler.clear();
    return true;
}

void Runner::snooze(double seconds)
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

void Runner::sleepwalk(int ms)
{
    qCDebug(scriptSupportTrace, "sleepwalk before %d", ms);
    sleepServingEvents(ms);
    qCDebug(scriptSupportTrace, "sleepwalk after %d", ms);
}

void Runner::pauseExecution()
{
    Interpreter *interpreter = m_scriptTestCase ? m_scriptTestCase->interpreter() : nullptr;
    Debugger *debugger = interpreter ? interpreter->debugger() : nullptr;
    if (!debugger) {
        qCDebug(scriptSupportTrace, "pauseExecution: no script runs under the debugger");
        return;
    }
    // The script is somewhere inside a call of ours: it pauses at its next call into the API.
    debugger->requestPause();
}

FunctionCallResult<QSharedPointer<BackgroundTask>> Runner::recordScreen(const SharedPtr<ApplicationContext> &context,
                                                                        QIODevice *output)
{
    return m_artifacts.recordScreen(context, output, this, m_dispatcherThread);
}

void Runner::addVideoAttachment(TestResult *result, const QString &description, const QString &filePath,
                                const LineInfo &location, const QDateTime &stoppedAt, int durationMs)
{
    m_artifacts.addVideo(result, description, filePath, location, stoppedAt, durationMs);
}

void Runner::attachFailureScreenshot(const LineInfo &location)
{
    m_artifacts.attachFailureScreenshot(m_results.result(), location);
}

std::vector<LineInfo> Runner::scriptErrorCallStack() const
{
    if (!m_scriptTestCase || !m_scriptTestCase->interpreter())
        return {};
    return m_scriptTestCase->interpreter()->errorCallStack();
}

} // namespace Pravik
