/*
 * Runs a test case's scripts in a QJSEngine with the script API installed, or hands them to a
 * Python engine loaded at run time from a shared library. The constructor registers the API
 * function groups, evaluates the prelude and keeps the object its setup function returns as
 * m_internals; later methods call its guarded, callStack and globalFunction helpers. Each entry
 * point clears the kept error, runs code, and turns a throw, an abort or an interrupt into a
 * message and call stack through takeEvaluationResult, takeGuardedResult and keepError, which
 * reportError passes on. s_selfMutex and m_interruptMutex let interrupts come from other threads.
 */
#include "interpreter/interpreter.h"

#include "interpreter/runnerartifacts.h"

#include "interpreter/debugger.h"
#include "interpreter/prelude.h"
#include "interpreter/pythonscripts.h"
#include "interpreter/scriptapi.h"
#include "interpreter/scriptcontext.h"
#include "interpreter/scriptedobjectmap.h"
#include "objectmodel/class.h"
#include "objectmodel/method.h"
#include "testlib/testresult.h"

#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QQmlEngine>

#include <cstdio>
#include <dlfcn.h>

namespace Pravik {

// Behaves as a stack: each constructor makes itself current and keeps the one before in
// m_previous, and the destructor puts that back only if it is still current.
Interpreter *Interpreter::s_self = nullptr;

namespace {

// Whether this process has tried to load Python; once it has, CPython stays in it for good.
bool s_pythonTried = false;

// The Python library's entry, loaded from the interpreter library's own folder on first use;
// null with the reason in error when it cannot be loaded.
PythonScriptsEntry pythonScriptsEntry(QString *error)
{
    // Function-local statics make the load happen once per process: later calls get the same
    // entry, or the same error text, without trying again.
    static PythonScriptsEntry s_entry = nullptr;
    static QString s_error;
    static bool s_tried = false;
    if (!s_tried) {
        s_tried = true;
        s_pythonTried = true;
        Dl_info info{};
        // dladdr on this function's own address names the shared object that holds it, so the
        // Python library is looked for beside it; if dladdr fails, the directory is empty and the
        // path is "/" followed by the library name.
        const QString directory = dladdr(reinterpret_cast<void *>(&pythonScriptsEntry), &info) && info.dli_fname
                                      ? QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath()
                                      : QString();
        const QString path = directory + QLatin1Char('/') + QLatin1String(PythonLibrary);
        // Global: CPython's extension modules take the interpreter's symbols from the process.
        void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_GLOBAL);
        // dlsym runs only on a handle dlopen returned; dlerror then reports whichever of the two
        // calls failed.
        if (handle)
            s_entry = reinterpret_cast<PythonScriptsEntry>(dlsym(handle, PythonScriptsEntryName));
        if (!s_entry)
            s_error = QString::fromLocal8Bit(dlerror());
    }
    *error = s_error;
    return s_entry;
}

// Guards s_self for interruptCurrent(), which other threads call.
QMutex s_selfMutex;

} // namespace

