// Navigating the application's objects, its classes, and the value objects a test makes.

#include "hook/hookarguments.h"
#include "hook/hookcontext.h"
#include "hook/objectaccess.h"
#include "hook/valueconversion.h"
#include "objectmodel/class.h"
#include "objectmodel/objectattribute.h"
#include "objectmodel/recordformat.h"

#include <QDebug>
#include <QMetaObject>
#include <QObject>
#include <QIODevice>

namespace Pravik {

namespace {

// Answers with an empty value instead of a failure: the call itself completes, and the reason
// stays readable through "getLastError" below. Argument errors take HookCallResult::failure
// instead.
HookCallResult refused(HookContext &context, const QString &error)
{
    context.setLastError(error);
    return HookCallResult(QVariant());
}

// The value an id holds for the objectTo... conversions.
bool valueOf(HookContext &context, int id, QVariant *value, QString *error)
{
    // Value entries hand back their stored variant and Object entries wrap the pointer, so each
    // conversion sees a QObject* variant for objects; any other kind (destroyed or unknown) goes
    // to ObjectAccess::liveObject, whose result and error become this function's, and the object
    // it yields is dropped.
    const ObjectRegistry::Entry entry = context.objects().find(id);
    if (entry.kind == ObjectRegistry::Entry::Value) {
        *value = entry.value;
        return true;
    }
    if (entry.kind == ObjectRegistry::Entry::Object) {
        *value = QVariant::fromValue(entry.object);
        return true;
    }
    QObject *unused = nullptr;
    return ObjectAccess::liveObject(context, id, &unused, error);
}

// QDebug writes straight into the string, and nospace/noquote keep it from adding separators or
// quotes. Unknown entries match none of the branches and give empty text.
QString debugText(const ObjectRegistry::Entry &entry)
{
    QString text;
    QDebug debug(&text);
    debug.nospace().noquote();
    if (entry.kind == ObjectRegistry::Entry::Object)
        debug << entry.object;
    else if (entry.kind == ObjectRegistry::Entry::Value)
        debug << entry.value;
    else if (entry.kind == ObjectRegistry::Entry::Destroyed)
        debug << "<destroyed object>";
    return text;
}

// Wraps a handler whose argument 0 is an object id: a missing or non-integer id becomes a failure
// with the argument error, and the body never runs. The registered lambda keeps a reference to
// context, so the context must outlive the dispatcher's handlers.
void registerIntCall(HookContext &context, const QString &name,
                     std::function<HookCallResult(HookContext &, const HookRequest &, HookArguments &, int)> body)
{
    context.dispatcher().registerCall(name, [&context, body](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        int id = 0;
        if (!args.readInt(0, &id))
            return HookCallResult::failure(args.errorText());
        return body(context, request, args, id);
    });
}

// A read-only conversion of whatever an id holds; convert gets the variant from valueOf, so for
// live objects it receives a QObject* variant.
template<typename Convert>
void registerValueQuery(HookContext &context, const QString &name, Convert convert)
{
    registerIntCall(context, name, [convert](HookContext &ctx, const HookRequest &, HookArguments &, int id) {
        QVariant value;
        QString error;
        if (!valueOf(ctx, id, &value, &error))
            return refused(ctx, error);
        return HookCallResult(convert(value));
    });
}

// The new value in argument 1 is read before the id's kind is checked, so a bad argument is a
// failure even for an id that is no value object. Only Value entries may be assigned; objects and
// unknown ids are refused through the last error.
template<typename Read>
void registerValueAssignment(HookContext &context, const QString &name, Read read)
{
    registerIntCall(context, name, [read](HookContext &ctx, const HookRequest &, HookArguments &args, int id) {
        QVariant value;
        if (!read(args, &value))
            return HookCallResult::failure(args.errorText());
        if (ctx.objects().find(id).kind != ObjectRegistry::Entry::Value)
            return refused(ctx, QStringLiteral("The object with id %1 is no value object").arg(id));
        ctx.objects().setValue(id, value);
        return HookCallResult(QVariant());
    });
}

void registerNavigation(HookContext &context)
{
    // On an error this answers 0 rather than an empty value, so a caller reading a count still
    // gets a number; the reason is in the last error.
    registerIntCall(context, QStringLiteral("numObjects"), [](HookContext &ctx, const HookRequest &, HookArguments &, int id) {
        QObjectList children;
        QString error;
        if (!ObjectAccess::childrenOf(ctx, id, &children, &error)) {
            ctx.setLastError(error);
            return HookCallResult(QVariant(0));
        }
        return HookCallResult(QVariant(children.size()));
    });
    // The first child, in childrenOf order, whose objectName equals the text exactly; with
    // duplicate names the earlier one wins.
    registerIntCall(context, QStringLiteral("objectByName"), [](HookContext &ctx, const HookRequest &, HookArguments &args, int id) {
        QString name;
        if (!args.readString(1, &name))
            return HookCallResult::failure(args.errorText());
        QObjectList children;
        QString error;
        if (!ObjectAccess::childrenOf(ctx, id, &children, &error))
            return refused(ctx, error);
        for (QObject *child : children) {
            if (child->objectName() == name)
                return HookCallResult(ctx.reference(child));
        }
        return refused(ctx, QStringLiteral("No object named '%1'").arg(name));
    });
    registerIntCall(context, QStringLiteral("objectByIndex"), [](HookContext &ctx, const HookRequest &, HookArguments &args, int id) {
        int index = 0;
        if (!args.readInt(1, &index))
            return HookCallResult::failure(args.errorText());
        QObjectList children;
        QString error;
        if (!ObjectAccess::childrenOf(ctx, id, &children, &error))
            return refused(ctx, error);
        // With no children the message reads "0 to -1"; negative indexes are refused the same way
        // as ones past the end.
        if (index < 0 || index >= children.size())
            return refused(ctx, QStringLiteral("Object index %1 out of range (0 to %2)").arg(index).arg(children.size() - 1));
        return HookCallResult(ctx.reference(children.at(index)));
    });
    // Registered directly rather than through registerIntCall because the id is optional here:
    // without arguments the children of GlobalObjectId are listed. Each reference is sent as its
    // string form in a string list.
    context.dispatcher().registerCall(QStringLiteral("objects"), [&context](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        int id = ObjectRegistry::GlobalObjectId;
        if (args.count() > 0 && !args.readInt(0, &id))
            return HookCallResult::failure(args.errorText());
        QObjectList children;
        QString error;
        if (!ObjectAccess::childrenOf(context, id, &children, &error))
            return refused(context, error);
        QStringList references;
        for (QObject *child : children)
            references.append(context.reference(child).toString());
        return HookCallResult(QVariant(references));
    });
    registerIntCall(context, QStringLiteral("parent"), [](HookContext &ctx, const HookRequest &, HookArguments &, int id) {
        QObject *object = nullptr;
        QString error;
        if (!ObjectAccess::liveObject(ctx, id, &object, &error))
            return refused(ctx, error);
        return HookCallResult(ctx.reference(object->parent()));
    });
    // Objects travel by reference already: both are the object itself.
    for (const char *name : {"objectReference", "objectDereference"}) {
        // The reference is built from the id and its registered class id without touching the
        // object; a negative class id means the id is unknown or destroyed.
        registerIntCall(context, QString::fromLatin1(name), [](HookContext &ctx, const HookRequest &, HookArguments &, int id) {
            const int classId = ctx.classIdOf(id);
            if (classId < 0)
                return refused(ctx, QStringLiteral("Unknown or destroyed object id %1").arg(id));
            return HookCallResult(QVariant(ObjectRegistry::reference(id, classId)));
        });
    }
    registerIntCall(context, QStringLiteral("objectName"), [](HookContext &ctx, const HookRequest &, HookArguments &, int id) {
        QObject *object = nullptr;
        QString error;
        if (!ObjectAccess::liveObject(ctx, id, &object, &error))
            return refused(ctx, error);
        return HookCallResult(QVariant(object->objectName()));
    });
    // The object names from the top-level object down, joined with dots; unnamed levels
    // appear as their class name.
    registerIntCall(context, QStringLiteral("qualifiedObjectName"), [](HookContext &ctx, const HookRequest &, HookArguments &, int id) {
        QObject *object = nullptr;
        QString error;
        if (!ObjectAccess::liveObject(ctx, id, &object, &error))
            return refused(ctx, error);
        QStringList parts;
        // Walks up the parent chain and prepends, so the top-level object comes first. Example: a
        // button "ok" in an unnamed QDialog whose parent is "main" gives "main.QDialog.ok".
        for (QObject *level = object; level; level = level->parent())
            parts.prepend(level->objectName().isEmpty() ? QString::fromLatin1(level->metaObject()->className()) : level->objectName());
        return HookCallResult(QVariant(parts.join(QLatin1Char('.'))));
    });
}

namespace {

// Gives a class id to the class of every top-level object and every descendant, since findChildren
// searches recursively by default. Only the QObject parent tree is walked here.
void registerClassesOfExistingObjects(HookContext &context)
{
    const QObjectList tops = ObjectAccess::topLevelObjects();
    for (QObject *top : tops) {
        context.classes().classId(top->metaObject());
        const QObjectList descendants = top->findChildren<QObject *>();
        for (QObject *descendant : descendants)
            context.classes().classId(descendant->metaObject());
    }
}

} // namespace

void registerClassRequests(HookContext &context)
{
    HookDispatcher &dispatcher = context.dispatcher();
    dispatcher.registerCall(QStringLiteral("numClasses"), [&context](const HookRequest &) {
        return HookCallResult(QVariant(context.classes().classCount()));
    });
    dispatcher.registerCall(QStringLiteral("numNamespaces"), [&context](const HookRequest &) {
        return HookCallResult(QVariant(context.classes().namespaceCount()));
    });
    dispatcher.registerCall(QStringLiteral("allNamespaces"), [&context](const HookRequest &) {
        // The runner reads the namespaces before the classes: the namespaces of the classes
        // that "allClasses" will send must be in this reply already.
        registerClassesOfExistingObjects(context);
        // The namespaces pending so far are taken before the records are read, as this reply
        // carries them and they need no separate announcement.
        context.classes().takePendingNamespaces();
        const QByteArray records = context.classes().namespaceRecords();
        // A namespace first seen from now on is announced.
        context.classes().setAnnouncing(true);
        return HookCallResult(QVariant(records));
    });
    dispatcher.registerCall(QStringLiteral("allClasses"), [&context](const HookRequest &) {
        // The classes of the objects that exist now, so the first replies need no announcement.
        registerClassesOfExistingObjects(context);
        // Only pending classes are taken here, not namespaces.
        context.classes().takePendingClasses();
        // Namespaces first seen since the namespace reply stay pending: they are announced.
        const QByteArray records = context.classes().classRecords();
        // Whatever is first seen after this read is announced.
        context.classes().setAnnouncing(true);
        return HookCallResult(QVariant(records));
    });
    // The answer is the object's own class id, not the target's; a failed cast answers -1 with the
    // reason in the last error instead of an empty value.
    registerIntCall(context, QStringLiteral("objectCastTo"), [](HookContext &ctx, const HookRequest &, HookArguments &args, int id) {
        int targetClassId = 0;
        if (!args.readInt(1, &targetClassId))
            return HookCallResult::failure(args.errorText());
        const int classId = ctx.classIdOf(id);
        if (classId < 0)
            return refused(ctx, QStringLiteral("Unknown or destroyed object id %1").arg(id));
        // classById may give null for an id it does not know; the error message then falls back to
        // an empty name or the target's number.
        const Class *target = ctx.classes().classById(targetClassId);
        const Class *actual = ctx.classes().classById(classId);
        QObject *object = ctx.objects().object(id);
        // A live object fits when it is an instance of the target class; an entry with no object,
        // such as a value, fits only when its own class is the target.
        const bool fits = (object && ctx.classes().isInstance(object, targetClassId)) || (actual && target && actual == target);
        if (!fits) {
            ctx.setLastError(QStringLiteral("Cannot cast %1 to %2").arg(actual ? actual->name() : QString(), target ? target->name() : QString::number(targetClassId)));
            return HookCallResult(QVariant(-1));
        }
        return HookCallResult(QVariant(classId));
    });
}

void registerValues(HookContext &context)
{
    HookDispatcher &dispatcher = context.dispatcher();
    // The type text chooses how argument 1 is read; require(2) runs first so request.args.at(1) is
    // in range for the string-list branch, which reads the raw argument and needs it to arrive as
    // a QStringList already.
    dispatcher.registerCall(QStringLiteral("createPrimitive"), [&context](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        QString type;
        if (!args.readString(0, &type) || !args.require(2))
            return HookCallResult::failure(args.errorText());
        QVariant value;
        if (type == QLatin1String("[char*")) {
            if (request.args.at(1).userType() != QMetaType::QStringList)
                return HookCallResult::failure(QStringLiteral("createPrimitive: a string list needs a string list"));
            value = request.args.at(1);
        } else if (type == QLatin1String("char*")) {
            QString text;
            if (!args.readString(1, &text))
                return HookCallResult::failure(args.errorText());
            value = text;
        } else if (type == QLatin1String("double")) {
            double number = 0;
            if (!args.readDouble(1, &number))
                return HookCallResult::failure(args.errorText());
            value = number;
        } else if (type == QLatin1String("bool")) {
            bool flag = false;
            if (!args.readBool(1, &flag))
                return HookCallResult::failure(args.errorText());
            value = flag;
        } else if (type == QLatin1String("int64")) {
            qint64 number = 0;
            if (!args.readInt64(1, &number))
                return HookCallResult::failure(args.errorText());
            value = QVariant(qlonglong(number));
        } else if (type == QLatin1String("int") || type == QLatin1String("long")) {
            int number = 0;
            if (!args.readInt(1, &number))
                return HookCallResult::failure(args.errorText());
            value = number;
        } else {
            return HookCallResult::failure(QStringLiteral("createPrimitive: unknown type '%1'").arg(type));
        }
        return HookCallResult(context.valueReference(value));
    });
    // A null of a named class is a Value entry holding an invalid variant with that class id,
    // which objectIsNull reports as null.
    dispatcher.registerCall(QStringLiteral("createNull"), [&context](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        QString className;
        if (!args.readString(0, &className))
            return HookCallResult::failure(args.errorText());
        const int classId = context.classes().classIdByName(className);
        if (classId < 0)
            return refused(context, QStringLiteral("Unknown class '%1'").arg(className));
        return HookCallResult(QVariant(ObjectRegistry::reference(context.objects().addValue(QVariant(), classId), classId)));
    });
    dispatcher.registerCall(QStringLiteral("getVoidObject"), [&context](const HookRequest &) {
        const int classId = context.classes().voidClassId();
        // Same as createNull but with the registry's void class id instead of a class looked up by
        // name.
        return HookCallResult(QVariant(ObjectRegistry::reference(context.objects().addValue(QVariant(), classId), classId)));
    });

    registerValueQuery(context, QStringLiteral("objectToString"), [](const QVariant &value) {
        bool isObject = false;
        // When objectOf yields an object its objectName is the text; any other value goes through
        // valueToString.
        if (QObject *object = objectOf(value, &isObject))
            return QVariant(object->objectName());
        return QVariant(valueToString(value));
    });
    // These use QVariant's own conversions, so a value that cannot convert gives 0, 0.0 or false
    // rather than an error.
    registerValueQuery(context, QStringLiteral("objectToInteger"), [](const QVariant &value) { return QVariant(value.toInt()); });
    registerValueQuery(context, QStringLiteral("objectToInt64"), [](const QVariant &value) { return QVariant(value.toLongLong()); });
    registerValueQuery(context, QStringLiteral("objectToDouble"), [](const QVariant &value) { return QVariant(value.toDouble()); });
    registerValueQuery(context, QStringLiteral("objectToBoolean"), [](const QVariant &value) { return QVariant(value.toBool()); });
    // Destroyed and unknown ids and values holding an invalid variant are null; a live object is
    // never null here.
    registerIntCall(context, QStringLiteral("objectIsNull"), [](HookContext &ctx, const HookRequest &, HookArguments &, int id) {
        const ObjectRegistry::Entry entry = ctx.objects().find(id);
        const bool isNull = entry.kind == ObjectRegistry::Entry::Destroyed || entry.kind == ObjectRegistry::Entry::Unknown
            || (entry.kind == ObjectRegistry::Entry::Value && !entry.value.isValid());
        return HookCallResult(QVariant(isNull));
    });
    registerIntCall(context, QStringLiteral("objectToDebugString"), [](HookContext &ctx, const HookRequest &, HookArguments &, int id) {
        // No liveness check: destroyed ids give "<destroyed object>" and unknown ids empty text.
        return HookCallResult(QVariant(debugText(ctx.objects().find(id))));
    });

    registerValueAssignment(context, QStringLiteral("objectFromString"), [](HookArguments &args, QVariant *value) {
        QString text;
        if (!args.readString(1, &text))
            return false;
        *value = text;
        return true;
    });
    registerValueAssignment(context, QStringLiteral("objectFromInteger"), [](HookArguments &args, QVariant *value) {
        int number = 0;
        if (!args.readInt(1, &number))
            return false;
        *value = number;
        return true;
    });
    registerValueAssignment(context, QStringLiteral("objectFromInt64"), [](HookArguments &args, QVariant *value) {
        qint64 number = 0;
        if (!args.readInt64(1, &number))
            return false;
        *value = qlonglong(number);
        return true;
    });
    registerValueAssignment(context, QStringLiteral("objectFromDouble"), [](HookArguments &args, QVariant *value) {
        double number = 0;
        if (!args.readDouble(1, &number))
            return false;
        *value = number;
        return true;
    });
    registerValueAssignment(context, QStringLiteral("objectFromBoolean"), [](HookArguments &args, QVariant *value) {
        bool flag = false;
        if (!args.readBool(1, &flag))
            return false;
        *value = flag;
        return true;
    });

    registerIntCall(context, QStringLiteral("getObjectAttribute"), [](HookContext &ctx, const HookRequest &, HookArguments &, int id) {
        const ObjectRegistry::Entry entry = ctx.objects().find(id);
        quint32 flags = 0;
        QString typeName;
        // A live object is described by its class name with "*" appended and the Pointer flag; a
        // value by its registered class name, with Null for an invalid variant and Primitive when
        // its class has a value kind.
        if (entry.kind == ObjectRegistry::Entry::Object) {
            flags = ObjectAttribute::Pointer;
            typeName = QString::fromLatin1(entry.object->metaObject()->className()) + QLatin1Char('*');
        } else if (entry.kind == ObjectRegistry::Entry::Value) {
            const Class *cls = ctx.classes().classById(entry.classId);
            typeName = cls ? cls->name() : QString();
            if (!entry.value.isValid())
                flags |= ObjectAttribute::Null;
            if (ctx.classes().valueKind(entry.classId) != ClassRegistry::NoValue)
                flags |= ObjectAttribute::Primitive;
        } else {
            // Destroyed and unknown ids get only the Null flag and an empty type name.
            flags = ObjectAttribute::Null;
        }
        const ObjectAttribute attribute(flags, typeName, debugText(entry));
        QByteArray bytes;
        // The attribute is serialised into a byte array through a stream set up by
        // prepareRecordStream before writeObject, and the bytes are the reply.
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        prepareRecordStream(stream);
        attribute.writeObject(stream);
        return HookCallResult(QVariant(bytes));
    });
    registerIntCall(context, QStringLiteral("objectCompare"), [](HookContext &ctx, const HookRequest &, HookArguments &args, int id) {
        int otherId = 0;
        if (!args.readInt(1, &otherId))
            return HookCallResult::failure(args.errorText());
        // Equal ids compare equal before any lookup, so even two mentions of the same destroyed or
        // unknown id give true.
        if (id == otherId)
            return HookCallResult(QVariant(true));
        const ObjectRegistry::Entry first = ctx.objects().find(id);
        const ObjectRegistry::Entry second = ctx.objects().find(otherId);
        // Two objects compare by pointer and two values by QVariant equality; any mixed pair, or a
        // pair including a destroyed or unknown id, is false.
        if (first.kind == ObjectRegistry::Entry::Object && second.kind == ObjectRegistry::Entry::Object)
            return HookCallResult(QVariant(first.object == second.object));
        if (first.kind == ObjectRegistry::Entry::Value && second.kind == ObjectRegistry::Entry::Value)
            return HookCallResult(QVariant(first.value == second.value));
        return HookCallResult(QVariant(false));
    });
}

void registerErrorsAndLifetimes(HookContext &context)
{
    HookDispatcher &dispatcher = context.dispatcher();
    dispatcher.registerCall(QStringLiteral("setError"), [&context](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        QString text;
        if (!args.readString(0, &text))
            return HookCallResult::failure(args.errorText());
        context.setLastError(text);
        return HookCallResult(QVariant());
    });
    // The runner's usual form: one way, as it clears the error before every script operation.
    dispatcher.registerSend(QStringLiteral("setError"), [&context](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        QString text;
        if (args.readString(0, &text))
            context.setLastError(text);
    });
    dispatcher.registerCall(QStringLiteral("getLastError"), [&context](const HookRequest &) {
        return HookCallResult(QVariant(context.lastError()));
    });
    dispatcher.registerSend(QStringLiteral("remoteObjectDestroyed"), [&context](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        int id = 0;
        // The global object's id is never released, so it stays usable after the runner drops its
        // reference; an unreadable id is ignored.
        if (args.readInt(0, &id) && id != ObjectRegistry::GlobalObjectId)
            context.objects().release(id);
    });
}

} // namespace

void registerObjectModelHandlers(HookContext &context)
{
    // The four groups register distinct call names, except "setError", which has both a call and a
    // send form registered in the last group.
    registerNavigation(context);
    registerClassRequests(context);
    registerValues(context);
    registerErrorsAndLifetimes(context);
}

} // namespace Pravik
