#pragma once

#include "interpreter/interpreterexport.h"
#include "interpreter/runnerfacets.h"
#include "interpreter/scripterrorkind.h"
#include "objectmodel/objectlist.h"
#include "testlib/lineinfo.h"

#include <QDir>
#include <QHash>
#include <QJSValue>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QJSEngine;

namespace Pravik {

class Debugger;
class PythonScripts;
class ScriptApi;
class ScriptedObjectMap;
class TestResult;

// The script engine of one test case with the script API installed: JavaScript, or Python
// after startPython(). The JavaScript engine is there in both cases: it holds the values and
// object proxies of the API, which the Python engine wraps.
// Errors are kept as a message and a call stack (innermost position first) for whoever
// reports them. Lives on the thread that created it, which needs a QCoreApplication; only
// interrupt() may be called from other threads.
class PRAVIK_INTERPRETER_EXPORT Interpreter
{
public:
    Interpreter(TestResult *result, const QDir &testCaseDirectory, const RunnerFacets &runner,
                const QStringList &scriptArguments);
    virtual ~Interpreter();
    Interpreter(const Interpreter &) = delete;
    Interpreter &operator=(const Interpreter &) = delete;

    // The interpreter created last that still exists; null when there is none.
    static Interpreter *self();

    // Calls a global script function; false, with errorMessage() and errorCallStack(), when
    // it threw or does not exist.
    virtual bool callFunction(const QString &name, const ObjectList &arguments);
    virtual bool hasFunction(const QString &name);
    // Shows an error text to the user outside a test report (standard error).
    virtual void showError(const QString &text);

    // Runs the test case's scripts in Python from now on; false, with the reason kept as the
    // error, when Python cannot be set up.
    bool startPython();
    bool isPython() const { return m_python != nullptr; }
    // Whether this process has loaded (or tried to load) CPython, which cannot be reset.
    static bool pythonLoaded();

    // Raises an error of the script API in the running script, as the engine's own kind.
    void raiseError(ScriptErrorKind kind, const QString &message);
    // How many errors the API has raised, and the last one's text: a call that raised one failed.
    quint64 raisedErrorCount() const { return m_raisedErrors; }
    const QString &lastRaisedError() const { return m_lastRaisedError; }

    // Runs a script text as the file fileName; false with the error kept when it threw.
    bool evaluate(const QString &text, const QString &fileName);
    bool evaluateFile(const QString &fileName);

    QString errorMessage() const { return m_errorMessage; }
    std::vector<LineInfo> errorCallStack() const { return m_errorCallStack; }
    // More about the last error (a Python traceback); often empty.
    QString errorDetail() const { return m_errorDetail; }
    // Keeps an error the script engine met.
    void setError(const QString &message, const QString &detail, const std::vector<LineInfo> &callStack,
                  bool wasAbort);
    // Why the script was interrupted, once; empty when it was not.
    QString takeInterruptReason();
    // Where the script was at its last call into the API.
    LineInfo lastPosition() const { return m_lastPosition; }
    // The last error ended the script on purpose (test.fatal, test.skip, Python's sys.exit(0)): it
    // was reported already, or there is nothing to report.
    bool errorWasAbort() const { return m_errorWasAbort; }
    void clearError();
    // Adds the last error to the test result, unless it was an intended abort.
    void reportError();

    // Stops the running script at its next statement, from any thread; the script then
    // fails with "Script interrupted: reason".
    void interrupt(const QString &reason);
    // interrupt() on the interpreter self() answers, if any; from any thread, also while
    // interpreters come and go.
    static void interruptCurrent(const QString &reason);

    // Where the script is now, innermost first; empty when no script code is running.
    std::vector<LineInfo> currentCallStack();
    // Keeps lastPosition() current: the innermost frame alone.
    void notePosition();
    LineInfo currentPosition();
    // The debugger's view of the position: the source id of the file and the line.
    bool debuggerPosition(int *sourceId, int *line);
    int sourceId(const QString &fileName);
    QString sourceFileName(int sourceId) const;

    // Null unless the test case runs under the debugger.
    Debugger *debugger() const { return m_debugger.get(); }
    void setDebugger(std::unique_ptr<Debugger> debugger);

    // The suite's names.js, when it has one; string object names are looked up there first.
    const ScriptedObjectMap *scriptedObjectMap() const { return m_scriptedObjectMap.get(); }
    void setScriptedObjectMap(std::unique_ptr<ScriptedObjectMap> map);

    QJSEngine *engine() const { return m_engine.get(); }
    ScriptApi *api() const { return m_api.get(); }
    TestResult *testResult() const { return m_testResult; }
    // The runner as the parts see it that the runner calls itself (the video capture).
    const RunnerFacets &runner() const { return m_runner; }
    Inspector &objectModel() const { return *m_runner.objectModel; }
    QDir testCaseDirectory() const { return m_testCaseDirectory; }
    QStringList scriptArguments() const { return m_scriptArguments; }

    // Makes the global functions the AUTs announced (mouse and keyboard actions) callable;
    // run again after an application came up.
    void refreshGlobalFunctions();

    // Internal helpers of the prelude (proxy and context factories); not visible to scripts.
    QJSValue internals() const { return m_internals; }
    // Checks a value returned by the prelude's guarded call and keeps its error.
    bool takeGuardedResult(const QJSValue &result, QJSValue *value = nullptr);

private:
    // currentCallStack() up to limit frames; lastPosition() becomes the innermost.
    std::vector<LineInfo> callStack(size_t limit);
    bool takeEvaluationResult(const QJSValue &result);
    void keepError(const QJSValue &error);

    TestResult *m_testResult;
    QDir m_testCaseDirectory;
    RunnerFacets m_runner;
    QStringList m_scriptArguments;
    std::unique_ptr<QJSEngine> m_engine;
    std::unique_ptr<ScriptApi> m_api;
    std::unique_ptr<Debugger> m_debugger;
    std::unique_ptr<ScriptedObjectMap> m_scriptedObjectMap;
    QJSValue m_internals;
    QStringList m_knownGlobalFunctions;
    std::unique_ptr<PythonScripts> m_python;

    QString m_errorMessage;
    QString m_errorDetail;
    std::vector<LineInfo> m_errorCallStack;
    bool m_errorWasAbort = false;

    QMutex m_interruptMutex;
    QString m_interruptReason;
    LineInfo m_lastPosition;
    quint64 m_raisedErrors = 0;
    QString m_lastRaisedError;

    QHash<QString, int> m_sourceIds;
    QStringList m_sources;

    Interpreter *m_previous;
    static Interpreter *s_self;
};

} // namespace Pravik
