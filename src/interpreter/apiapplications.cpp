// Script functions for applications and their contexts, waiting, handlers and source().

#include "interpreter/interpreter.h"
#include "interpreter/runnerapplications.h"
#include "interpreter/runnertestrun.h"
#include "interpreter/scriptapi.h"
#include "interpreter/scripthandles.h"
#include "interpreter/videocapture.h"
#include "objectmodel/inspector.h"
#include "objectmodel/recordingsettings.h"

#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QJSValueIterator>

namespace Pravik {

namespace {

using Context = SharedPtr<ApplicationContext>;

// Registers the script-callable functions that start, attach to or wait for applications and wrap
// the resulting contexts as script objects. It also registers per-context getters under
// "_ctx.get." and methods under "_ctx.", which take the context handle as argument 0. Each
// registered lambda checks its arguments through ApiCall and returns an undefined value as soon as
// a check fails. The start-like functions pass their result through contextOrThrow to turn a bad
// result into a script error. Event handler registration goes through installOrUninstall to
// RecordingSettings, and _source evaluates another file in the same engine.
QJSValue contextOrThrow(ApiCall &call, const Context &context, const QString &error)
{
    // A start counts as failed in three cases: the context is null, its appid is negative, or the
    // runner filled an error text even though a context came back. When the error text is empty,
    // the generic message is used instead.
    if (!context || context->appid < 0 || !error.isEmpty())
        return call.error(error.isEmpty() ? QStringLiteral("the application did not start") : error);
    // This runs only on success, so the globals are refreshed once for each application that
    // actually started or was attached to.
    call.ip()->refreshGlobalFunctions();
    return call.ip()->api()->contextToScript(context);
}

// host, port and timeout (seconds) after the first argument of start and attach.
bool connectionArguments(ApiCall &call, QString *host, int *port, int *timeout)
{
    // The checks read indices 1, 2 and 3 and stop at the first failure. An omitted port or timeout
    // stays -1. For example, ("app", "localhost") leaves port and timeout at -1.
    return call.optionalString(1, "host", host) && call.optionalInteger(2, "port", port, -1)
        && call.optionalInteger(3, "timeout", timeout, -1);
}

// A value that is not a ContextHandle QObject, including a non-object, yields an empty Context.
// Callers treat that as "not a context".
Context contextArgument(ApiCall &call)
{
    auto *handle = qobject_cast<ContextHandle *>(call.at(0).toQObject());
    return handle ? handle->context() : Context();
}

// A method of context objects; called on anything else it is a TypeError.
void addContextMethod(ScriptApi &api, RunnerApplications *applications, const QString &name,
                      std::function<QJSValue(ApiCall &, RunnerApplications *, const Context &)> method)
{
    // The wrapper rejects calls whose argument 0 is not a context before the method body runs, so
    // every method may dereference its context.
    api.add(QStringLiteral("_ctx.") + name, [applications, method](ApiCall &call) -> QJSValue {
        const Context context = contextArgument(call);
        if (!context)
            return call.typeError(QStringLiteral("must be called on an application context"));
        // Method bodies still count the context as index 0. For example, environmentVariable uses
        // atMost(2) and reads its name from index 1.
        call.setHiddenArguments(1);
        return method(call, applications, context);
    });
}

// Plain read-only values go in the getter table under "_ctx.get.". Operations that take arguments
// or act on the application go through addContextMethod.
void addContextFunctions(ScriptApi &api, RunnerApplications *applications)
{
    using Getter = std::function<QJSValue(RunnerApplications *, const Context &, ApiCall &)>;
    // Each getter receives the runner, the context and the call. Only startTime uses the call, and
    // only to reach the engine for the date conversion.
    const QList<QPair<QString, Getter>> getters = {
        {QStringLiteral("name"), [](RunnerApplications *, const Context &c, ApiCall &) { return QJSValue(c->name); }},
        {QStringLiteral("id"), [](RunnerApplications *, const Context &c, ApiCall &) { return QJSValue(c->appid); }},
        {QStringLiteral("commandLine"),
         [](RunnerApplications *, const Context &c, ApiCall &) { return QJSValue(c->commandLine); }},
        {QStringLiteral("pid"), [](RunnerApplications *r, const Context &c, ApiCall &) { return QJSValue(r->processId(c)); }},
        {QStringLiteral("isRunning"),
         [](RunnerApplications *r, const Context &c, ApiCall &) { return QJSValue(r->isRunning(c)); }},
        {QStringLiteral("host"),
         [](RunnerApplications *r, const Context &c, ApiCall &) { return QJSValue(r->hostForContext(c)); }},
        {QStringLiteral("port"),
         [](RunnerApplications *r, const Context &c, ApiCall &) { return QJSValue(int(r->portForContext(c))); }},
        {QStringLiteral("usedMemory"),
         [](RunnerApplications *r, const Context &c, ApiCall &) { return QJSValue(double(r->usedMemory(c))); }},
        {QStringLiteral("totalTime"),
         [](RunnerApplications *r, const Context &c, ApiCall &) { return QJSValue(double(r->totalTime(c))); }},
        {QStringLiteral("cwd"),
         [](RunnerApplications *r, const Context &c, ApiCall &) { return QJSValue(r->currentWorkingDirectory(c)); }},
        {QStringLiteral("osName"), [](RunnerApplications *r, const Context &c, ApiCall &) { return QJSValue(r->osName(c)); }},
        {QStringLiteral("startTime"),
         [](RunnerApplications *, const Context &c, ApiCall &call) {
             // An invalid start time becomes null rather than an invalid script date.
             return c->startTime.isValid() ? call.engine()->toScriptValue(c->startTime) : QJSValue(QJSValue::NullValue);
         }},
    };
    for (const auto &getter : getters) {
        // Copying the std::function into the capture keeps it alive after the local getters list
        // is destroyed when addContextFunctions returns.
        const Getter read = getter.second;
        // Getters check the context themselves instead of going through addContextMethod. They
        // therefore mark no hidden arguments and report "not a context" as their TypeError text.
        api.add(QStringLiteral("_ctx.get.") + getter.first, [applications, read](ApiCall &call) -> QJSValue {
            const Context context = contextArgument(call);
            return context ? read(applications, context, call) : call.typeError(QStringLiteral("not a context"));
        });
    }
    addContextMethod(api, applications, QStringLiteral("environmentVariable"),
                     [](ApiCall &call, RunnerApplications *runner, const Context &context) -> QJSValue {
                         QString name;
                         // Because the context occupies index 0, atMost(2) allows exactly one user
                         // argument, the name.
                         if (!call.atMost(2) || !call.string(1, "name", &name))
                             return QJSValue();
                         return runner->environmentVariable(context, name);
                     });
    addContextMethod(api, applications, QStringLiteral("readStdout"),
                     [](ApiCall &, RunnerApplications *runner, const Context &context) -> QJSValue {
                         return runner->readStdout(context);
                     });
    addContextMethod(api, applications, QStringLiteral("readStderr"),
                     [](ApiCall &, RunnerApplications *runner, const Context &context) -> QJSValue {
                         return runner->readStderr(context);
                     });
    addContextMethod(api, applications, QStringLiteral("isFrozen"),
                     [](ApiCall &call, RunnerApplications *runner, const Context &context) -> QJSValue {
                         int seconds = 0;
                         // An omitted seconds argument defaults to 0.
                         if (!call.atMost(2) || !call.optionalInteger(1, "seconds", &seconds, 0))
                             return QJSValue();
                         // A negative value is rejected before it reaches the runner. For example,
                         // isFrozen(-5) throws a RangeError.
                         if (seconds < 0)
                             return call.rangeError(QStringLiteral("argument 1 (seconds) must not be negative"));
                         return runner->isFrozen(context, seconds);
                     });
    addContextMethod(api, applications, QStringLiteral("detach"),
                     [](ApiCall &, RunnerApplications *runner, const Context &context) -> QJSValue {
                         return runner->detachFromApplication(context);
                     });
    // A context whose appid is negative reports "no application" instead of its description.
    addContextMethod(api, applications, QStringLiteral("toString"), [](ApiCall &, RunnerApplications *, const Context &context) -> QJSValue {
        return context->appid >= 0 ? context->description() : QStringLiteral("no application");
    });
}

// The form is chosen by argument count and by the type of the first argument. The result is
// whatever RecordingSettings returns, or false after an error has been reported on the call.
bool installOrUninstall(ApiCall &call, bool install)
{
    // (event, handler) for the whole run, (object, event, handler) for one object,
    // (className, event, handler) for every object of a class.
    RecordingSettings *settings = call.objectModel().recordingSettingsOrError(call.function());
    QString event;
    QString handler;
    // Two or fewer arguments select the run-wide form. For example, ("Crash", "onCrash") goes to
    // installGlobalEventHandler. Arguments are parsed before settings is checked, so argument
    // errors are reported first.
    if (call.count() <= 2) {
        if (!call.string(0, "event", &event) || !call.functionName(1, "handler", &handler))
            return false;
        // The settings lookup failed, so the object model's last error is reported.
        if (!settings) {
            call.error(call.objectModel().lastError());
            return false;
        }
        return install ? settings->installGlobalEventHandler(event, handler)
                       : settings->uninstallGlobalEventHandler(event, handler);
    }
    // More than three arguments fail in atMost. In this form the event and handler move to indices
    // 1 and 2.
    if (!call.atMost(3) || !call.string(1, "event", &event) || !call.functionName(2, "handler", &handler))
        return false;
    // A proxied application object is tried first. The first argument is treated as a class name
    // only when this yields null.
    if (SharedPtr<Object> object = call.ip()->api()->proxiedObject(call.at(0))) {
        if (!settings) {
            call.error(call.objectModel().lastError());
            return false;
        }
        return install ? settings->installEventHandler(object, event, handler)
                       : settings->uninstallEventHandler(object, event, handler);
    }
    QString className;
    // A target that is neither an application object nor a string gets a TypeError naming its
    // actual type.
    if (!call.at(0).isString()) {
        call.typeError(QStringLiteral("argument 1 (target) must be an application object or a class name, not %1")
                           .arg(ApiCall::typeName(call.at(0))));
        return false;
    }
    className = call.at(0).toString();
    if (!settings) {
        call.error(call.objectModel().lastError());
        return false;
    }
    return install ? settings->installClassEventHandler(className, event, handler)
                   : settings->uninstallClassEventHandler(className, event, handler);
}

} // namespace

// Context-related functions capture the runner, snooze captures the test run, and the remaining
// functions work only through the ApiCall.
void registerApplicationFunctions(ScriptApi &api, RunnerApplications *applications, RunnerTestRun *testRun)
{
    api.add(QStringLiteral("startApplication"), [applications](ApiCall &call) -> QJSValue {
        QString command, host, error;
        // These -1 defaults are passed to the runner unchanged when the script omits port or
        // timeout.
        int port = -1, timeout = -1;
        if (!call.atMost(4) || !call.string(0, "command", &command) || !connectionArguments(call, &host, &port, &timeout))
            return QJSValue();
        // The runner fills error on failure, and contextOrThrow decides between throwing and
        // wrapping.
        const Context context = applications->startApplication(command, host, port, timeout, &error);
        return contextOrThrow(call, context, error);
    });
    api.add(QStringLiteral("attachToApplication"), [applications](ApiCall &call) -> QJSValue {
        QString name, host, error;
        int port = -1, timeout = -1;
        if (!call.atMost(4) || !call.string(0, "name", &name) || !connectionArguments(call, &host, &port, &timeout))
            return QJSValue();
        const Context context = applications->attachToApplication(name, host, port, timeout, &error);
        return contextOrThrow(call, context, error);
    });
    api.add(QStringLiteral("startLauncher"), [applications](ApiCall &call) -> QJSValue {
        QString name, host, error;
        int port = -1, timeout = -1;
        // atMost(5) leaves room for the optional configuration at index 4.
        if (!call.atMost(5) || !call.string(0, "launcher", &name) || !connectionArguments(call, &host, &port, &timeout))
            return QJSValue();
        QVariantMap configuration;
        if (call.has(4)) {
            // Arrays and functions are also objects in script, so they are excluded explicitly and
            // only a plain object is accepted.
            if (!call.at(4).isObject() || call.at(4).isArray() || call.at(4).isCallable())
                return call.typeError(QStringLiteral("argument 5 (configuration) must be an object, not %1")
                                          .arg(ApiCall::typeName(call.at(4))));
            configuration = call.at(4).toVariant().toMap();
        }
        const Context context = applications->startLauncher(name, host, port, timeout, configuration, &error);
        return contextOrThrow(call, context, error);
    });
    api.add(QStringLiteral("waitForApplicationLaunch"), [applications](ApiCall &call) -> QJSValue {
        int timeout = -1;
        QString error;
        // An omitted timeout stays -1 and is passed on as is.
        if (!call.atMost(1) || !call.optionalInteger(0, "timeout", &timeout, -1))
            return QJSValue();
        const Context context = applications->waitForApplicationLaunch(timeout, &error);
        return contextOrThrow(call, context, error);
    });
    api.add(QStringLiteral("applicationContextList"), [applications](ApiCall &call) -> QJSValue {
        const QList<Context> contexts = applications->applicationContextList();
        // The array is presized to the context count and filled by index in list order.
        QJSValue list = call.engine()->newArray(static_cast<uint>(contexts.size()));
        quint32 index = 0;
        for (const Context &context : contexts)
            list.setProperty(index++, call.ip()->api()->contextToScript(context));
        return list;
    });
    api.add(QStringLiteral("currentApplicationContext"), [applications](ApiCall &call) -> QJSValue {
        // An empty name asks the runner for the current context. Unlike applicationContext(name),
        // the result is wrapped without checking for null or a negative appid.
        return call.ip()->api()->contextToScript(applications->applicationContext(QString()));
    });
    api.add(QStringLiteral("defaultApplicationContext"), [applications](ApiCall &call) -> QJSValue {
        return call.ip()->api()->contextToScript(applications->defaultApplicationContext());
    });
    api.add(QStringLiteral("applicationContext"), [applications](ApiCall &call) -> QJSValue {
        QString name;
        if (!call.string(0, "name", &name))
            return QJSValue();
        const Context context = applications->applicationContext(name);
        // A named lookup throws when the context is missing or has no running application
        // (negative appid).
        if (!context || context->appid < 0)
            return call.error(QStringLiteral("no application named '%1' is running").arg(name));
        return call.ip()->api()->contextToScript(context);
    });
    api.add(QStringLiteral("setApplicationContext"), [applications](ApiCall &call) -> QJSValue {
        Context context;
        // call.context validates argument 0 as a context. The runner's return value is passed
        // straight back to the script.
        if (!call.atMost(1) || !call.context(0, "context", &context))
            return QJSValue();
        return applications->setApplicationContext(context);
    });
    addContextFunctions(api, applications);

    api.add(QStringLiteral("snooze"), [testRun](ApiCall &call) -> QJSValue {
        double seconds = 0;
        // seconds is a double, so fractional waits such as 0.5 are accepted. No sign check is done
        // here.
        if (!call.atMost(1) || !call.number(0, "seconds", &seconds))
            return QJSValue();
        testRun->snooze(seconds);
        return QJSValue();
    });
    api.add(QStringLiteral("installEventHandler"),
            [](ApiCall &call) -> QJSValue { return installOrUninstall(call, true); });
    api.add(QStringLiteral("uninstallEventHandler"),
            [](ApiCall &call) -> QJSValue { return installOrUninstall(call, false); });
    api.add(QStringLiteral("startVideoCapture"), [](ApiCall &call) -> QJSValue {
        Context context;
        // An omitted context leaves it empty, and it is passed that way to startVideoCapture.
        if (!call.atMost(1) || !call.optionalContext(0, "context", &context))
            return QJSValue();
        const FunctionCallResult<void> started = startVideoCapture(context, call.ip());
        // A failed start becomes a script error carrying the result's error text.
        if (started.failed())
            return call.error(started.errorText());
        return QJSValue();
    });
    api.add(QStringLiteral("_source"), [](ApiCall &call) -> QJSValue {
        QString path;
        if (!call.atMost(1) || !call.string(0, "path", &path))
            return QJSValue();
        // Relative paths start at the file that calls source().
        if (QFileInfo(path).isRelative()) {
            // An empty caller file name falls back to the test case directory. For example,
            // "lib/util.js" sourced from /tests/case1/test.js resolves to
            // /tests/case1/lib/util.js.
            const LineInfo caller = call.ip()->currentPosition();
            const QDir base = caller.fileName().isEmpty() ? call.ip()->testCaseDirectory()
                                                          : QFileInfo(caller.fileName()).absoluteDir();
            path = base.filePath(path);
        }
        QFile file(path);
        // Text mode converts platform line endings while reading. An open failure reports the
        // resolved path together with the system's error text.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return call.error(QStringLiteral("cannot read '%1': %2").arg(path, file.errorString()));
        const QString absolute = QFileInfo(path).absoluteFilePath();
        // The absolute path is registered with the interpreter before evaluation. The same path is
        // given to evaluate as the file name.
        call.ip()->sourceId(absolute);
        // The file is decoded as UTF-8 and evaluated in the calling engine, so its top-level
        // definitions land in the same global scope.
        const QJSValue result = call.engine()->evaluate(QString::fromUtf8(file.readAll()), absolute);
        // On success the script's final value is discarded and undefined is returned.
        if (!result.isError())
            return QJSValue();
        // An evaluation error is not thrown here. It is returned as {failed: true, error} so that
        // the script-side caller of _source can decide how to raise it.
        QJSValue outcome = call.engine()->newObject();
        outcome.setProperty(QStringLiteral("failed"), true);
        outcome.setProperty(QStringLiteral("error"), result);
        return outcome;
    });
}

} // namespace Pravik