// m_previous is read from s_self before the body replaces it.
Interpreter::Interpreter(TestResult *result, const QDir &testCaseDirectory, const RunnerFacets &runner,
                         const QStringList &scriptArguments)
    : m_testResult(result)
    , m_testCaseDirectory(testCaseDirectory)
    , m_runner(runner)
    , m_scriptArguments(scriptArguments)
    , m_engine(new QJSEngine)
    , m_api(new ScriptApi(this))
    , m_previous(s_self)
{
    {
        // Under the lock, interruptCurrent() on another thread reaches either the earlier
        // interpreter or this one, never a half-set pointer.
        QMutexLocker lock(&s_selfMutex);
        s_self = this;
    }
    m_engine->installExtensions(QJSEngine::ConsoleExtension);

    // Each group of script functions gets the facets of the runner it uses, and no others.
    registerApplicationFunctions(*m_api, m_runner.applications, m_runner.testRun);
    registerObjectFunctions(*m_api, m_runner.objects);
    registerObjectMapFunctions(*m_api, m_runner.objects);
    registerTestFunctions(*m_api, m_runner.artifacts);
    registerRemoteFunctions(*m_api, m_runner.remoteHost);
    registerTestDataFunctions(*m_api);
    registerFileFunctions(*m_api);

    // The API's function names go to the prelude's setup function, together with the global object
    // and the wrapped API object.
    QJSValue names = m_engine->newArray();
    quint32 index = 0;
    for (const QString &name : m_api->functionNames())
        names.setProperty(index++, name);
    QJSValue setup = m_engine->evaluate(preludeScript(), ScriptContext::internalFileName());
    // The interpreter owns the API object; the engine must not collect it.
    QQmlEngine::setObjectOwnership(m_api.get(), QQmlEngine::CppOwnership);
    // The returned object is kept as m_internals; callFunction, callStack and
    // refreshGlobalFunctions read their helpers from it.
    m_internals = setup.call({m_engine->globalObject(), m_engine->newQObject(m_api.get()), names});
    // The prelude is part of this library: if it fails, every script would fail obscurely.
    Q_ASSERT_X(!m_internals.isError() && m_internals.isObject(), "Interpreter",
               qPrintable(m_internals.toString() + QLatin1Char(' ') + m_internals.property(QStringLiteral("stack")).toString()));

    // Each script argument becomes one string in the global scriptArguments array, in the given
    // order.
    QJSValue arguments = m_engine->newArray();
    index = 0;
    for (const QString &argument : m_scriptArguments)
        arguments.setProperty(index++, argument);
    m_engine->globalObject().setProperty(QStringLiteral("scriptArguments"), arguments);
    // Comes last because it needs m_internals and must see the API globals already defined, so
    // that it skips their names.
    refreshGlobalFunctions();
}

Interpreter::~Interpreter()
{
    // m_python is dropped under the interrupt lock so that an interrupt() from another thread
    // never reaches a Python engine that is being destroyed.
    m_debugger.reset();
    {
        QMutexLocker lock(&m_interruptMutex);
        m_python.reset();
    }
    {
        QMutexLocker lock(&s_selfMutex);
        if (s_self == this)
            s_self = m_previous;
    }
    // The engine's objects may still refer to the API object while they are collected.
    m_internals = QJSValue();
    // Script values are released and the engine destroyed before the API object, which the
    // engine's objects may still use while they are collected.
    m_api->releaseScriptValues();
    m_engine.reset();
    m_api.reset();
}

bool Interpreter::pythonLoaded()
{
    return s_pythonTried;
}

Interpreter *Interpreter::self()
{
    return s_self;
}

void Interpreter::setScriptedObjectMap(std::unique_ptr<ScriptedObjectMap> map)
{
    m_scriptedObjectMap = std::move(map);
}

void Interpreter::setDebugger(std::unique_ptr<Debugger> debugger)
{
    m_debugger = std::move(debugger);
}

bool Interpreter::startPython()
{
    // Calling it again once Python runs changes nothing.
    if (m_python)
        return true;
    QString loadError;
    const PythonScriptsEntry entry = pythonScriptsEntry(&loadError);
    if (!entry) {
        clearError();
        m_errorMessage = QStringLiteral("Python is not available: %1").arg(loadError);
        return false;
    }
    std::unique_ptr<PythonScripts> python(entry(this));
    if (!python->isValid()) {
        clearError();
        m_errorMessage = QStringLiteral("Python is not available: %1").arg(python->setupError());
        return false;
    }
    // interrupt() reads m_python under this lock, so it sees either the JavaScript engine or the
    // new Python engine as the one to stop.
    QMutexLocker lock(&m_interruptMutex);
    m_python = std::move(python);
    // An interrupt that came while the engine was being set up went to the JavaScript engine,
    // which runs no script now: the Python script must not start without it.
    if (!m_interruptReason.isEmpty()) {
        // Clears the flag so that the JavaScript engine, still used for API values, does not stop
        // at its next statement.
        m_engine->setInterrupted(false);
        m_python->interrupt();
    }
    return true;
}

