// Extra server connections and the file system of the server's machine.

#include "interpreter/interpreter.h"
#include "interpreter/runnerremotehost.h"
#include "interpreter/scriptapi.h"

#include <QJSEngine>
#include <QJSValueIterator>

namespace Pravik {

namespace {

// Turns a host call's outcome into the script's result: an empty error text means success and the
// value passes through, while any error text replaces the value with a script error raised through
// call.error.
QJSValue checked(ApiCall &call, const QJSValue &value, const QString &error)
{
    return error.isEmpty() ? value : call.error(error);
}

using Host = RunnerRemoteHost;

// Each connection method gets the handle first; parameters are counted from there.
using RemoteFunction = std::function<QJSValue(ApiCall &, Host *, int handle, QString *error)>;

// Registers one "_remote.<name>" function whose first script argument is the connection handle,
// followed by up to `parameters` arguments of its own. The wrapper reads the handle, runs
// `function` with an error slot and turns a filled slot into a script error.
void addRemote(ScriptApi &api, Host *remoteHost, const QString &name, int parameters, RemoteFunction function)
{
    api.add(QStringLiteral("_remote.") + name, [remoteHost, parameters, function](ApiCall &call) -> QJSValue {
        // Marks the leading handle as hidden. That is why argument descriptions further down count
        // from the first argument after it, for example describe(0, "command") for at(1).
        call.setHiddenArguments(1);
        // The limit is parameters + 1 because the hidden handle is still counted among the call's
        // arguments.
        if (!call.atMost(parameters + 1))
            return QJSValue();
        QString error;
        const QJSValue value = function(call, remoteHost, call.at(0).toInt(), &error);
        // A failed call means one of the argument checks inside `function` has already raised its
        // own error, so its value and error text are dropped. Otherwise checked() decides between
        // the value and the host's error text.
        return call.failed() ? QJSValue() : checked(call, value, error);
    });
}

} // namespace

// Adds connectToServer plus the "_remote.*" functions it relies on. Each of these takes the
// integer handle that connectToServer obtained and forwards to remoteHost with that handle and an
// error slot.
void registerRemoteFunctions(ScriptApi &api, RunnerRemoteHost *remoteHost)
{
    api.add(QStringLiteral("connectToServer"), [remoteHost](ApiCall &call) -> QJSValue {
        QString host, error;
        // -1 is both the initial value and the default passed to optionalInteger, so an omitted
        // port reaches connectToPravikServer as -1.
        int port = -1;
        if (!call.atMost(2) || !call.optionalString(0, "host", &host) || !call.optionalInteger(1, "port", &port, -1))
            return QJSValue();
        // With no arguments the default server is used. With a host, the host is passed together
        // with the port or -1.
        const int handle = call.has(0) ? remoteHost->connectToPravikServer(host, port, &error)
                                       : remoteHost->connectToDefaultPravikServer(&error);
        // A negative handle marks failure. The host may leave the error empty, hence the fallback
        // text "no connection".
        if (handle < 0)
            return call.error(error.isEmpty() ? QStringLiteral("no connection") : error);
        // The script never sees the bare handle: it is passed to the interpreter's internal
        // makeConnection helper, and whatever that returns becomes the result of connectToServer.
        return call.ip()->internals().property(QStringLiteral("makeConnection")).call({handle});
    });
    // Returns undefined on success. An error text that the host writes while closing still becomes
    // a script error through checked().
    addRemote(api, remoteHost, QStringLiteral("close"), 0, [](ApiCall &, Host *r, int h, QString *e) {
        r->closePravikServerConnection(h, e);
        return QJSValue();
    });
    addRemote(api, remoteHost, QStringLiteral("exists"), 1, [](ApiCall &c, Host *r, int h, QString *e) -> QJSValue {
        QString path;
        return c.string(1, "path", &path) ? QJSValue(r->remotePathExists(h, path, e)) : QJSValue();
    });
    addRemote(api, remoteHost, QStringLiteral("rename"), 2, [](ApiCall &c, Host *r, int h, QString *e) -> QJSValue {
        QString from, to;
        return c.string(1, "oldPath", &from) && c.string(2, "newPath", &to)
            ? QJSValue(r->remoteRenamePath(h, from, to, e)) : QJSValue();
    });
    // The optional flag defaults to false when omitted and is forwarded unchanged to the host.
    addRemote(api, remoteHost, QStringLiteral("createPath"), 2, [](ApiCall &c, Host *r, int h, QString *e) -> QJSValue {
        QString path;
        bool flag = false;
        return c.string(1, "path", &path) && c.optionalBoolean(2, "flag", &flag, false)
            ? QJSValue(r->remoteCreatePath(h, path, flag, e)) : QJSValue();
    });
    addRemote(api, remoteHost, QStringLiteral("deletePath"), 2, [](ApiCall &c, Host *r, int h, QString *e) -> QJSValue {
        QString path;
        bool flag = false;
        return c.string(1, "path", &path) && c.optionalBoolean(2, "flag", &flag, false)
            ? QJSValue(r->remoteDeletePath(h, path, flag, e)) : QJSValue();
    });
    // An omitted encoding stays an empty string, and the host receives it as such.
    addRemote(api, remoteHost, QStringLiteral("createTextFile"), 3, [](ApiCall &c, Host *r, int h, QString *e) -> QJSValue {
        QString path, text, encoding;
        return c.string(1, "path", &path) && c.string(2, "text", &text) && c.optionalString(3, "encoding", &encoding)
            ? QJSValue(r->remoteCreateFile(h, path, text, encoding, e)) : QJSValue();
    });
    addRemote(api, remoteHost, QStringLiteral("deleteFile"), 1, [](ApiCall &c, Host *r, int h, QString *e) -> QJSValue {
        QString path;
        return c.string(1, "path", &path) ? QJSValue(r->remoteDeleteFile(h, path, e)) : QJSValue();
    });
    addRemote(api, remoteHost, QStringLiteral("copy"), 3, [](ApiCall &c, Host *r, int h, QString *e) -> QJSValue {
        QString from, to;
        bool flag = false;
        return c.string(1, "source", &from) && c.string(2, "destination", &to) && c.optionalBoolean(3, "flag", &flag, false)
            ? QJSValue(r->remoteCopyPath(h, from, to, flag, e)) : QJSValue();
    });
    addRemote(api, remoteHost, QStringLiteral("upload"), 2, [](ApiCall &c, Host *r, int h, QString *e) -> QJSValue {
        QString local, remote;
        return c.string(1, "localPath", &local) && c.string(2, "remotePath", &remote)
            ? QJSValue(r->remoteUploadFile(h, local, remote, e)) : QJSValue();
    });
    addRemote(api, remoteHost, QStringLiteral("download"), 2, [](ApiCall &c, Host *r, int h, QString *e) -> QJSValue {
        QString remote, local;
        return c.string(1, "remotePath", &remote) && c.string(2, "localPath", &local)
            ? QJSValue(r->remoteDownloadFile(h, remote, local, e)) : QJSValue();
    });
    // The host's result is converted to a script value by the engine, whatever structure
    // getRemoteDirectoryContent returns.
    addRemote(api, remoteHost, QStringLiteral("listDirectory"), 2, [](ApiCall &c, Host *r, int h, QString *e) -> QJSValue {
        QString path;
        bool flag = false;
        if (!c.string(1, "path", &path) || !c.optionalBoolean(2, "flag", &flag, false))
            return QJSValue();
        return c.engine()->toScriptValue(r->getRemoteDirectoryContent(h, path, flag, e));
    });
    addRemote(api, remoteHost, QStringLiteral("pathProperty"), 2, [](ApiCall &c, Host *r, int h, QString *e) -> QJSValue {
        QString path, property;
        if (!c.string(1, "path", &path) || !c.string(2, "property", &property))
            return QJSValue();
        return c.engine()->toScriptValue(r->getRemotePathProperty(h, path, property, e));
    });
    addRemote(api, remoteHost, QStringLiteral("environmentVariable"), 1, [](ApiCall &c, Host *r, int h, QString *e) -> QJSValue {
        QString name;
        return c.string(1, "name", &name) ? QJSValue(r->getRemoteEnvironmentVariable(h, name, e)) : QJSValue();
    });
    // execute(["make", "check"], {cwd, environment, timeout, mergeStderr, detached, stdin}):
    // the program runs on the server's machine with an argument list, never through a shell.
    addRemote(api, remoteHost, QStringLiteral("execute"), 2, [](ApiCall &c, Host *r, int h, QString *e) -> QJSValue {
        // Index 1 is the command array, because index 0 is the hidden handle.
        const QJSValue command = c.at(1);
        // Anything that is not an array counts as length 0, so it is rejected below in the same
        // way as an empty array.
        const int length = command.isArray() ? command.property(QStringLiteral("length")).toInt() : 0;
        QVariantList words;
        for (int i = 0; i < length; ++i) {
            const QJSValue word = command.property(quint32(i));
            // The loop stops at the first non-string element, which leaves words shorter than
            // length. For ["make", 3], length is 2 but words has 1 entry, so the check below
            // rejects it.
            if (!word.isString())
                break;
            words << word.toString();
        }
        // describe(0, ...) names the command by its position after the hidden handle, and
        // describe(1, ...) names the options.
        if (length == 0 || words.size() != length)
            return c.typeError(QStringLiteral("%1 must be a non-empty array of strings, not %2")
                                   .arg(ApiCall::describe(0, "command"), ApiCall::typeName(command)));

        // Without options an empty object stands in, so every option() lookup yields undefined and
        // takes its default.
        const QJSValue options = c.has(2) ? c.at(2) : c.engine()->newObject();
        // Arrays and functions are objects in JavaScript too, so they are excluded explicitly.
        if (!options.isObject() || options.isArray() || options.isCallable())
            return c.typeError(QStringLiteral("%1 must be an object, not %2")
                                   .arg(ApiCall::describe(1, "options"), ApiCall::typeName(options)));
        const auto option = [&options](const char *name) { return options.property(QLatin1String(name)); };
        const auto optionError = [&c](const char *name, const char *expected, const QJSValue &value) {
            return c.typeError(QStringLiteral("option %1 must be %2, not %3")
                                   .arg(QLatin1String(name), QLatin1String(expected), ApiCall::typeName(value)));
        };
        // cwd and stdin may be absent or strings; any other type is rejected before anything runs.
        for (const char *name : {"cwd", "stdin"}) {
            if (!option(name).isUndefined() && !option(name).isString())
                return optionError(name, "a string", option(name));
        }
        for (const char *name : {"mergeStderr", "detached"}) {
            if (!option(name).isUndefined() && !option(name).isBool())
                return optionError(name, "a boolean", option(name));
        }
        const QJSValue timeout = option("timeout");
        // The timeout must be a non-negative number. It is later passed through toInt(), which
        // truncates it, so 1500.7 becomes 1500, and an absent timeout becomes 0.
        if (!timeout.isUndefined() && (!timeout.isNumber() || timeout.toNumber() < 0))
            return optionError("timeout", "a number of milliseconds", timeout);
        QVariantMap environment;
        const QJSValue environmentValue = option("environment");
        if (!environmentValue.isUndefined()) {
            if (!environmentValue.isObject() || environmentValue.isArray())
                return optionError("environment", "an object", environmentValue);
            // Walks the environment object's properties. The first value that is not a string
            // aborts with an error, so {PATH: 1} is refused, and nothing is passed on partially.
            QJSValueIterator it(environmentValue);
            while (it.hasNext()) {
                it.next();
                if (!it.value().isString())
                    return optionError("environment", "an object of strings", it.value());
                environment.insert(it.name(), it.value().toString());
            }
        }

        // Absent cwd and stdin become null strings. Absent mergeStderr and detached are undefined,
        // and toBool() turns them into false.
        const QVariantMap result = r->executeCommand(
            h, words, option("cwd").isString() ? option("cwd").toString() : QString(), environment,
            timeout.isUndefined() ? 0 : timeout.toInt(), option("mergeStderr").toBool(), option("detached").toBool(),
            option("stdin").isString() ? option("stdin").toString() : QString(), e);
        return c.engine()->toScriptValue(result);
    });
    // Takes no parameters beyond the handle; the host's OS name string is returned to the script
    // as it is.
    addRemote(api, remoteHost, QStringLiteral("osName"), 0, [](ApiCall &, Host *r, int h, QString *e) -> QJSValue {
        return r->getRemoteOsName(h, e);
    });
}

} // namespace Pravik
