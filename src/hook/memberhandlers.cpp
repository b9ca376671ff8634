// Member calls on application objects: properties, methods, constructors, conversions.

#include "hook/hookarguments.h"
#include "hook/hookcontext.h"
#include "hook/objectaccess.h"
#include "hook/qtbindings.h"
#include "hook/valueconversion.h"
#include "objectmodel/class.h"
#include "hook/qtcompat.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>

namespace Pravik {

namespace {

// genericArgument fills exactly this many slots, indexes 0 to 9, in the invoke and newInstance
// calls below.
constexpr int kMaxArguments = 10; // what QMetaMethod::invoke takes

// Unlike HookCallResult::failure, which is kept for malformed requests, this answers with an
// invalid value and leaves the reason in the context's last error for the script to fetch.
HookCallResult refused(HookContext &context, const QString &error)
{
    context.setLastError(error);
    return HookCallResult(QVariant());
}

// methodSignature gives the name with its parameter types, for example "setText(QString)".
QString methodText(const QMetaMethod &method)
{
    return QString::fromLatin1(method.methodSignature());
}

// The argument values, each converted to the parameter type the method declares.
bool convertArguments(HookContext &context, const QMetaMethod &method, const QVector<int> &ids,
                      QVector<QVariant> *values, QString *error)
{
    // The count must match exactly, so default arguments are never filled in: a two-parameter
    // method given three ids reports "takes 2 arguments, 3 given".
    if (ids.size() != method.parameterCount()) {
        *error = QStringLiteral("%1 takes %2 arguments, %3 given").arg(methodText(method)).arg(method.parameterCount()).arg(ids.size());
        return false;
    }
    // Checked after the count matches, so this fires only for a method that declares more than ten
    // parameters.
    if (ids.size() > kMaxArguments) {
        *error = QStringLiteral("%1 takes more than %2 arguments").arg(methodText(method)).arg(kMaxArguments);
        return false;
    }
    for (int i = 0; i < ids.size(); ++i) {
        QVariant raw;
        // Each id is resolved through ObjectAccess::argumentValue, which also writes the error
        // text.
        if (!ObjectAccess::argumentValue(context, ids.at(i), &raw, error))
            return false;
        const int type = method.parameterType(i);
        // UnknownType means the declared parameter type was never registered, so there is nothing
        // to convert the value to.
        if (type == QMetaType::UnknownType) {
            *error = QStringLiteral("%1: the argument type %2 is not known to Qt's meta-type system")
                         .arg(methodText(method), QString::fromLatin1(method.parameterTypes().at(i)));
            return false;
        }
        QVariant converted;
        if (!convertForType(raw, type, &converted)) {
            *error = QStringLiteral("%1: argument %2 (%3) cannot be converted to %4")
                         .arg(methodText(method))
                         .arg(i + 1)
                         .arg(QString::fromLatin1(raw.typeName()), QString::fromLatin1(QtCompat::typeName(type)));
            return false;
        }
        // Values are appended in parameter order, so index i matches parameter i in
        // genericArgument.
        values->append(converted);
    }
    return true;
}

// An index past the values gives an empty QGenericArgument, which invoke and newInstance treat as
// an absent argument. The pointer refers into the caller's vector, so that vector must outlive the
// call.
QGenericArgument genericArgument(const QVector<QVariant> &values, int index)
{
    if (index >= values.size())
        return QGenericArgument();
    const QVariant &value = values.at(index);
    return QGenericArgument(value.typeName(), value.constData());
}

// A bound method (qtbindings.h) on an object of its class or on a value of its type; a
// value keeps what the call changed in it.
HookCallResult invokeBound(HookContext &context, int target, int methodId, const QVector<int> &argumentIds)
{
    const QtBindings::Method *bound = QtBindings::instance().method(methodId);
    if (!bound)
        return refused(context, QStringLiteral("There is no method with id %1").arg(methodId));
    const ObjectRegistry::Entry entry = context.objects().find(target);
    QVariant self;
    // A registered value is matched by its type name, and a live object by inheritance.
    if (entry.kind == ObjectRegistry::Entry::Value) {
        if (valueTypeName(entry.value) != bound->className)
            return refused(context, QStringLiteral("%1 is no method of %2").arg(bound->signature(), valueTypeName(entry.value)));
        self = entry.value;
    } else {
        QObject *object = nullptr;
        QString error;
        if (!ObjectAccess::liveObject(context, target, &object, &error))
            return refused(context, error);
        if (!object->inherits(bound->className.toLatin1().constData()))
            return refused(context, QStringLiteral("%1 is no method of %2")
                                        .arg(bound->signature(), QString::fromLatin1(object->metaObject()->className())));
        self = QVariant::fromValue(object);
    }
    QVector<QVariant> values;
    QVariant result;
    QString error;
    if (!ObjectAccess::argumentValues(context, argumentIds, &values, &error)
        || !QtBindings::call(*bound, self, values, &result, &error))
        return refused(context, error);
    // The call worked on the copy in self, so the copy is written back to keep what the method
    // changed in the registered value.
    if (entry.kind == ObjectRegistry::Entry::Value)
        context.objects().setValue(target, self);
    // An invalid result becomes an invalid reply, which the "invoke" handler turns into
    // noObjectReply.
    return HookCallResult(result.isValid() ? context.valueReply(result) : QVariant());
}

HookCallResult invokeMethod(HookContext &context, const HookRequest &request)
{
    HookArguments args(request.name, request.args);
    int target = 0;
    int methodId = 0;
    QVector<int> argumentIds;
    if (!args.readInt(0, &target) || !args.readInt(1, &methodId) || !args.readIntsFrom(2, &argumentIds))
        return HookCallResult::failure(args.errorText());
    // Bound ids are used only for positive targets; a negative target names a class, for which no
    // static call exists.
    if (QtBindings::isBoundId(methodId) && target > 0)
        return invokeBound(context, target, methodId, argumentIds);
    if (target < 0)
        return refused(context, QStringLiteral("Qt classes have no static methods to invoke"));
    QObject *object = nullptr;
    QString error;
    if (!ObjectAccess::liveObject(context, target, &object, &error))
        return refused(context, error);
    const QMetaObject *metaObject = object->metaObject();
    // methodId is QMetaObject's absolute method index, so inherited methods count too.
    if (methodId < 0 || methodId >= metaObject->methodCount())
        return refused(context, QStringLiteral("%1 has no method with id %2").arg(QString::fromLatin1(metaObject->className())).arg(methodId));
    const QMetaMethod method = metaObject->method(methodId);
    QVector<QVariant> values;
    if (!convertArguments(context, method, argumentIds, &values, &error))
        return refused(context, error);
    const int returnType = method.returnType();
    QVariant result;
    QGenericReturnArgument returnArgument;
    // variantOf makes a default value of the return type; its data buffer receives the result,
    // under the type name the method declares.
    if (returnType != QMetaType::Void && returnType != QMetaType::UnknownType) {
        result = QtCompat::variantOf(returnType, nullptr);
        returnArgument = QGenericReturnArgument(method.typeName(), result.data());
    }
    // DirectConnection runs the method in the calling thread, so result is filled by the time
    // invoke returns.
    const bool invoked = method.invoke(object, Qt::DirectConnection, returnArgument,
                                       genericArgument(values, 0), genericArgument(values, 1), genericArgument(values, 2),
                                       genericArgument(values, 3), genericArgument(values, 4), genericArgument(values, 5),
                                       genericArgument(values, 6), genericArgument(values, 7), genericArgument(values, 8),
                                       genericArgument(values, 9));
    if (!invoked)
        return refused(context, QStringLiteral("Calling %1 failed").arg(methodText(method)));
    if (returnType == QMetaType::Void)
        return HookCallResult(QVariant());
    // For a method returning QVariant, result holds a QVariant inside a QVariant, and the inner
    // one is unwrapped before the reply.
    if (returnType == QMetaType::QVariant)
        return HookCallResult(context.valueReply(*static_cast<const QVariant *>(result.constData())));
    return HookCallResult(context.valueReply(result));
}

// Shared by the property handlers. A negative target names a class, and propertyId is an absolute
// index that includes inherited properties.
bool findProperty(HookContext &context, int target, int propertyId, QObject **object, QMetaProperty *property, QString *error)
{
    if (target < 0) {
        *error = QStringLiteral("Qt classes have no static properties");
        return false;
    }
    if (!ObjectAccess::liveObject(context, target, object, error))
        return false;
    const QMetaObject *metaObject = (*object)->metaObject();
    if (propertyId < 0 || propertyId >= metaObject->propertyCount()) {
        *error = QStringLiteral("%1 has no property with id %2").arg(QString::fromLatin1(metaObject->className())).arg(propertyId);
        return false;
    }
    *property = metaObject->property(propertyId);
    return true;
}

HookCallResult getProperty(HookContext &context, const HookRequest &request)
{
    HookArguments args(request.name, request.args);
    int target = 0;
    int propertyId = 0;
    if (!args.readInt(0, &target) || !args.readInt(1, &propertyId))
        return HookCallResult::failure(args.errorText());
    // A gadget value (a Q_GADGET type a property or method returned) is read in place.
    const ObjectRegistry::Entry entry = context.objects().find(target);
    // A registered value with a gadget meta-object is read without any QObject. An invalid value
    // skips this branch and goes on to the object lookup below.
    if (entry.kind == ObjectRegistry::Entry::Value && entry.value.isValid()) {
        const QMetaObject *gadget = QtCompat::metaObjectForType(entry.value.userType());
        if (!gadget || propertyId < 0 || propertyId >= gadget->propertyCount())
            return refused(context, QStringLiteral("%1 has no property with id %2").arg(QString::fromLatin1(entry.value.typeName())).arg(propertyId));
        const QVariant value = gadget->property(propertyId).readOnGadget(entry.value.constData());
        if (!value.isValid())
            return refused(context, QStringLiteral("Reading property %1 failed").arg(QString::fromLatin1(gadget->property(propertyId).name())));
        return HookCallResult(context.valueReply(value));
    }
    QObject *object = nullptr;
    QMetaProperty property;
    QString error;
    if (!findProperty(context, target, propertyId, &object, &property, &error))
        return refused(context, error);
    if (!property.isReadable())
        return refused(context, QStringLiteral("Property %1 is not readable").arg(QString::fromLatin1(property.name())));
    QVariant value = property.read(object);
    // An enumeration reads as its meta-type; a script wants the number.
    if (property.isEnumType())
        value = QVariant(value.toInt());
    if (!value.isValid())
        return refused(context, QStringLiteral("Reading property %1 failed").arg(QString::fromLatin1(property.name())));
    return HookCallResult(context.valueReply(value));
}

HookCallResult setProperty(HookContext &context, const HookRequest &request)
{
    HookArguments args(request.name, request.args);
    int target = 0;
    int propertyId = 0;
    int valueId = 0;
    if (!args.readInt(0, &target) || !args.readInt(1, &propertyId) || !args.readInt(2, &valueId))
        return HookCallResult::failure(args.errorText());
    QObject *object = nullptr;
    QMetaProperty property;
    QString error;
    // setProperty answers false instead of an empty value when it fails, but the reason still goes
    // to the last error.
    if (!findProperty(context, target, propertyId, &object, &property, &error)) {
        context.setLastError(error);
        return HookCallResult(QVariant(false));
    }
    QVariant value;
    if (!ObjectAccess::argumentValue(context, valueId, &value, &error)) {
        context.setLastError(error);
        return HookCallResult(QVariant(false));
    }
    if (!property.isWritable()) {
        context.setLastError(QStringLiteral("Property %1 is read-only").arg(QString::fromLatin1(property.name())));
        return HookCallResult(QVariant(false));
    }
    QVariant converted;
    // Enumeration properties take an int, the same form getProperty hands out.
    const int type = property.isEnumType() ? int(QMetaType::Int) : property.userType();
    if (!convertForType(value, type, &converted)) {
        context.setLastError(QStringLiteral("Property %1 of type %2 cannot take a %3")
                                 .arg(QString::fromLatin1(property.name()), QString::fromLatin1(property.typeName()),
                                      QString::fromLatin1(value.typeName())));
        return HookCallResult(QVariant(false));
    }
    // write can still refuse a value that converted cleanly, for example when the setter rejects
    // it.
    if (!property.write(object, converted)) {
        context.setLastError(QStringLiteral("Writing property %1 failed").arg(QString::fromLatin1(property.name())));
        return HookCallResult(QVariant(false));
    }
    return HookCallResult(QVariant(true));
}

HookCallResult construct(HookContext &context, const HookRequest &request)
{
    HookArguments args(request.name, request.args);
    int constructorId = 0;
    int classId = 0;
    QVector<int> argumentIds;
    if (!args.readInt(0, &constructorId) || !args.readInt(1, &classId) || !args.readIntsFrom(2, &argumentIds))
        return HookCallResult::failure(args.errorText());
    // A null meta-object means the class id is unknown or the class cannot be constructed.
    const QMetaObject *metaObject = context.classes().metaObject(classId);
    if (!metaObject)
        return refused(context, QStringLiteral("Class %1 cannot be constructed").arg(classId));
    // constructorId indexes the class's invokable constructors, not its methods.
    if (constructorId < 0 || constructorId >= metaObject->constructorCount())
        return refused(context, QStringLiteral("%1 has no constructor with id %2").arg(QString::fromLatin1(metaObject->className())).arg(constructorId));
    const QMetaMethod constructor = metaObject->constructor(constructorId);
    QVector<QVariant> values;
    QString error;
    if (!convertArguments(context, constructor, argumentIds, &values, &error))
        return refused(context, error);
    QObject *created = metaObject->newInstance(genericArgument(values, 0), genericArgument(values, 1), genericArgument(values, 2),
                                               genericArgument(values, 3), genericArgument(values, 4), genericArgument(values, 5),
                                               genericArgument(values, 6), genericArgument(values, 7), genericArgument(values, 8),
                                               genericArgument(values, 9));
    if (!created)
        return refused(context, QStringLiteral("Constructing %1 failed").arg(QString::fromLatin1(metaObject->className())));
    // The new object is registered before a reference to it is returned to the script.
    context.objects().adopt(created);
    return HookCallResult(context.reference(created));
}

// Whether an object of classId can be used as targetClassId: only up and down the
// QObject hierarchy (a down cast is checked against the object itself by convertTo).
bool related(HookContext &context, int classId, int targetClassId)
{
    // The check runs both ways, so any ancestor or descendant passes; whether the object really is
    // of the target class is left to convertTo.
    return context.classes().inherits(classId, targetClassId) || context.classes().inherits(targetClassId, classId);
}

HookCallResult canConvertTo(HookContext &context, const HookRequest &request)
{
    HookArguments args(request.name, request.args);
    int classId = 0;
    int targetClassId = 0;
    if (!args.readInt(0, &classId) || !args.readInt(1, &targetClassId))
        return HookCallResult::failure(args.errorText());
    return HookCallResult(QVariant(related(context, classId, targetClassId)));
}

HookCallResult convertTo(HookContext &context, const HookRequest &request)
{
    HookArguments args(request.name, request.args);
    int classId = 0;
    int objectId = 0;
    int targetClassId = 0;
    if (!args.readInt(0, &classId) || !args.readInt(1, &objectId) || !args.readInt(2, &targetClassId))
        return HookCallResult::failure(args.errorText());
    const ObjectRegistry::Entry entry = context.objects().find(objectId);
    // A registered value whose class already matches gets a reference straight away, without a
    // live-object lookup.
    if (entry.kind == ObjectRegistry::Entry::Value && entry.classId == targetClassId)
        return HookCallResult(QVariant(ObjectRegistry::reference(objectId, targetClassId)));
    QObject *object = nullptr;
    QString error;
    if (!ObjectAccess::liveObject(context, objectId, &object, &error))
        return refused(context, error);
    // isInstance checks the object itself, so a down cast succeeds only when the object really is
    // of the target class.
    if (!context.classes().isInstance(object, targetClassId))
        return refused(context, QStringLiteral("%1 cannot be converted to class %2")
                                    .arg(QString::fromLatin1(object->metaObject()->className()))
                                    .arg(targetClassId));
    // The reference pairs the same object id with the target class id, so the script sees one
    // object viewed as another class.
    return HookCallResult(QVariant(ObjectRegistry::reference(objectId, targetClassId)));
}

HookCallResult convertToInterface(HookContext &context, const HookRequest &request)
{
    HookArguments args(request.name, request.args);
    int classId = 0;
    int objectId = 0;
    QString interfaceName;
    // The arguments are still read so that a malformed request gets a failure rather than this
    // refusal.
    if (!args.readInt(0, &classId) || !args.readInt(1, &objectId) || !args.readString(2, &interfaceName))
        return HookCallResult::failure(args.errorText());
    // Qt classes announce no interfaces, so there is nothing to convert to.
    return refused(context, QStringLiteral("Class %1 has no interface %2").arg(classId).arg(interfaceName));
}

} // namespace

void registerMemberHandlers(HookContext &context)
{
    HookDispatcher &dispatcher = context.dispatcher();
    // A refused call or a void method answers an invalid value, and both reach the script as
    // noObjectReply; real failures pass through unchanged.
    dispatcher.registerCall(QStringLiteral("invoke"), [&context](const HookRequest &r) {
        const HookCallResult result = invokeMethod(context, r);
        if (result.succeeded() && !result.value().isValid())
            return HookCallResult(context.noObjectReply());
        return result;
    });
    // Each handler holds context by reference, as in the life-cycle handlers.
    dispatcher.registerCall(QStringLiteral("getProperty"), [&context](const HookRequest &r) { return getProperty(context, r); });
    dispatcher.registerCall(QStringLiteral("setProperty"), [&context](const HookRequest &r) { return setProperty(context, r); });
    dispatcher.registerCall(QStringLiteral("construct"), [&context](const HookRequest &r) { return construct(context, r); });
    dispatcher.registerCall(QStringLiteral("canConvertTo"), [&context](const HookRequest &r) { return canConvertTo(context, r); });
    dispatcher.registerCall(QStringLiteral("convertTo"), [&context](const HookRequest &r) { return convertTo(context, r); });
    dispatcher.registerCall(QStringLiteral("convertToInterface"), [&context](const HookRequest &r) { return convertToInterface(context, r); });
}

} // namespace Pravik