void Interpreter::raiseError(ScriptErrorKind kind, const QString &message)
{
    // Counted even under Python, so callers can tell by raisedErrorCount() that a call raised.
    ++m_raisedErrors;
    m_lastRaisedError = message;
    if (m_python) {
        m_python->raise(kind, message);
        return;
    }
    // Type maps to TypeError and Range to RangeError; any other kind becomes a GenericError.
    QJSValue::ErrorType type = QJSValue::GenericError;
    if (kind == ScriptErrorKind::Type)
        type = QJSValue::TypeError;
    else if (kind == ScriptErrorKind::Range)
        type = QJSValue::RangeError;
    m_engine->throwError(type, message);
}

void Interpreter::setError(const QString &message, const QString &detail, const std::vector<LineInfo> &callStack,
                           bool wasAbort)
{
    m_errorMessage = message;
    m_errorDetail = detail;
    m_errorCallStack = callStack;
    m_errorWasAbort = wasAbort;
}

QString Interpreter::takeInterruptReason()
{
    QMutexLocker lock(&m_interruptMutex);
    QString reason = m_interruptReason;
    m_interruptReason.clear();
    return reason;
}

bool Interpreter::hasFunction(const QString &name)
{
    if (m_python)
        return m_python->hasFunction(name);
    return m_engine->globalObject().property(name).isCallable();
}

bool Interpreter::callFunction(const QString &name, const ObjectList &arguments)
{
    clearError();
    if (m_python) {
        // Under Python the arguments are still turned into JavaScript values, which the Python
        // engine receives.
        QJSValueList values;
        for (int i = 0; i < arguments.size(); ++i)
            values.append(m_api->toScript(arguments.at(i)));
        return m_python->callFunction(name, values);
    }
    const QJSValue function = m_engine->globalObject().property(name);
    if (!function.isCallable()) {
        m_errorMessage = QStringLiteral("The script has no function named '%1'").arg(name);
        return false;
    }
    QJSValue argumentArray = m_engine->newArray(static_cast<uint>(arguments.size()));
    for (int i = 0; i < arguments.size(); ++i)
        argumentArray.setProperty(static_cast<quint32>(i), m_api->toScript(arguments.at(i)));
    // The prelude's guarded helper calls the function with an undefined this and returns an object
    // describing the result, which takeGuardedResult reads.
    const QJSValue outcome = m_internals.property(QStringLiteral("guarded"))
                                 .call({function, QJSValue(QJSValue::UndefinedValue), argumentArray});
    return takeGuardedResult(outcome);
}

void Interpreter::showError(const QString &text)
{
    // A newline is added and the UTF-8 bytes are written and flushed at once, so the text shows up
    // even when standard error is buffered.
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

bool Interpreter::evaluate(const QString &text, const QString &fileName)
{
    clearError();
    const QString path = QFileInfo(fileName).absoluteFilePath();
    // Registers the absolute path before the run, so the debugger has a source id for it; the
    // engine gets the same path, so stack frames match it.
    sourceId(path);
    if (m_python)
        return m_python->evaluate(text, path);
    return takeEvaluationResult(m_engine->evaluate(text, path));
}

bool Interpreter::evaluateFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        clearError();
        m_errorMessage = QStringLiteral("Cannot read script '%1': %2").arg(fileName, file.errorString());
        return false;
    }
    // The file is decoded as UTF-8.
    return evaluate(QString::fromUtf8(file.readAll()), fileName);
}

namespace {

// The engine does not stop at an error thrown while it looks a method up on an object
// proxy: calling a member the object lacks reports "Property 'x' of object <the proxy's
// own error> is not a function". The proxy's error is the one to show.
QString withoutLookupNoise(const QString &message)
{
    // For "TypeError: Property 'click' of object TypeError: button has no property or method
    // 'click' is not a function" the result is "TypeError: button has no property or method
    // 'click'"; the backreference requires the same name in both places, and any other message is
    // returned unchanged.
    static const QRegularExpression s_noise(
        QStringLiteral("^TypeError: Property '([^']*)' of object (TypeError: .* has no property or method '\\1'.*) is not a function$"));
    const QRegularExpressionMatch match = s_noise.match(message);
    return match.hasMatch() ? match.captured(2) : message;
}

} // namespace

