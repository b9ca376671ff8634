/*
 * Runs one test script through an Interpreter it owns. load() checks the file, starts Python for a
 * .py file, gives non-Python scripts the suite's names.js and attaches a debugger. evaluate() runs
 * the top-level code, and the init(), exec() and cleanup() overrides call the script's functions
 * of those names. Every script failure goes through report(), which may pause an active debugger
 * before the interpreter files the error. The static ip points at the interpreter of the newest
 * test case and is cleared when that test case is destroyed.
 */
#include "interpreter/scripttestcase.h"

#include "interpreter/interpreter.h"
#include "interpreter/scriptapi.h"
#include "interpreter/scriptedobjectmap.h"
#include "interpreter/scriptlanguageinformation.h"
#include "testlib/testresult.h"

#include <QFileInfo>

namespace Pravik {

// Each constructor overwrites it; with two test cases alive it points at the newer one's
// interpreter.
Interpreter *ScriptTestCase::ip = nullptr;

ScriptTestCase::ScriptTestCase(TestResult *result, const QDir &testCaseDirectory, const RunnerFacets &runner,
                               const QStringList &scriptArguments)
    : m_result(result)
    , m_interpreter(new Interpreter(result, testCaseDirectory, runner, scriptArguments))
{
    ip = m_interpreter.get();
}

ScriptTestCase::~ScriptTestCase()
{
    // Cleared only when it still points here, so destroying an older test case keeps a newer one's
    // pointer.
    if (ip == m_interpreter.get())
        ip = nullptr;
}

bool ScriptTestCase::load(const QString &scriptFile, Debugger::DbgMode mode)
{
    const QFileInfo file(scriptFile);
    // Stored before the checks so the error result below can name the absolute path.
    m_scriptFile = file.absoluteFilePath();
    // A directory fails here as well; the detail text tells a missing file from an unreadable one
    // by exists().
    if (!file.isFile() || !file.isReadable()) {
        if (m_result)
            m_result->addError(QStringLiteral("Cannot load test script '%1'").arg(scriptFile),
                               file.exists() ? QStringLiteral("The file is not readable")
                                             : QStringLiteral("The file does not exist"),
                               {LineInfo(m_scriptFile, 0)});
        return false;
    }
    m_interpreter->sourceId(m_scriptFile);
    const ScriptLanguageInformation *language = ScriptLanguageInformation::forFile(file);
    // An unknown suffix gives null and skips starting Python; a failed start ends the load with
    // the interpreter's message.
    if (language && language->name() == QLatin1String("Python") && !m_interpreter->startPython()) {
        if (m_result)
            m_result->addError(QStringLiteral("Cannot run test script '%1'").arg(scriptFile),
                               m_interpreter->errorMessage(), {LineInfo(m_scriptFile, 0)});
        return false;
    }
    // The names of a Python suite are a module its scripts import.
    if (!m_interpreter->isPython())
        loadScriptedObjectMap();
    if (mode != Debugger::NoDebugging)
        m_interpreter->setDebugger(std::make_unique<Debugger>(m_interpreter.get(), mode));
    return true;
}

void ScriptTestCase::loadScriptedObjectMap()
{
    // cleanPath resolves the "..": for a test case in suite/tst_a this is
    // suite/shared/scripts/names.js.
    const QString path = QDir::cleanPath(
        m_interpreter->testCaseDirectory().absoluteFilePath(QStringLiteral("../shared/scripts/names.js")));
    // A suite without names.js is normal and reports nothing.
    if (!QFileInfo::exists(path))
        return;
    auto map = std::make_unique<ScriptedObjectMap>();
    QString error;
    if (!map->loadFromFile(path, &error)) {
        // The test still runs: only lookups by the names of this file will fail.
        if (m_result)
            m_result->addError(QStringLiteral("The suite's names.js could not be loaded"), error, {LineInfo(path, 0)});
        return;
    }
    // Only a fully loaded map reaches the interpreter.
    m_interpreter->setScriptedObjectMap(std::move(map));
}

bool ScriptTestCase::evaluate(const QString &scriptText)
{
    // Without a loaded file, errors name the script "test.js".
    const QString fileName = m_scriptFile.isEmpty() ? QStringLiteral("test.js") : m_scriptFile;
    if (m_interpreter->evaluate(scriptText, fileName))
        return true;
    report();
    return false;
}

void ScriptTestCase::report()
{
    Debugger *debugger = m_interpreter->debugger();
    // Pauses only in an interactive run with an active debugger, and not for an abort, so an abort
    // ends the run without stopping.
    if (debugger && isInteractive() && debugger->isActive() && !m_interpreter->errorWasAbort())
        debugger->pause(m_interpreter->errorMessage());
    m_interpreter->reportError();
}

bool ScriptTestCase::callIfDefined(const QString &function)
{
    // A function the script does not define counts as success, which makes init() and cleanup()
    // optional.
    if (!m_interpreter->hasFunction(function))
        return true;
    if (m_interpreter->callFunction(function, ObjectList()))
        return true;
    report();
    return false;
}

bool ScriptTestCase::init()
{
    return callIfDefined(QStringLiteral("init"));
}

bool ScriptTestCase::exec()
{
    // Checked here because callIfDefined() counts a missing function as success; without this a
    // script lacking main() would pass.
    if (!m_interpreter->hasFunction(QStringLiteral("main"))) {
        if (m_result)
            m_result->addError(QStringLiteral("The test script has no main() function"),
                               m_interpreter->isPython()
                                   ? QStringLiteral("A test script defines def main():, which runs the test")
                                   : QStringLiteral("A test script defines function main() { ... }, which runs the test"),
                               {LineInfo(m_scriptFile, 0)});
        return false;
    }
    return callIfDefined(QStringLiteral("main"));
}

bool ScriptTestCase::cleanup()
{
    const bool ok = callIfDefined(QStringLiteral("cleanup"));
    // Sections the script left open are closed, so the report's structure stays whole.
    ScriptApi *api = m_interpreter->api();
    // The counter reaches zero even when there is no result; with openSections at 2 this adds two
    // SectionEnd results, and a second cleanup adds none.
    for (; api->openSections > 0; --api->openSections) {
        if (m_result)
            m_result->addResult(ResultType::SectionEnd, QString(), QString(), LineInfo(), QString(), -1);
    }
    // Only the script's cleanup() decides this value; closing sections never changes it.
    return ok;
}

bool ScriptTestCase::initWrapper(const QString &name, TestResult *result)
{
    // Qt applications need no script support beyond the object model the hook announces.
    if (name.compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0)
        return true;
    if (result)
        result->addError(QStringLiteral("Toolkit wrapper '%1' is not supported").arg(name),
                         QStringLiteral("This build tests Qt applications; use the wrapper \"Qt\""), {});
    return false;
}

} // namespace Pravik
