/*
 * Implements both halves of the script bridge. ApiCall wraps one call's argument array and checks
 * and converts each argument by position; on a mismatch it raises a script error through the
 * interpreter and marks itself failed, so a handler returns as soon as a reader answers false.
 * ScriptApi keeps the handlers by name, and call() turns the internal name into the one scripts
 * see, lets the debugger pause, then runs the handler directly or through the step recorder. It
 * also converts AUT objects, contexts and object names to and from their script forms, caching one
 * proxy per identified object.
 */
#include "interpreter/scriptapi.h"

#include "interpreter/debugger.h"
#include "interpreter/interpreter.h"
#include "interpreter/scriptedobjectmap.h"
#include "interpreter/scripthandles.h"
#include "objectmodel/class.h"
#include "objectmodel/inspector.h"
#include "objectmodel/objectname.h"
#include "objectmodel/valuefactory.h"

#include <QJSEngine>
#include <QJSValueIterator>

#include <cmath>
#include <limits>

namespace Pravik {

// Only an array carries arguments; for anything else m_count is 0, so every index reads as
// missing.
ApiCall::ApiCall(Interpreter *interpreter, const QString &function, const QJSValue &arguments)
    : m_interpreter(interpreter)
    , m_function(function)
    , m_arguments(arguments)
    , m_count(arguments.isArray() ? arguments.property(QStringLiteral("length")).toInt() : 0)
{
}

QJSEngine *ApiCall::engine() const
{
    return m_interpreter->engine();
}

Inspector &ApiCall::objectModel() const
{
    return m_interpreter->objectModel();
}

QJSValue ApiCall::at(int index) const
{
    // Indexes at or past the count yield undefined, which has() treats as absent and the typed
    // readers report as a wrong type.
    return index < m_count ? m_arguments.property(static_cast<quint32>(index)) : QJSValue();
}

QString ApiCall::describe(int index, const char *parameter)
{
    // The index is zero-based and the text one-based: describe(1, "timeout") gives "argument 2
    // (timeout)".
    return QStringLiteral("argument %1 (%2)").arg(index + 1).arg(QLatin1String(parameter));
}

// The first test that matches names the value, so a callable is "a function" before the array test
// is reached, and anything left over is "an object".
QString ApiCall::typeName(const QJSValue &value)
{
    if (value.isUndefined())
        return QStringLiteral("undefined");
    if (value.isNull())
        return QStringLiteral("null");
    if (value.isBool())
        return QStringLiteral("a boolean");
    if (value.isNumber())
        return QStringLiteral("a number");
    if (value.isString())
        return QStringLiteral("a string");
    if (value.isCallable())
        return QStringLiteral("a function");
    if (value.isArray())
        return QStringLiteral("an array");
    return QStringLiteral("an object");
}

QJSValue ApiCall::raise(ScriptErrorKind kind, const QString &message)
{
    // Setting m_failed before raising lets callers check failed() once the handler has returned.
    m_failed = true;
    // Every message starts with the function's shown name, in the form "name(): message".
    m_interpreter->raiseError(kind, QStringLiteral("%1(): %2").arg(m_function, message));
    return QJSValue();
}

QJSValue ApiCall::typeError(const QString &message)
{
    return raise(ScriptErrorKind::Type, message);
}

QJSValue ApiCall::error(const QString &message)
{
    return raise(ScriptErrorKind::Generic, message);
}

QJSValue ApiCall::rangeError(const QString &message)
{
    return raise(ScriptErrorKind::Range, message);
}

QJSValue ApiCall::lookupError(const QString &message)
{
    return raise(ScriptErrorKind::Lookup, message);
}

bool ApiCall::wrongType(int index, const char *parameter, const char *expected)
{
    // The position in the text drops hidden arguments while typeName reads the real index: with
    // one hidden argument, index 2 is reported as "argument 2".
    typeError(QStringLiteral("%1 must be %2, not %3")
                  .arg(describe(index - m_hidden, parameter), QLatin1String(expected), typeName(at(index))));
    return false;
}

bool ApiCall::atMost(int maximum)
{
    if (m_count <= maximum)
        return true;
    // Counts shown to the script leave hidden arguments out: maximum 3 with one hidden and five
    // given reads "takes at most 2 arguments, got 4".
    const int allowed = maximum - m_hidden;
    typeError(QStringLiteral("takes at most %1 argument%2, got %3")
                  .arg(allowed)
                  .arg(allowed == 1 ? QString() : QStringLiteral("s"))
                  .arg(m_count - m_hidden));
    return false;
}

bool ApiCall::string(int index, const char *parameter, QString *value)
{
    const QJSValue argument = at(index);
    if (!argument.isString())
        return wrongType(index, parameter, "a string");
    *value = argument.toString();
    return true;
}

bool ApiCall::optionalString(int index, const char *parameter, QString *value, const QString &fallback)
{
    // A missing or undefined argument takes the fallback without a type check; a given value must
    // still have the right type, so null is an error.
    if (!has(index)) {
        *value = fallback;
        return true;
    }
    return string(index, parameter, value);
}

bool ApiCall::number(int index, const char *parameter, double *value)
{
    const QJSValue argument = at(index);
    // NaN counts as a number to the engine but is refused here, so handlers never receive it.
    if (!argument.isNumber() || std::isnan(argument.toNumber()))
        return wrongType(index, parameter, "a number");
    *value = argument.toNumber();
    return true;
}

bool ApiCall::optionalNumber(int index, const char *parameter, double *value, double fallback)
{
    if (!has(index)) {
        *value = fallback;
        return true;
    }
    return number(index, parameter, value);
}

bool ApiCall::integer(int index, const char *parameter, int *value)
{
    double number = 0;
    if (!this->number(index, parameter, &number))
        return false;
    // Besides fractions this refuses values outside int range and infinities, since the floor of
    // infinity is infinity, which lies beyond the limits: 2.5 and 3e10 fail, 7.0 gives 7.
    if (number != std::floor(number) || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return wrongType(index, parameter, "a whole number");
    *value = static_cast<int>(number);
    return true;
}

bool ApiCall::optionalInteger(int index, const char *parameter, int *value, int fallback)
{
    if (!has(index)) {
        *value = fallback;
        return true;
    }
    return integer(index, parameter, value);
}

bool ApiCall::boolean(int index, const char *parameter, bool *value)
{
    const QJSValue argument = at(index);
    if (!argument.isBool())
        return wrongType(index, parameter, "a boolean");
    *value = argument.toBool();
    return true;
}

bool ApiCall::optionalBoolean(int index, const char *parameter, bool *value, bool fallback)
{
    if (!has(index)) {
        *value = fallback;
        return true;
    }
    return boolean(index, parameter, value);
}

bool ApiCall::functionName(int index, const char *parameter, QString *value)
{
    const QJSValue argument = at(index);
    // A string is taken as the name as it stands, without checking that such a function exists.
    if (argument.isString()) {
        *value = argument.toString();
        return true;
    }
    if (argument.isCallable()) {
        const QString name = argument.property(QStringLiteral("name")).toString();
        // Handlers are later looked up by name, so only a function found on the global object
        // under its own name is accepted; an anonymous function, whose name is empty, or a local
        // or renamed one fails.
        if (name.isEmpty() || !engine()->globalObject().property(name).strictlyEquals(argument)) {
            typeError(QStringLiteral("%1 must be a global function or its name; handlers are called by name")
                          .arg(describe(index - m_hidden, parameter)));
            return false;
        }
        *value = name;
        return true;
    }
    return wrongType(index, parameter, "a function or a function name");
}

bool ApiCall::context(int index, const char *parameter, SharedPtr<ApplicationContext> *value)
{
    // Any value that is not a context made by contextToScript yields null and so a type error.
    SharedPtr<ApplicationContext> context = m_interpreter->api()->contextFromScript(at(index));
    if (!context)
        return wrongType(index, parameter, "an application context");
    *value = context;
    return true;
}

bool ApiCall::optionalContext(int index, const char *parameter, SharedPtr<ApplicationContext> *value)
{
    if (!has(index)) {
        *value = nullptr;
        return true;
    }
    return context(index, parameter, value);
}

bool ApiCall::object(int index, const char *parameter, SharedPtr<Object> *value)
{
    SharedPtr<Object> object = m_interpreter->api()->proxiedObject(at(index));
    if (!object)
        return wrongType(index, parameter, "an application object");
    *value = object;
    return true;
}

ScriptApi::ScriptApi(Interpreter *interpreter)
    : m_interpreter(interpreter)
    , m_steps(interpreter)
{
}

ScriptApi::~ScriptApi() = default;

void ScriptApi::add(const QString &name, ApiFunction function)
{
    // The step kind is derived once, from the name, at registration; adding the same name again
    // replaces the earlier handler.
    m_functions.insert(name, Function{std::move(function), StepRecorder::kindOf(name)});
}

QStringList ScriptApi::functionNames() const
{
    QStringList names = m_functions.keys();
    names.sort();
    return names;
}

QJSValue ScriptApi::call(const QString &name, const QJSValue &arguments)
{
    auto it = m_functions.constFind(name);
    // Internal handlers are named in messages after what the script called.
    static const QList<QPair<QString, QString>> shownNames = {
        {QStringLiteral("_ctx.get."), QStringLiteral("context.")},
        {QStringLiteral("_ctx."), QStringLiteral("context.")},
        {QStringLiteral("_remote."), QStringLiteral("connection.")},
        {QStringLiteral("_proxy."), QStringLiteral("object.")},
        {QStringLiteral("_"), QString()},
    };
    QString shown = name;
    // The first prefix that matches wins, so longer prefixes come first: "_ctx.get.x" becomes
    // "context.x", "_remote.x" becomes "connection.x", and any other name starting with "_" just
    // loses it.
    for (const auto &prefix : shownNames) {
        if (name.startsWith(prefix.first)) {
            shown = prefix.second + name.mid(prefix.first.size());
            break;
        }
    }
    // Built before the lookup so that an unknown name is also reported under its shown name.
    ApiCall apiCall(m_interpreter, shown, arguments);
    if (it == m_functions.constEnd())
        return apiCall.error(QStringLiteral("not available in this version"));
    // Keeps the position current for errors that carry none (an interrupted loop).
    m_interpreter->notePosition();
    Debugger *debugger = m_interpreter->debugger();
    // A pending pause request is consumed here, so the pause happens at the next API call;
    // choosing abort interrupts the script and the handler never runs.
    if (debugger && debugger->takePauseRequest()
        && debugger->pause(QStringLiteral("before %1()").arg(apiCall.function())) == Debugger::Decision::Abort) {
        m_interpreter->interrupt(QStringLiteral("aborted in the debugger"));
        return QJSValue();
    }
    const Function &function = it.value();
    if (function.step == StepKind::None)
        return function.handler(apiCall);
    return m_steps.run(function.step, apiCall, function.handler);
}

QJSValue ScriptApi::toScript(const SharedPtr<Object> &object)
{
    QJSEngine *engine = m_interpreter->engine();
    // Both an empty pointer and an object the model marks null map to script null.
    if (!object || object->isNull())
        return QJSValue(QJSValue::NullValue);
    const QVariant &value = object->value();
    // An object that carries a value, a primitive of the AUT, becomes a plain script value instead
    // of a proxy.
    if (value.isValid())
        return engine->toScriptValue(value);
    QString key;
    if (object->id() >= 0) {
        // The key pairs the class's address with the id, so equal ids in two classes give two
        // keys; objects with a negative id are never cached and get a new proxy each time.
        key = QStringLiteral("%1:%2").arg(reinterpret_cast<quintptr>(object->objectClass())).arg(object->id());
        auto it = m_proxies.constFind(key);
        if (it != m_proxies.constEnd())
            return it.value();
    }
    QJSValue handle = engine->newQObject(new ObjectHandle(object));
    // The internal makeProxy helper wraps the handle in the object scripts see; proxiedObject
    // looks for the handle again under __pravikHandle.
    QJSValue proxy = m_interpreter->internals().property(QStringLiteral("makeProxy")).call({handle});
    // The same AUT object is the same script object, so === and == work.
    if (!key.isEmpty())
        m_proxies.insert(key, proxy);
    return proxy;
}

SharedPtr<Object> ScriptApi::proxiedObject(const QJSValue &value) const
{
    // An object a property holds is callable (its Qt getter's form) and still the object.
    if (!value.isObject())
        return nullptr;
    QJSValue handle = value.isQObject() ? value : value.property(QStringLiteral("__pravikHandle"));
    auto *objectHandle = qobject_cast<ObjectHandle *>(handle.toQObject());
    return objectHandle ? objectHandle->object() : nullptr;
}

bool ScriptApi::toObject(ApiCall &call, int index, const char *parameter, const QJSValue &value,
                         SharedPtr<Object> *object)
{
    // Null passes an empty object; undefined is not null and falls through to the final type
    // error.
    if (value.isNull()) {
        *object = nullptr;
        return true;
    }
    if (SharedPtr<Object> proxied = proxiedObject(value)) {
        *object = proxied;
        return true;
    }
    ValueFactory *values = nullptr;
    // The value factory is fetched only once a convertible value has been seen, so a type error or
    // a bad array element is reported without touching the object model.
    auto inspector = [&]() {
        values = m_interpreter->objectModel().valueFactoryOrError(QStringLiteral("pass %1").arg(ApiCall::describe(index, parameter)));
        return values != nullptr;
    };
    SharedPtr<Object> made;
    if (value.isBool()) {
        if (inspector())
            made = values->createBoolPrimitive(value.toBool());
    } else if (value.isNumber()) {
        const double number = value.toNumber();
        if (inspector()) {
            // Whole numbers within int range become int primitives and all others doubles: 3 gives
            // an int, 3.5 and 1e10 give doubles.
            if (number == std::floor(number) && number >= std::numeric_limits<int>::min()
                && number <= std::numeric_limits<int>::max())
                made = values->createIntPrimitive(static_cast<int>(number));
            else
                made = values->createDoublePrimitive(number);
        }
    } else if (value.isString()) {
        if (inspector())
            made = values->createStringPrimitive(value.toString());
    } else if (value.isArray()) {
        QStringList list;
        const int length = value.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < length; ++i) {
            const QJSValue element = value.property(static_cast<quint32>(i));
            if (!element.isString()) {
                // Element positions in this message count from 0, unlike argument positions.
                call.typeError(QStringLiteral("%1 must hold strings only; element %2 is %3")
                                   .arg(ApiCall::describe(index, parameter))
                                   .arg(i)
                                   .arg(ApiCall::typeName(element)));
                return false;
            }
            list.append(element.toString());
        }
        if (inspector())
            made = values->createStringListPrimitive(list);
    } else {
        call.typeError(QStringLiteral("%1 cannot be passed to the application: %2 is no number, string, boolean, "
                                      "string array, application object or null")
                           .arg(ApiCall::describe(index, parameter), ApiCall::typeName(value)));
        return false;
    }
    // Either the factory was missing or it made nothing; the object model's last error becomes the
    // reason when it has one.
    if (!made) {
        const QString reason = m_interpreter->objectModel().lastError();
        call.error(QStringLiteral("cannot pass %1 to the application: %2")
                       .arg(ApiCall::describe(index, parameter),
                            reason.isEmpty() ? QStringLiteral("the application made no value of it") : reason));
        return false;
    }
    *object = made;
    return true;
}

QJSValue ScriptApi::contextToScript(const SharedPtr<ApplicationContext> &context)
{
    if (!context)
        return QJSValue(QJSValue::NullValue);
    // makeContext wraps the handle for scripts; contextFromScript finds it again under
    // __pravikContext.
    QJSValue handle = m_interpreter->engine()->newQObject(new ContextHandle(context));
    return m_interpreter->internals().property(QStringLiteral("makeContext")).call({handle});
}

SharedPtr<ApplicationContext> ScriptApi::contextFromScript(const QJSValue &value) const
{
    if (!value.isObject())
        return nullptr;
    auto *handle = qobject_cast<ContextHandle *>(value.property(QStringLiteral("__pravikContext")).toQObject());
    return handle ? handle->context() : nullptr;
}

namespace {

bool nameFromScriptObject(ApiCall &call, const QJSValue &value, int depth, ObjectName *name, QString *problem)
{
    // depth is 0 for the outer object, so nesting beyond ObjectName::MaximumNesting levels fails
    // instead of recursing further.
    if (depth > ObjectName::MaximumNesting) {
        *problem = QStringLiteral("is nested too deeply");
        return false;
    }
    QJSValueIterator it(value);
    while (it.hasNext()) {
        it.next();
        const QString key = it.name();
        const QJSValue property = it.value();
        if (property.isString()) {
            const QString text = property.toString();
            // A string that starts with ':' refers to another name by its symbolic name, except
            // under the key type: {container: ":main"} makes a reference, {type: ":main"} stays
            // text.
            if (text.startsWith(QLatin1Char(':')) && key != QLatin1String("type"))
                name->setProperty(ObjectName::Property::symbolicName(key, text));
            else
                name->setProperty(ObjectName::Property::text(key, text));
        } else if (property.isNumber() || property.isBool()) {
            // Numbers and booleans are stored as their script text: 3 gives "3", true gives
            // "true".
            name->setProperty(ObjectName::Property::text(key, property.toString()));
        } else if (property.isRegExp()) {
            // As names.js writes them: the i flag becomes an inline (?i).
            QString pattern = property.property(QStringLiteral("source")).toString();
            // Only the i flag carries over: /ok/i gives the pattern "(?i)ok".
            if (property.property(QStringLiteral("flags")).toString().contains(QLatin1Char('i')))
                pattern.prepend(QStringLiteral("(?i)"));
            name->setProperty(ObjectName::Property::text(key, pattern, ObjectName::MatchMode::RegularExpression));
        } else if (property.isObject() && !property.isArray() && !property.isCallable()
                   && !call.ip()->api()->isProxy(property)) {
            // Proxies, arrays and functions are objects too, but they fall to the error branch; a
            // plain object becomes a nested name one level deeper.
            ObjectName nested;
            if (!nameFromScriptObject(call, property, depth + 1, &nested, problem))
                return false;
            name->setProperty(ObjectName::Property::name(key, nested));
        } else {
            *problem = QStringLiteral("has property '%1' holding %2; names hold strings, numbers, booleans, "
                                      "regular expressions and nested names")
                           .arg(key, ApiCall::typeName(property));
            return false;
        }
    }
    return true;
}

} // namespace

bool ScriptApi::scriptObjectName(const QJSValue &value, QString *name)
{
    if (!value.isObject() || value.isArray() || value.isCallable() || isProxy(value))
        return false;
    // This call has no function name and no arguments; it only lets nameFromScriptObject reach the
    // interpreter, and the problem text it fills is dropped.
    ApiCall call(m_interpreter, QString(), QJSValue());
    ObjectName objectName;
    QString problem;
    // An object without properties names nothing and is refused like any other non-name.
    if (!nameFromScriptObject(call, value, 0, &objectName, &problem) || objectName.isEmpty())
        return false;
    *name = objectName.toString();
    return true;
}

bool ScriptApi::objectName(ApiCall &call, int index, const char *parameter, QString *name)
{
    const QJSValue value = call.at(index);
    if (value.isString()) {
        *name = value.toString();
        // A name of the suite's names.js, however a script spells it.
        if (const ScriptedObjectMap *names = m_interpreter->scriptedObjectMap()) {
            // The string is looked up as a symbolic name, so "names.x", ":x" and "x" all find
            // variable x; a string that matches nothing is kept unchanged as a real name.
            const QString realName = names->getScriptedRealName(*name);
            if (!realName.isEmpty())
                *name = realName;
        }
        // Checked after the lookup, so an empty string fails whether or not a map is loaded.
        if (name->isEmpty()) {
            call.typeError(QStringLiteral("%1 is an empty object name").arg(ApiCall::describe(index, parameter)));
            return false;
        }
        return true;
    }
    if (!value.isObject() || value.isArray() || value.isCallable() || isProxy(value)) {
        call.typeError(QStringLiteral("%1 must be an object name (a string or an object like {type: \"QPushButton\"}), "
                                      "not %2")
                           .arg(ApiCall::describe(index, parameter), ApiCall::typeName(value)));
        return false;
    }
    ObjectName objectName;
    QString problem;
    if (!nameFromScriptObject(call, value, 0, &objectName, &problem)) {
        call.typeError(QStringLiteral("%1 %2").arg(ApiCall::describe(index, parameter), problem));
        return false;
    }
    if (objectName.isEmpty()) {
        call.typeError(QStringLiteral("%1 is an object name without properties").arg(ApiCall::describe(index, parameter)));
        return false;
    }
    *name = objectName.toString();
    return true;
}

} // namespace Pravik
