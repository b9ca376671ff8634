/*
 * Implements the proxy for an object living in an application under test: each query and setter
 * becomes a named request through the inspector's connections, with the object id first. Replies
 * that name objects go back through RemoteInspector::objectFromReply, which keeps one cached proxy
 * per object id. A cast is a second proxy that holds its original in m_castOf and is never cached.
 * Only non-cast proxies report their end to the inspector, forgetting the cache entry when
 * invalidated or telling the application otherwise. Once invalidated, requests answer an invalid
 * variant, so getters yield empty strings, zero or false.
 */
#include "runner/remoteobject.h"

#include "objectmodel/inspector.h"
#include "objectmodel/recordreader.h"
#include "runner/remoteclass.h"
#include "runner/remoteinspector.h"
#include "runner/remotetrace.h"
#include "runner/autconnections.h"

#include <QDebug>

namespace Pravik {

// Holding types keeps the application's classes, cls among them, alive after the inspector has
// freed the model.
RemoteObject::RemoteObject(RemoteClass *cls, qint32 id, const SharedPtr<RemoteTypes> &types, Inspector &objectModel,
                           const QVariant &value)
    : RemoteObjectBase(cls, id, value)
    , m_types(types)
    , m_objectModel(objectModel)
{
}

// Copies the original's id, value, types and model. The cast is not entered in the inspector's
// cache, so the cached entry stays the original.
RemoteObject::RemoteObject(RemoteClass *cls, const SharedPtr<RemoteObject> &original)
    : RemoteObjectBase(cls, original->id(), original->value())
    , m_types(original->m_types)
    , m_objectModel(original->m_objectModel)
    , m_castOf(original)
{
}

// If the inspector has gone already, nothing is reported.
RemoteObject::~RemoteObject()
{
    // A cast speaks through its original, which goes after it.
    if (m_castOf)
        return;
    RemoteInspector *inspector = RemoteInspector::self();
    if (!inspector)
        return;
    if (isInvalidated())
        inspector->forgetObject(applicationContextId(), id(), this);
    else
        inspector->remoteObjectDestroyed(applicationContextId(), id());
}

RemoteClass *RemoteObject::remoteClass() const
{
    return static_cast<RemoteClass *>(objectClass());
}

int RemoteObject::applicationContextId() const
{
    return remoteClass()->applicationContextId();
}

// checkUsable gets a description of the attempted request for its error. For example,
// objectByName("ok") sends objectByName with [id, "ok"].
QVariant RemoteObject::request(const char *name, const QList<QVariant> &arguments) const
{
    RemoteInspector *inspector = RemoteInspector::self();
    if (!inspector || !checkUsable(QStringLiteral("ask %1 for %2").arg(className(), QLatin1String(name))))
        return QVariant();
    QList<QVariant> message{id()};
    message << arguments;
    return inspector->connections().call(applicationContextId(), QLatin1String(name), message);
}

// An invalid reply gives null through objectFromReply, without an error.
SharedPtr<Object> RemoteObject::objectRequest(const char *name, const QList<QVariant> &arguments) const
{
    const QVariant reply = request(name, arguments);
    RemoteInspector *inspector = RemoteInspector::self();
    return inspector ? inspector->objectFromReply(reply, applicationContextId()) : nullptr;
}

int RemoteObject::numObjects() const
{
    return request("numObjects").toInt();
}

SharedPtr<Object> RemoteObject::objectByIndex(int index) const
{
    return objectRequest("objectByIndex", {index});
}

SharedPtr<Object> RemoteObject::objectByName(const QString &name) const
{
    return objectRequest("objectByName", {name});
}

// The reply is a list of object references; a QVariantList reply is converted with toStringList.
// Each entry is appended as objectFromReply returns it, so nulls and zombie objects can appear in
// the list.
ObjectList RemoteObject::children() const
{
    const QVariant reply = request("objects");
    ObjectList list;
    if (!reply.isValid())
        return list;
    if (reply.userType() != QMetaType::QStringList && reply.userType() != QMetaType::QVariantList) {
        qCWarning(remoteTrace).noquote() << "RemoteObject::children():" << "IPC call returned unexpected variant type"
                                         << reply.typeName();
        return list;
    }
    RemoteInspector *inspector = RemoteInspector::self();
    for (const QString &reference : reply.toStringList()) {
        if (inspector)
            list.append(inspector->objectFromReply(reference, applicationContextId()));
    }
    return list;
}

SharedPtr<Object> RemoteObject::parent() const
{
    return objectRequest("parent");
}

QString RemoteObject::name() const
{
    return request("objectName").toString();
}

QString RemoteObject::qualifiedName() const
{
    return request("qualifiedObjectName").toString();
}

QString RemoteObject::toDebugString() const
{
    // Describes a gone object too, from what the runner still knows of it.
    if (!isUsable())
        return Object::toDebugString();
    return request("objectToDebugString").toString();
}

QString RemoteObject::toString() const
{
    return request("objectToString").toString();
}

int RemoteObject::toInteger() const
{
    return request("objectToInteger").toInt();
}

qint64 RemoteObject::toInt64() const
{
    return request("objectToInt64").toLongLong();
}

double RemoteObject::toDouble() const
{
    return request("objectToDouble").toDouble();
}

bool RemoteObject::toBoolean() const
{
    return request("objectToBoolean").toBool();
}

void RemoteObject::fromString(const QString &value)
{
    request("objectFromString", {value});
}

void RemoteObject::fromInteger(int value)
{
    request("objectFromInteger", {value});
}

void RemoteObject::fromInt64(qint64 value)
{
    request("objectFromInt64", {value});
}

void RemoteObject::fromDouble(double value)
{
    request("objectFromDouble", {value});
}

void RemoteObject::fromBoolean(bool value)
{
    request("objectFromBoolean", {value});
}

ObjectAttribute RemoteObject::attribute() const
{
    ObjectAttribute attribute;
    const QVariant reply = request("getObjectAttribute");
    if (reply.userType() != QMetaType::QByteArray)
        return attribute;
    RecordReader reader(reply.toByteArray());
    if (!attribute.readObject(reader)) {
        qCWarning(remoteTrace).noquote() << "RemoteObject::attribute():" << reader.errorText();
        return ObjectAttribute();
    }
    return attribute;
}

// Without usability a proxy is null without a request.
bool RemoteObject::isNull() const
{
    if (!isUsable())
        return true;
    // A value object came with its value; only a missing one makes it null.
    if (remoteClass()->valueKind() != RemoteClass::NoValue)
        return !value().isValid();
    return request("objectIsNull").toBool();
}

// Only classes of the same application are accepted. The application answers the class id of the
// cast, which is resolved through the inspector and can trigger the first class read. A cast to
// the original's own class returns the original. Other casts always wrap the root original, so a
// cast of a cast points at the first proxy, never at the intermediate cast.
SharedPtr<Object> RemoteObject::castTo(Class *target) const
{
    const QString targetName = target ? target->name() : QStringLiteral("nothing");
    if (!checkUsable(QStringLiteral("cast to %1").arg(targetName)))
        return nullptr;
    auto *remoteTarget = dynamic_cast<RemoteClass *>(target);
    if (!remoteTarget || remoteTarget->applicationContextId() != applicationContextId()) {
        m_objectModel.setLastError(
            ErrorCode::TypeError,
            QStringLiteral("Cannot cast %1 to %2: the class belongs to another application").arg(className(), targetName));
        return nullptr;
    }
    RemoteInspector *inspector = RemoteInspector::self();
    const QVariant reply = request("objectCastTo", {target->id()});
    bool ok = false;
    const qint32 classId = reply.toInt(&ok);
    // A non-numeric reply leaves ok false and gives the TypeError below.
    auto *cls = ok && inspector ? dynamic_cast<RemoteClass *>(inspector->type(classId, applicationContextId())) : nullptr;
    if (!cls) {
        m_objectModel.setLastError(ErrorCode::TypeError, QStringLiteral("Cannot cast %1 to %2").arg(className(), targetName));
        return nullptr;
    }
    const SharedPtr<RemoteObject> original(m_castOf ? m_castOf.get() : const_cast<RemoteObject *>(this));
    if (cls == original->remoteClass())
        return original;
    return SharedPtr<Object>(new RemoteObject(cls, original));
}

SharedPtr<Object> RemoteObject::reference() const
{
    return objectRequest("objectReference");
}

SharedPtr<Object> RemoteObject::dereference() const
{
    return objectRequest("objectDereference");
}

void RemoteObject::wrapperType() const
{
    qCWarning(remoteTrace, "RemoteObject::wrapperType() called");
}

} // namespace Pravik
