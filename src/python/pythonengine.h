#pragma once

#include "interpreter/pythonscripts.h"

#include <QJSValue>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace Pravik {

class ApiCall;
class Interpreter;

// Test scripts in Python: CPython embedded in the process runs one test case's scripts in a
// module of their own. The script API's functions, namespaces and AUT objects reach Python as
// wrappers of the JavaScript values the API deals in, so both languages share one
// registration of every function. One Python runtime serves the whole process (it cannot be
// set up twice); engines come and go on the thread that first set it up.
class PythonEngine : public PythonScripts
{
public:
    explicit PythonEngine(Interpreter *interpreter);
    ~PythonEngine() override;
    PythonEngine(const PythonEngine &) = delete;
    PythonEngine &operator=(const PythonEngine &) = delete;

    bool isValid() const override { return m_valid; }
    QString setupError() const override { return m_setupError; }

    bool evaluate(const QString &text, const QString &fileName) override;
    bool hasFunction(const QString &name) override;
    bool callFunction(const QString &name, const QJSValueList &arguments) override;
    void raise(ScriptErrorKind kind, const QString &message) override;
    void interrupt() override;
    std::vector<LineInfo> callStack() override;
    void defineGlobals(const QStringList &names) override;

    Interpreter *interpreter() const { return m_interpreter; }
    // The builtins of the test's scripts (a PyObject dict).
    void *builtins() const { return m_builtins; }
    // The global functions were refreshed since setup: an application has come up.
    bool applicationStarted() const { return m_applicationStarted; }
    // True the first time a name is asked for: a missing global is looked for once.
    bool firstLookupOf(const QString &name)
    {
        if (m_lookedUp.contains(name))
            return false;
        m_lookedUp.insert(name);
        return true;
    }

    // A Python callable as an argument of the API: a function of the test script by its name,
    // anything else as a JavaScript function that calls it back. Undefined on failure.
    QJSValue callableToScript(void *callable);

    // Used by the Python wrappers of API values.
    bool hasPendingError() const { return m_hasPendingError; }
    // Sets the pending API error as the Python exception; false when there was none.
    bool raisePendingError();

private:
    bool setUp();
    void keepException();

    Interpreter *m_interpreter;
    bool m_valid = false;
    QString m_setupError;
    void flushOutput();
    // Keeps the exception of a failed run or drops the result of a good one, and flushes print().
    bool finishRun(void *result);
    QJSValue callBack(ApiCall &call);

    // Python objects, kept as void * so that this header needs no Python.h.
    void *m_globals = nullptr;  // the test case module's dictionary
    void *m_support = nullptr;  // the bootstrap's dictionary
    void *m_builtins = nullptr; // the builtins of the test's scripts (owned by m_support)
    void *m_finder = nullptr;   // the import finder of the suite's scripts
    QStringList m_scriptFolders;
    void *m_callables = nullptr; // the callables handed to the API, by id
    QJSValue m_callbackFactory;

    QSet<QString> m_lookedUp;
    bool m_setUp = false;
    bool m_applicationStarted = false;
    bool m_hasPendingError = false;
    ScriptErrorKind m_pendingKind = ScriptErrorKind::Generic;
    QString m_pendingMessage;
};

} // namespace Pravik
