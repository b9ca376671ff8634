#pragma once

#include "interpreter/scripterrorkind.h"
#include "testlib/lineinfo.h"

#include <QJSValue>
#include <QString>
#include <QStringList>

#include <vector>

namespace Pravik {

class Interpreter;

// What an interpreter asks of its Python engine. The engine, with CPython, lives in a library
// of its own that the interpreter loads on the first Python test case (see python/).
class PythonScripts
{
public:
    virtual ~PythonScripts() = default;

    virtual bool isValid() const = 0;
    virtual QString setupError() const = 0;

    // Runs a script text as the file fileName in the test case's module; false, with the
    // error kept by the interpreter, when it raised.
    virtual bool evaluate(const QString &text, const QString &fileName) = 0;
    virtual bool hasFunction(const QString &name) = 0;
    virtual bool callFunction(const QString &name, const QJSValueList &arguments) = 0;

    // Raises an error of the API in the script once the running API call returns to Python.
    virtual void raise(ScriptErrorKind kind, const QString &message) = 0;
    // Stops the running script at its next bytecode; from any thread.
    virtual void interrupt() = 0;
    // Where the Python code is now, innermost first.
    virtual std::vector<LineInfo> callStack() = 0;
    // Makes the named JavaScript globals (API namespaces, the AUTs' global functions) names of
    // the script too; a name the script defined itself is left alone.
    virtual void defineGlobals(const QStringList &names) = 0;
};

// The Python library's entry, found by name: a new engine for the interpreter (never null;
// isValid() says whether Python could be set up).
using PythonScriptsEntry = PythonScripts *(*)(Interpreter *interpreter);
constexpr char PythonLibrary[] = "libpravikpython.so";
constexpr char PythonScriptsEntryName[] = "pravikCreatePythonScripts";

} // namespace Pravik