void Interpreter::clearError()
{
    m_errorMessage.clear();
    m_errorDetail.clear();
    m_errorCallStack.clear();
    m_errorWasAbort = false;
}

bool Interpreter::takeEvaluationResult(const QJSValue &result)
{
    // The flag is reset so that the next evaluation is not stopped at once; an interrupt counts as
    // a failure even when the result is not an error.
    const bool interrupted = m_engine->isInterrupted();
    if (interrupted)
        m_engine->setInterrupted(false);
    if (!result.isError() && !interrupted)
        return true;
    keepError(result);
    return false;
}

bool Interpreter::takeGuardedResult(const QJSValue &outcome, QJSValue *value)
{
    const bool interrupted = m_engine->isInterrupted();
    if (interrupted)
        m_engine->setInterrupted(false);
    // The function returned normally and no interrupt came: the value is handed over when asked
    // for.
    if (outcome.isObject() && outcome.property(QStringLiteral("ok")).toBool() && !interrupted) {
        if (value)
            *value = outcome.property(QStringLiteral("value"));
        return true;
    }
    if (outcome.isError() || interrupted) {
        // The guard itself was cut short (an interrupt ends even catch blocks).
        keepError(outcome);
        return false;
    }
    clearError();
    // An intended end such as "fatal" becomes "test.fatal" with errorWasAbort set, so
    // reportError() leaves it out; its position is the last API call.
    const QString abort = outcome.property(QStringLiteral("abort")).toString();
    if (!abort.isEmpty()) {
        m_errorWasAbort = true;
        m_errorMessage = QStringLiteral("test.%1").arg(abort);
        m_errorCallStack = {m_lastPosition};
        return false;
    }
    const QString name = outcome.property(QStringLiteral("name")).toString();
    const QString message = outcome.property(QStringLiteral("message")).toString();
    // With a name, "TypeError" and "x" give "TypeError: x"; a thrown value without a name gives
    // "Uncaught exception: " and its message.
    m_errorMessage = name.isEmpty() ? QStringLiteral("Uncaught exception: %1").arg(message)
                                    : withoutLookupNoise(QStringLiteral("%1: %2").arg(name, message));
    m_errorCallStack = ScriptContext::parseStack(outcome.property(QStringLiteral("stack")).toString());
    // With no stack to parse, the last position an API call noted stands in as the only frame.
    if (m_errorCallStack.empty() && !m_lastPosition.isEmpty())
        m_errorCallStack.push_back(m_lastPosition);
    return false;
}

void Interpreter::keepError(const QJSValue &error)
{
    clearError();
    QString reason;
    {
        // The reason is taken and cleared under the lock, so each interrupt is reported once.
        QMutexLocker lock(&m_interruptMutex);
        reason = m_interruptReason;
        m_interruptReason.clear();
    }
    // An interrupt is recognised by a kept reason or by the engine's own "Interrupted" message.
    if (!reason.isEmpty() || error.property(QStringLiteral("message")).toString() == QLatin1String("Interrupted")) {
        m_errorMessage = QStringLiteral("Script interrupted: %1")
                             .arg(reason.isEmpty() ? QStringLiteral("no reason given") : reason);
        if (!m_lastPosition.isEmpty())
            m_errorCallStack.push_back(m_lastPosition);
        return;
    }
    m_errorMessage = withoutLookupNoise(error.toString());
    m_errorCallStack = ScriptContext::parseStack(error.property(QStringLiteral("stack")).toString());
    if (m_errorCallStack.empty()) {
        // Syntax errors carry no stack, only the position of the fault.
        const QString file = error.property(QStringLiteral("fileName")).toString();
        const int line = error.property(QStringLiteral("lineNumber")).toInt();
        const std::vector<LineInfo> where =
            ScriptContext::parseStack(QStringLiteral("@%1:%2").arg(file).arg(line));
        if (!where.empty() && line > 0)
            m_errorCallStack = where;
        else if (!m_lastPosition.isEmpty())
            m_errorCallStack.push_back(m_lastPosition);
    }
}

