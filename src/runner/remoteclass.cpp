/*
 * Stands for a class that lives in a remote application: each operation first checks locally that
 * the instance, the arguments and any target class belong to this class's application, then sends
 * a named request with object ids through the RemoteInspector's connections and turns the reply
 * into an Object with objectFromReply. Local refusals go to the object model's last error, a
 * timed-out request goes to autFailure as AutNotResponding, and an invalid reply where a boolean
 * is expected goes to autFailure as Failed. Each request keeps a RemoteObjectModelHolder alive for
 * its whole length. A static member is addressed by the negated class id in place of an instance
 * id.
 */
#include "runner/remoteclass.h"

#include "objectmodel/constructor.h"
#include "objectmodel/inspector.h"
#include "objectmodel/method.h"
#include "objectmodel/namespace.h"
#include "objectmodel/property.h"
#include "objectmodel/typeresolver.h"
#include "runner/remoteinspector.h"
#include "runner/remoteobject.h"
#include "runner/remoteobjectmodelholder.h"
#include "runner/remotetrace.h"
#include "runner/autconnections.h"

#include <QDebug>

namespace Pravik {

namespace {

const RemoteObject *asRemote(const Object *object)
{
    // Null for any object that is not a RemoteObject, which then counts as belonging to no
    // application.
    return dynamic_cast<const RemoteObject *>(object);
}

// An instance must be a usable proxy of this class's application.
bool instanceUsable(Inspector &objectModel, const Object *instance, int appId, const QString &operation)
{
    if (!instance->checkUsable(operation))
        return false;
    // The instance must be a RemoteObject with the same application context id as this class;
    // otherwise last error names the operation.
    const RemoteObject *remote = asRemote(instance);
    if (!remote || remote->applicationContextId() != appId) {
        qCDebug(remoteTrace) << "application context mismatch";
        objectModel.setLastError(
            QStringLiteral("Cannot %1: the %2 object belongs to another application").arg(operation, instance->className()));
        return false;
    }
    return true;
}

} // namespace

void RemoteClass::setLastError(const QString &message) const
{
    m_objectModel.setLastError(message);
}

RemoteClass::ValueKind RemoteClass::valueKind() const
{
    // Masked flag values above BooleanValue are not valid kinds and read as NoValue.
    const qint32 kind = flags() & ValueKindMask;
    return kind <= BooleanValue ? static_cast<ValueKind>(kind) : NoValue;
}

bool RemoteClass::argumentId(const SharedPtr<Object> &object, qint32 *id) const
{
    // A null object is passed as id -1 and counts as success; *id is written only when the call
    // succeeds.
    if (!object) {
        *id = -1;
        return true;
    }
    if (!object->checkUsable(QStringLiteral("pass %1 to the application").arg(object->className())))
        return false;
    const RemoteObject *remote = asRemote(object.get());
    // An object of another application, or one that is not remote, is refused with last error set,
    // before any request is sent.
    if (!remote || remote->applicationContextId() != applicationContextId()) {
        qCDebug(remoteTrace) << "application context mismatch";
        setLastError(QStringLiteral("Cannot pass the %1 object (id %2): it belongs to another application")
                         .arg(object->className())
                         .arg(object->id()));
        return false;
    }
    *id = object->id();
    return true;
}

QVariant RemoteClass::request(const QString &name, const QList<QVariant> &arguments, bool *failed)
{
    qCDebug(remoteTrace).noquote() << "callAppId" << applicationContextId() << name << arguments;
    RemoteInspector *inspector = RemoteInspector::self();
    // Without an inspector nothing is sent: *failed is true and the reply is an invalid QVariant.
    if (!inspector) {
        *failed = true;
        return QVariant();
    }
    *failed = false;
    // *failed reports a timeout of the call; a reply can still come back invalid when *failed is
    // false, and callers check that case on their own.
    const QVariant reply = inspector->connections().call(applicationContextId(), name, arguments, failed);
    if (*failed)
        qCDebug(remoteTrace) << name << " timedout";
    else if (!reply.isValid())
        qCDebug(remoteTrace) << name << " got an invalid QVariant";
    else
        qCDebug(remoteTrace) << name << " Result: " << reply;
    return reply;
}

void RemoteClass::autFailure(ErrorCode code, const QString &text)
{
    // Reports the failure for the whole application through the inspector rather than as this
    // call's last error; does nothing without an inspector.
    if (RemoteInspector *inspector = RemoteInspector::self())
        inspector->applicationFailed(applicationContextId(), FunctionCallResult<void>::failure(code, text));
}

SharedPtr<Object> RemoteClass::invoke(const Method &method, Object *instance, const ObjectList &arguments)
{
    // A call without an instance is allowed only for a static method.
    if (!instance && !method.isStatic()) {
        qCWarning(remoteTrace, "RemoteClass::invoke(): Method %d is not static!", method.id());
        setLastError(QStringLiteral("Method %1 is not static: it needs an object").arg(method.qualifiedName()));
        return nullptr;
    }
    if (instance && !instanceUsable(m_objectModel, instance, applicationContextId(), QStringLiteral("call %1").arg(method.qualifiedName())))
        return nullptr;
    // The message is the instance id, or for a static call the negated class id (class 12 sends
    // -12), then the method id, then one id per argument.
    return requestObject(QStringLiteral("invoke"), {instance ? instance->id() : -id(), method.id()}, arguments,
                         QStringLiteral("Timeout in method invocation."));
}

SharedPtr<Object> RemoteClass::getProperty(const Property &property, Object *instance)
{
    // Checks run in order: readable, then static or with an instance, then the instance usable and
    // of this application; the first that fails sets last error.
    if (!property.isReadable()) {
        qCWarning(remoteTrace).noquote() << "RemoteClass::getProperty():" << "Property" << property.name()
                                         << "is not readable";
        setLastError(QStringLiteral("Property %1 is not readable").arg(property.qualifiedName()));
        return nullptr;
    }
    if (!instance && !property.isStatic()) {
        qCWarning(remoteTrace).noquote() << "RemoteClass::getProperty():" << "Property" << property.name()
                                         << "is not static";
        setLastError(QStringLiteral("Property %1 is not static: it needs an object").arg(property.qualifiedName()));
        return nullptr;
    }
    if (instance && !instanceUsable(m_objectModel, instance, applicationContextId(), QStringLiteral("read %1").arg(property.qualifiedName())))
        return nullptr;
    // This class goes with its model: keep it until the answer is handled.
    RemoteObjectModelHolder hold;
    // The application id is read before the request, and the reply's object is built for this id.
    const int appId = applicationContextId();
    bool failed = false;
    const QVariant reply = request(QStringLiteral("getProperty"), {instance ? instance->id() : -id(), property.id()}, &failed);
    if (failed) {
        autFailure(ErrorCode::AutNotResponding, QStringLiteral("Timeout in property get."));
        return nullptr;
    }
    RemoteInspector *inspector = RemoteInspector::self();
    // Without an inspector the reply is dropped and the result is null.
    return inspector ? inspector->objectFromReply(reply, appId) : nullptr;
}

bool RemoteClass::setProperty(Object *instance, const SharedPtr<Object> &value, const Property &property)
{
    if (!property.isWritable()) {
        qCWarning(remoteTrace).noquote() << "RemoteClass::setProperty():" << "Property" << property.name()
                                         << "is not writable";
        qCDebug(remoteTrace).noquote() << property.name() << " is not writable";
        setLastError(QStringLiteral("Property %1 is not writable").arg(property.qualifiedName()));
        return false;
    }
    if (!instance && !property.isStatic()) {
        qCWarning(remoteTrace).noquote() << "Property " << property.name() << "is not static";
        qCDebug(remoteTrace).noquote() << property.name() << " is not static";
        setLastError(QStringLiteral("Property %1 is not static: it needs an object").arg(property.qualifiedName()));
        return false;
    }
    if (instance && !instanceUsable(m_objectModel, instance, applicationContextId(), QStringLiteral("write %1").arg(property.qualifiedName())))
        return false;
    qint32 valueId = -1;
    // The value goes over as its object id; a null value is sent as -1.
    if (!argumentId(value, &valueId))
        return false;
    // This class goes with its model: keep it until the answer is handled.
    RemoteObjectModelHolder hold;
    bool failed = false;
    const QVariant reply =
        request(QStringLiteral("setProperty"), {instance ? instance->id() : -id(), property.id(), valueId}, &failed);
    if (failed) {
        autFailure(ErrorCode::AutNotResponding, QStringLiteral("Timeout in property set."));
        return false;
    }
    if (!reply.isValid()) {
        autFailure(ErrorCode::Failed, QStringLiteral("setProperty() returned invalid QVariant."));
        return false;
    }
    // A valid false answer means the application refused the write; it sets last error rather than
    // failing the application.
    if (!reply.toBool())
        setLastError(QStringLiteral("The application refused to set %1").arg(property.qualifiedName()));
    return reply.toBool();
}

SharedPtr<Object> RemoteClass::construct(const Constructor &constructor, const ObjectList &arguments)
{
    // Unlike invoke, the constructor id comes first and the class id second.
    return requestObject(QStringLiteral("construct"), {constructor.id(), id()}, arguments,
                         QStringLiteral("Timeout in construct."));
}

SharedPtr<Object> RemoteClass::requestObject(const QString &name, QList<QVariant> message,
                                             const ObjectList &arguments, const QString &timeoutText)
{
    // Arguments are converted in order; the first one that is refused stops the call before
    // anything is sent, with last error set by argumentId.
    for (const SharedPtr<Object> &argument : arguments) {
        qint32 argumentId = -1;
        if (!this->argumentId(argument, &argumentId))
            return nullptr;
        // message is taken by value, so the ids are appended to a copy after the caller's head
        // fields.
        message << argumentId;
    }
    // The call may wait long and let the application go meanwhile; its model (and so this
    // class) must stay until the answer is handled.
    RemoteObjectModelHolder hold;
    const int appId = applicationContextId();
    bool failed = false;
    const QVariant reply = request(name, message, &failed);
    if (failed) {
        autFailure(ErrorCode::AutNotResponding, timeoutText);
        return nullptr;
    }
    RemoteInspector *inspector = RemoteInspector::self();
    return inspector ? inspector->objectFromReply(reply, appId) : nullptr;
}

bool RemoteClass::canConvertTo(const Class *target, bool fromPointer, bool toPointer)
{
    const auto *remoteTarget = dynamic_cast<const RemoteClass *>(target);
    // A target of another application, or one that is not remote, answers false without setting
    // last error.
    if (!remoteTarget || remoteTarget->applicationContextId() != applicationContextId()) {
        qCDebug(remoteTrace) << "application context mismatch";
        return false;
    }
    // This class goes with its model: keep it until the answer is handled.
    RemoteObjectModelHolder hold;
    bool failed = false;
    const QVariant reply = request(QStringLiteral("canConvertTo"), {id(), target->id(), fromPointer, toPointer}, &failed);
    if (failed) {
        autFailure(ErrorCode::AutNotResponding, QStringLiteral("Timeout in conversion query."));
        return false;
    }
    if (!reply.isValid()) {
        autFailure(ErrorCode::Failed, QStringLiteral("canConvertTo() returned invalid QVariant."));
        return false;
    }
    return reply.toBool();
}

SharedPtr<Object> RemoteClass::convertTo(const Object &object, const Class *target, bool toPointer)
{
    if (!object.checkUsable(QStringLiteral("convert %1").arg(object.className())))
        return nullptr;
    const auto *remoteTarget = dynamic_cast<const RemoteClass *>(target);
    const RemoteObject *remote = asRemote(&object);
    // The object and the target class must both belong to this class's application.
    if (!remoteTarget || !remote || remoteTarget->applicationContextId() != applicationContextId()
        || remote->applicationContextId() != applicationContextId()) {
        qCDebug(remoteTrace) << "application context mismatch";
        setLastError(QStringLiteral("Cannot convert %1: the object and the class belong to different applications")
                         .arg(object.className()));
        return nullptr;
    }
    // This class goes with its model: keep it until the answer is handled.
    RemoteObjectModelHolder hold;
    const int appId = applicationContextId();
    bool failed = false;
    const QVariant reply = request(QStringLiteral("convertTo"),
                                   {id(), static_cast<quint32>(object.id()), target->id(), toPointer}, &failed);
    if (failed) {
        autFailure(ErrorCode::AutNotResponding, QStringLiteral("Timeout in conversions."));
        return nullptr;
    }
    RemoteInspector *inspector = RemoteInspector::self();
    return inspector ? inspector->objectFromReply(reply, appId) : nullptr;
}

SharedPtr<Object> RemoteClass::convertToInterface(const Object &object, const QString &interfaceName)
{
    if (!object.checkUsable(QStringLiteral("convert %1 to %2").arg(object.className(), interfaceName)))
        return nullptr;
    const RemoteObject *remote = asRemote(&object);
    // A mismatch answers null here without setting last error, unlike convertTo.
    if (!remote || remote->applicationContextId() != applicationContextId()) {
        qCDebug(remoteTrace) << "application context mismatch";
        return nullptr;
    }
    // This class goes with its model: keep it until the answer is handled.
    RemoteObjectModelHolder hold;
    const int appId = applicationContextId();
    bool failed = false;
    const QVariant reply = request(QStringLiteral("convertToInterface"),
                                   {id(), static_cast<quint32>(object.id()), interfaceName}, &failed);
    if (failed) {
        autFailure(ErrorCode::AutNotResponding, QStringLiteral("Timeout in interface conversion."));
        return nullptr;
    }
    RemoteInspector *inspector = RemoteInspector::self();
    return inspector ? inspector->objectFromReply(reply, appId) : nullptr;
}

bool RemoteClass::compareObjects(const Object &a, const Object &b)
{
    const RemoteObject *remoteA = asRemote(&a);
    const RemoteObject *remoteB = asRemote(&b);
    // Objects of different applications, or objects that are not remote, never compare equal.
    if (!remoteA || !remoteB || remoteA->applicationContextId() != remoteB->applicationContextId())
        return false;
    // Equal ids compare equal without a request, even when the objects are no longer usable.
    if (a.id() == b.id())
        return true;
    if (!a.isUsable() || !b.isUsable())
        return false;
    RemoteClass *owner = remoteA->remoteClass();
    // The comparison is asked by the class that owns the first object, so its own request always
    // goes to that class's application.
    if (owner != this)
        return owner->compareObjects(a, b);
    // This class goes with its model: keep it until the answer is handled.
    RemoteObjectModelHolder hold;
    bool failed = false;
    const QVariant reply = request(QStringLiteral("objectCompare"), {a.id(), b.id()}, &failed);
    if (failed) {
        autFailure(ErrorCode::AutNotResponding, QStringLiteral("Timeout in comparing objects."));
        return false;
    }
    if (!reply.isValid()) {
        autFailure(ErrorCode::Failed, QStringLiteral("objectCompare() returned invalid QVariant."));
        return false;
    }
    return reply.toBool();
}

bool RemoteClass::initSuperClass(const TypeResolver *resolver)
{
    // A class without a superclass name has nothing to resolve and succeeds.
    if (superClassName().isEmpty())
        return true;
    // A null resolver fails like an unknown namespace: a warning is logged and the class has no
    // superclass.
    Namespace *superNameSpace = resolver ? resolver->resolveNamespace(superNameSpaceId()) : nullptr;
    if (!superNameSpace) {
        qCWarning(remoteTrace).noquote() << "RemoteClass::initSuperClass():" << "Missing supernamespace for class"
                                         << name() << "(id" << id() << ", supernamespace id" << superNameSpaceId()
                                         << ", appid" << applicationContextId() << ")";
        return false;
    }
    // The base class resolves the superclass itself only after the super namespace has been found;
    // its failure is logged with the class's ids.
    if (!Class::initSuperClass(resolver)) {
        qCWarning(remoteTrace).noquote() << "RemoteClass::initSuperClass():" << "Missing superclass for class" << name()
                                         << "(id" << id() << ", supernamespace id" << superNameSpaceId()
                                         << ", supperclassname" << superClassName() << ", appid"
                                         << applicationContextId() << ")";
        return false;
    }
    return true;
}

} // namespace Pravik
