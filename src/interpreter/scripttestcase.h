#pragma once

#include "interpreter/debugger.h"
#include "interpreter/interpreterexport.h"
#include "interpreter/runnerfacets.h"
#include "testlib/testcase.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <memory>

namespace Pravik {

class Interpreter;
class TestResult;

// A test case written as a JavaScript file: top-level code, then main() between the
// optional init() and cleanup(). Every error becomes an error result with the script's
// file, line and call stack; the test case then still ends normally.
class PRAVIK_INTERPRETER_EXPORT ScriptTestCase : public TestCase
{
public:
    ScriptTestCase(TestResult *result, const QDir &testCaseDirectory, const RunnerFacets &runner,
                   const QStringList &scriptArguments);
    ~ScriptTestCase() override;
    ScriptTestCase(const ScriptTestCase &) = delete;
    ScriptTestCase &operator=(const ScriptTestCase &) = delete;

    // Prepares running scriptFile; false, with an error result, when it cannot be read.
    bool load(const QString &scriptFile, Debugger::DbgMode mode);
    // Runs the script's top-level code (the text of the loaded file).
    bool evaluate(const QString &scriptText);

    Interpreter *interpreter() const { return m_interpreter.get(); }

    // The interpreter of the running script test case; null when none runs.
    static Interpreter *ip;

    // Sets up one toolkit wrapper's script support; false, with an error result, for a
    // toolkit this build cannot test.
    static bool initWrapper(const QString &name, TestResult *result);

protected:
    bool init() override;
    bool exec() override;
    bool cleanup() override;

private:
    bool callIfDefined(const QString &function);
    void loadScriptedObjectMap();
    void report();

    TestResult *m_result;
    QString m_scriptFile;
    std::unique_ptr<Interpreter> m_interpreter;
};

} // namespace Pravik