void Interpreter::reportError()
{
    // Nothing is reported for an intended abort, when there is no error, or without a test result.
    if (m_errorWasAbort || m_errorMessage.isEmpty() || !m_testResult)
        return;
    m_testResult->addError(m_errorMessage, m_errorDetail, m_errorCallStack);
    if (m_runner.artifacts)
        m_runner.artifacts->attachFailureScreenshot(m_errorCallStack.empty() ? LineInfo() : m_errorCallStack.front());
}

void Interpreter::interrupt(const QString &reason)
{
    QMutexLocker lock(&m_interruptMutex);
    // An empty reason becomes "stopped by the runner"; the reason kept here is what keepError()
    // and takeInterruptReason() later read.
    m_interruptReason = reason.isEmpty() ? QStringLiteral("stopped by the runner") : reason;
    if (m_python)
        m_python->interrupt();
    else
        m_engine->setInterrupted(true);
}

void Interpreter::interruptCurrent(const QString &reason)
{
    // While this lock is held, the interpreter cannot finish leaving s_self, so its destructor
    // cannot reach the engine's destruction during the interrupt.
    QMutexLocker lock(&s_selfMutex);
    if (s_self)
        s_self->interrupt(reason);
}

std::vector<LineInfo> Interpreter::currentCallStack()
{
    // SIZE_MAX lets every frame through.
    return callStack(SIZE_MAX);
}

void Interpreter::notePosition()
{
    // A limit of 1 parses only the innermost frame, enough to update lastPosition().
    callStack(1);
}

std::vector<LineInfo> Interpreter::callStack(size_t limit)
{
    std::vector<LineInfo> frames;
    if (m_python) {
        frames = m_python->callStack();
    } else {
        // A function compiled once: every script call asks, and compiling a snippet each time
        // cost a property read more than its round trip to the application.
        const QJSValue stack = m_internals.property(QStringLiteral("callStack")).call();
        frames = ScriptContext::parseStack(stack.toString(), limit);
    }
    // An empty stack leaves lastPosition() at the last known place.
    if (!frames.empty())
        m_lastPosition = frames.front();
    return frames;
}

LineInfo Interpreter::currentPosition()
{
    const std::vector<LineInfo> frames = currentCallStack();
    return frames.empty() ? LineInfo() : frames.front();
}

bool Interpreter::debuggerPosition(int *id, int *line)
{
    const LineInfo position = currentPosition();
    if (position.isEmpty())
        return false;
    *id = sourceId(position.fileName());
    *line = position.lineNumber();
    return true;
}

int Interpreter::sourceId(const QString &fileName)
{
    // Ids are indices into m_sources in first-seen order: the first file is 0, the next 1, and the
    // same path again returns its id.
    auto it = m_sourceIds.constFind(fileName);
    if (it != m_sourceIds.constEnd())
        return it.value();
    m_sources.append(fileName);
    const int id = m_sources.size() - 1;
    m_sourceIds.insert(fileName, id);
    return id;
}

QString Interpreter::sourceFileName(int id) const
{
    // An id out of range gives an empty name.
    return id >= 0 && id < m_sources.size() ? m_sources.at(id) : QString();
}

void Interpreter::refreshGlobalFunctions()
{
    QJSValue define = m_internals.property(QStringLiteral("globalFunction"));
    QJSValue global = m_engine->globalObject();
    for (const Method *method : Class::globalClass()->methods()) {
        const QString &name = method->name();
        // Each name is defined only once; names skipped below are not kept, so the next refresh
        // checks them again.
        if (m_knownGlobalFunctions.contains(name))
            continue;
        // A script's own function or an API function of that name wins.
        if (!global.property(name).isUndefined())
            continue;
        define.call({name});
        m_knownGlobalFunctions.append(name);
    }
    if (m_python)
        m_python->defineGlobals(m_knownGlobalFunctions);
}

} // namespace Pravik
