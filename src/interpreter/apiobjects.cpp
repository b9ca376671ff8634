// Script functions for finding AUT objects and the operations behind object proxies.

#include "interpreter/interpreter.h"
#include "interpreter/runnerobjects.h"
#include "interpreter/scriptapi.h"
#include "interpreter/scripthandles.h"
#include "objectmodel/class.h"
#include "objectmodel/inspector.h"
#include "objectmodel/membercalls.h"
#include "objectmodel/method.h"
#include "objectmodel/objectregistry.h"
#include "objectmodel/property.h"
#include "testlib/testsettingstype.h"

#include <QJSEngine>
#include <QMultiMap>
#include <QSet>

#include <algorithm>

namespace Pravik {

namespace {

// Reads the waitForObjectTimeout test setting, in milliseconds.
int defaultTimeoutMs()
{
    bool ok = false;
    const int timeout = TestSettingsType::value(QStringLiteral("waitForObjectTimeout")).toInt(&ok);
    // 20000 is used only when the setting does not convert to an integer; a value that converts,
    // even 0, is used as it stands.
    return ok ? timeout : 20000;
}

// Builds the lookup error "what: reason" from the object model's last error, falling back to "not
// found". Callers clear the last error before their lookup so that an older reason is not
// reported.
QJSValue notFound(ApiCall &call, const QString &what)
{
    QString reason = call.objectModel().lastError();
    if (reason.isEmpty())
        reason = QStringLiteral("not found");
    return call.lookupError(QStringLiteral("%1: %2").arg(what, reason));
}

// Argument 0 of every _proxy call is the proxy's ObjectHandle; anything else yields a null object,
// which the proxy functions treat as a plain "object".
SharedPtr<Object> handleArgument(ApiCall &call)
{
    auto *handle = qobject_cast<ObjectHandle *>(call.at(0).toQObject());
    return handle ? handle->object() : SharedPtr<Object>();
}

// Property names of the class and the classes above it, each once.
QStringList propertyNames(const Class *cls)
{
    QStringList names;
    QSet<QString> seen;
    // Walks from the class up through its super classes, so a subclass's property keeps its place
    // ahead of a same-named one higher up.
    for (; cls; cls = cls->super()) {
        for (const Property *property : cls->properties()) {
            if (!seen.contains(property->name())) {
                seen.insert(property->name());
                names.append(property->name());
            }
        }
    }
    return names;
}

// Property and method names of the class and the classes above it, each once.
QStringList memberNames(const Class *cls)
{
    // Property names come first. A method named like a property or like an overload already listed
    // is not added again.
    QStringList names = propertyNames(cls);
    for (; cls; cls = cls->super()) {
        for (const Method *method : cls->methods()) {
            if (!names.contains(method->name()))
                names.append(method->name());
        }
    }
    return names;
}

// Levenshtein distance kept in two rolling rows: previous[j] holds the distance between the first
// i-1 characters of first and the first j of second. For example, "text" against "test" gives 1
// (one substitution).
int editDistance(const QString &first, const QString &second)
{
    QVector<int> previous(second.size() + 1);
    QVector<int> current(second.size() + 1);
    for (int j = 0; j <= second.size(); ++j)
        previous[j] = j;
    for (int i = 1; i <= first.size(); ++i) {
        current[0] = i;
        for (int j = 1; j <= second.size(); ++j) {
            const int substitution = previous[j - 1] + (first.at(i - 1) == second.at(j - 1) ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        // After the swap, the row just computed becomes previous, which is why the result is read
        // from previous once the loop ends, also when first is empty.
        std::swap(previous, current);
    }
    return previous[second.size()];
}

// "X has no property or method 'name'", with the names the user may have meant: those a
// typing slip or two away, case aside.
QString missingMemberText(const SharedPtr<Object> &object, const QString &name)
{
    QString text = QStringLiteral("%1 has no property or method '%2'")
                       .arg(object ? object->className() : QStringLiteral("object"), name);
    if (!object)
        return text;
    // Names of up to four characters tolerate one edit and longer ones two. For example, "txt"
    // matches "text" at distance 1, and "setTxet" matches "setText" at distance 2.
    const int allowed = name.size() <= 4 ? 1 : 2;
    // The map is ordered by distance, so values() yields the closest candidates first.
    QMultiMap<int, QString> close;
    for (const QString &member : memberNames(object->objectClass())) {
        const int distance = editDistance(name.toLower(), member.toLower());
        if (distance <= allowed)
            close.insert(distance, member);
    }
    // At most three suggestions are offered.
    const QStringList matches = close.values().mid(0, 3);
    if (matches.isEmpty())
        return text;
    // The suggestions are joined as "a, b or c"; a single match appears alone.
    QString list = matches.last();
    if (matches.size() > 1)
        list = QStringList(matches.mid(0, matches.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" or ") + list;
    return text + QStringLiteral("; did you mean %1?").arg(list);
}

// What an object says of itself, else what it is: "QPushButton(id 4)".
QString text(const SharedPtr<Object> &object)
{
    // A null object yields an empty string.
    if (!object)
        return QString();
    const QString said = object->toString();
    return said.isEmpty() ? object->toDebugString() : said;
}

// A null result counts as an error only when the model's last failure reports one. Callers clear
// the last error before the call so that this failure belongs to it. Any other result is converted
// with toScript.
QJSValue resultOrError(ApiCall &call, const SharedPtr<Object> &result, const QString &what)
{
    if (!result) {
        // A member without a result answers null and leaves no error.
        const FunctionCallResult<void> failure = call.objectModel().lastFailure();
        if (failure.failed())
            return call.error(QStringLiteral("%1 failed: %2").arg(what, failure.errorText()));
    }
    return call.ip()->api()->toScript(result);
}

// The object, or a name to wait for; the object form waits for readiness of a known object.
bool objectOrName(ApiCall &call, int index, SharedPtr<Object> *object, QString *name)
{
    // If the argument is a proxied object, it is used directly and no name is read.
    if ((*object = call.ip()->api()->proxiedObject(call.at(index))))
        return true;
    return call.ip()->api()->objectName(call, index, "object", name);
}

// exists selects waitForObjectExists, which returns an already known object at once without
// waiting. Otherwise the call waits with waitForObject, passing true.
QJSValue waitFor(ApiCall &call, RunnerObjects *runner, bool exists)
{
    SharedPtr<Object> object;
    QString name;
    int timeout = 0;
    // The timeout is the optional argument 1 and defaults to the waitForObjectTimeout setting.
    if (!call.atMost(2) || !objectOrName(call, 0, &object, &name)
        || !call.optionalInteger(1, "timeout", &timeout, defaultTimeoutMs()))
        return QJSValue();
    // Cleared so that notFound reports the reason from this wait only.
    call.objectModel().clearLastError();
    SharedPtr<Object> found;
    if (object)
        found = exists ? object : runner->waitForObject(object, true, timeout);
    else
        found = exists ? runner->waitForObjectExists(name, false, timeout) : runner->waitForObject(name, true, timeout);
    if (!found)
        return notFound(call, object ? object->toDebugString() : name);
    return call.ip()->api()->toScript(found);
}

} // namespace

void registerObjectFunctions(ScriptApi &api, RunnerObjects *runner)
{
    // Both waits share one handler and differ only in the exists flag.
    api.add(QStringLiteral("waitForObject"), [runner](ApiCall &call) { return waitFor(call, runner, false); });
    api.add(QStringLiteral("waitForObjectExists"), [runner](ApiCall &call) { return waitFor(call, runner, true); });
    // Accepts two forms: (container, itemText[, timeout]) and (container, row, column[, timeout]).
    api.add(QStringLiteral("waitForObjectItem"), [runner](ApiCall &call) -> QJSValue {
        SharedPtr<Object> container;
        QString name;
        if (!call.atMost(4) || !objectOrName(call, 0, &container, &name))
            return QJSValue();
        call.objectModel().clearLastError();
        SharedPtr<Object> found;
        QString item;
        // A string argument 1 selects the text form. Its count is then tightened to three, so
        // ("table", "Alice", 5000) passes and a fourth argument is rejected.
        if (call.at(1).isString()) {
            int timeout = 0;
            if (!call.atMost(3) || !call.optionalInteger(2, "timeout", &timeout, defaultTimeoutMs()))
                return QJSValue();
            item = call.at(1).toString();
            found = runner->waitForObjectItem(name, container, item, timeout);
        } else {
            int row = 0, column = 0, timeout = 0;
            if (!call.integer(1, "row", &row) || !call.integer(2, "column", &column)
                || !call.optionalInteger(3, "timeout", &timeout, defaultTimeoutMs()))
                return QJSValue();
            // The description is used only in the not-found message, for example "item row 2,
            // column 0 of table".
            item = QStringLiteral("row %1, column %2").arg(row).arg(column);
            found = runner->waitForObjectItem(name, container, row, column, timeout);
        }
        if (!found)
            return notFound(call, QStringLiteral("item %1 of %2").arg(item, container ? container->toDebugString() : name));
        return call.ip()->api()->toScript(found);
    });
    // A single lookup through the object model, with no waiting.
    api.add(QStringLiteral("findObject"), [](ApiCall &call) -> QJSValue {
        QString name;
        if (!call.atMost(1) || !call.ip()->api()->objectName(call, 0, "name", &name))
            return QJSValue();
        call.objectModel().clearLastError();
        const SharedPtr<Object> found = call.objectModel().findObject(name);
        return found ? call.ip()->api()->toScript(found) : notFound(call, name);
    });
    api.add(QStringLiteral("object.exists"), [runner](ApiCall &call) -> QJSValue {
        QString name;
        if (!call.atMost(1) || !call.ip()->api()->objectName(call, 0, "name", &name))
            return QJSValue();
        return runner->objectExists(name);
    });
    api.add(QStringLiteral("object.children"), [](ApiCall &call) -> QJSValue {
        SharedPtr<Object> object;
        if (!call.atMost(1) || !call.object(0, "object", &object))
            return QJSValue();
        const ObjectList children = object->children();
        // The array is created at the children's length and filled in order, each child converted
        // with toScript.
        QJSValue list = call.engine()->newArray(static_cast<uint>(children.size()));
        for (int i = 0; i < children.size(); ++i)
            list.setProperty(static_cast<quint32>(i), call.ip()->api()->toScript(children.at(i)));
        return list;
    });
    api.add(QStringLiteral("object.parent"), [](ApiCall &call) -> QJSValue {
        SharedPtr<Object> object;
        if (!call.atMost(1) || !call.object(0, "object", &object))
            return QJSValue();
        return call.ip()->api()->toScript(object->parent());
    });
    // Takes no arguments and does not check their count.
    api.add(QStringLiteral("object.topLevelObjects"), [](ApiCall &call) -> QJSValue {
        const ObjectList objects = call.objectModel().topLevelObjects();
        QJSValue list = call.engine()->newArray(static_cast<uint>(objects.size()));
        for (int i = 0; i < objects.size(); ++i)
            list.setProperty(static_cast<quint32>(i), call.ip()->api()->toScript(objects.at(i)));
        return list;
    });
    api.add(QStringLiteral("object.properties"), [](ApiCall &call) -> QJSValue {
        SharedPtr<Object> object;
        if (!call.atMost(1) || !call.object(0, "object", &object))
            return QJSValue();
        QJSValue map = call.engine()->newObject();
        for (const QString &name : propertyNames(object->objectClass())) {
            // Cleared before each read so that lastFailure describes that read alone.
            call.objectModel().clearLastError();
            const SharedPtr<Object> value = object->property(name);
            // Unreadable properties are left out rather than failing the whole listing.
            if (value || call.objectModel().lastFailure().succeeded())
                map.setProperty(name, call.ip()->api()->toScript(value));
        }
        // Cleared so that failures of skipped properties do not leak into a later error message.
        call.objectModel().clearLastError();
        return map;
    });
    api.add(QStringLiteral("className"), [](ApiCall &call) -> QJSValue {
        SharedPtr<Object> object;
        if (!call.atMost(1) || !call.object(0, "object", &object))
            return QJSValue();
        return object->className();
    });
    api.add(QStringLiteral("cast"), [](ApiCall &call) -> QJSValue {
        SharedPtr<Object> object;
        QString className;
        if (!call.atMost(2) || !call.object(0, "object", &object) || !call.string(1, "className", &className))
            return QJSValue();
        ObjectRegistry *registry = call.objectModel().registryOrError(QStringLiteral("cast"));
        // registryOrError leaves its reason as the last error, and that reason is raised.
        if (!registry)
            return call.error(call.objectModel().lastError());
        Class *target = registry->classByName(className);
        if (!target)
            return call.error(QStringLiteral("unknown class '%1'").arg(className));
        // castTo yields null when the object is not of the target class, which is reported as "X
        // is no Y".
        const SharedPtr<Object> cast = object->castTo(target);
        if (!cast)
            return call.error(QStringLiteral("%1 is no %2").arg(object->className(), className));
        return call.ip()->api()->toScript(cast);
    });

    // What the proxies of AUT objects call.
    api.add(QStringLiteral("_proxy.get"), [](ApiCall &call) -> QJSValue {
        // The arguments are (handle, name). Properties are checked before methods, so a name that
        // is both is read as a property.
        const SharedPtr<Object> object = handleArgument(call);
        const QString name = call.at(1).toString();
        const Class *cls = object ? object->objectClass() : nullptr;
        if (cls && cls->findProperty(name)) {
            call.objectModel().clearLastError();
            return resultOrError(call, object->property(name), QStringLiteral("reading %1.%2").arg(object->className(), name));
        }
        // For a method, returns whatever the internal makeMethod builds from the handle and the
        // name.
        if (cls && !cls->findMethods(name).isEmpty())
            return call.ip()->internals().property(QStringLiteral("makeMethod")).call({call.at(0), name});
        // Asked by the engine and by tools that inspect any object; a plain "missing" is expected.
        static const QSet<QString> probes = {QStringLiteral("then"), QStringLiteral("constructor"),
                                             QStringLiteral("inspect"), QStringLiteral("prototype"),
                                             QStringLiteral("length"), QStringLiteral("__proto__")};
        // These probe names answer undefined without raising any error.
        if (probes.contains(name))
            return QJSValue();
        // Thrown by the proxy itself: an error raised inside the engine's own property lookup
        // would come back as the property's value, and calling it would report that value.
        return call.ip()->internals().property(QStringLiteral("MissingMember")).callAsConstructor({missingMemberText(object, name)});
    });
    // The arguments are (handle, name, value). Only properties can be set; methods and unknown
    // names raise a type error.
    api.add(QStringLiteral("_proxy.set"), [](ApiCall &call) -> QJSValue {
        const SharedPtr<Object> object = handleArgument(call);
        const QString name = call.at(1).toString();
        const Class *cls = object ? object->objectClass() : nullptr;
        if (!cls || !cls->findProperty(name))
            return call.typeError(QStringLiteral("%1 has no property '%2'")
                                      .arg(object ? object->className() : QStringLiteral("object"), name));
        SharedPtr<Object> value;
        // The script value is converted to an application object; on failure, toObject has already
        // raised the error.
        if (!call.ip()->api()->toObject(call, 2, "value", call.at(2), &value))
            return QJSValue();
        call.objectModel().clearLastError();
        if (!object->setProperty(name, value))
            return call.error(QStringLiteral("setting %1.%2 failed: %3")
                                  .arg(object->className(), name, call.objectModel().lastError()));
        return QJSValue();
    });
    api.add(QStringLiteral("_proxy.has"), [](ApiCall &call) -> QJSValue {
        const SharedPtr<Object> object = handleArgument(call);
        const QString name = call.at(1).toString();
        const Class *cls = object ? object->objectClass() : nullptr;
        // True for a property or a method; a null handle gives false.
        return cls && (cls->findProperty(name) || !cls->findMethods(name).isEmpty());
    });
    api.add(QStringLiteral("_proxy.keys"), [](ApiCall &call) -> QJSValue {
        const SharedPtr<Object> object = handleArgument(call);
        // Lists property names only, not methods. A null handle gives an empty list, because
        // propertyNames(nullptr) never enters its loop.
        return call.engine()->toScriptValue(propertyNames(object ? object->objectClass() : nullptr));
    });
    api.add(QStringLiteral("_proxy.invoke"), [](ApiCall &call) -> QJSValue {
        const SharedPtr<Object> object = handleArgument(call);
        if (!object)
            return call.typeError(QStringLiteral("not an application object"));
        const QString name = call.at(1).toString();
        const QString what = QStringLiteral("%1.%2").arg(object->className(), name);
        // The call wraps the argument array (argument 2), so conversion errors name the call as
        // the method, for example "QPushButton.click".
        ApiCall methodCall(call.ip(), what, call.at(2));
        ObjectList arguments;
        for (int i = 0; i < methodCall.count(); ++i) {
            SharedPtr<Object> argument;
            if (!call.ip()->api()->toObject(methodCall, i, "argument", methodCall.at(i), &argument))
                return QJSValue();
            arguments.append(argument);
        }
        call.objectModel().clearLastError();
        // The error is raised through methodCall, so it too carries the method's name.
        return resultOrError(methodCall, object->invoke(name, arguments), QStringLiteral("calling %1").arg(what));
    });
    api.add(QStringLiteral("_proxy.toString"), [](ApiCall &call) -> QJSValue {
        return text(handleArgument(call));
    });
    api.add(QStringLiteral("_proxy.primitive"), [](ApiCall &call) -> QJSValue {
        const SharedPtr<Object> object = handleArgument(call);
        if (!object)
            return QJSValue(QJSValue::NullValue);
        if (call.at(1).toString() == QLatin1String("number"))
            return object->toDouble();
        return text(object);
    });

    // Global functions announced by the AUTs (mouse and keyboard actions).
    api.add(QStringLiteral("_global.invoke"), [](ApiCall &call) -> QJSValue {
        // The arguments are (function name, argument array); globalCall wraps the array so that
        // errors carry the function name.
        const QString name = call.at(0).toString();
        ApiCall globalCall(call.ip(), name, call.at(1));
        ObjectList arguments;
        for (int i = 0; i < globalCall.count(); ++i) {
            SharedPtr<Object> argument;
            if (!call.ip()->api()->toObject(globalCall, i, "argument", globalCall.at(i), &argument))
                return QJSValue();
            arguments.append(argument);
        }
        // An overload is chosen by argument count alone: the first form whose count matches.
        // Argument types are not compared. Every form's signature is collected for the error
        // message.
        const QVector<Method *> methods = Class::globalClass()->findMethods(name);
        const Method *chosen = nullptr;
        QStringList signatures;
        for (const Method *method : methods) {
            signatures.append(method->toString());
            if (!chosen && method->arguments().size() == arguments.size())
                chosen = method;
        }
        // When no form is known at all, the message reads "none (the application is gone)".
        if (!chosen)
            return globalCall.typeError(QStringLiteral("no form takes %1 argument%2; known forms: %3")
                                            .arg(arguments.size())
                                            .arg(arguments.size() == 1 ? QString() : QStringLiteral("s"))
                                            .arg(signatures.isEmpty() ? QStringLiteral("none (the application is gone)")
                                                                      : signatures.join(QStringLiteral("; "))));
        call.objectModel().clearLastError();
        SharedPtr<Object> result;
        // Static forms are invoked through the global class; the others go through member calls,
        // with no object to call them on.
        if (chosen->isStatic()) {
            result = Class::globalClass()->invoke(*chosen, nullptr, arguments);
        } else {
            // Global functions have no object to be called on, whatever their flags say.
            MemberCalls *calls = call.objectModel().memberCallsOrError(QStringLiteral("call %1").arg(name));
            if (!calls)
                return globalCall.error(call.objectModel().lastError());
            result = calls->invoke(*chosen, nullptr, arguments);
        }
        return resultOrError(globalCall, result, QStringLiteral("calling %1").arg(name));
    });
}

} // namespace Pravik
