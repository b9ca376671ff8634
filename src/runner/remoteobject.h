#pragma once

#include "objectmodel/object.h"
#include "runner/remoteinspectorinfo.h"

namespace Pravik {

class Inspector;
class RemoteClass;

class RemoteObjectBase : public Object
{
public:
    using Object::Object;
};

// A proxy of an object that lives in an application under test: every operation is a
// request to that application. Once the application is gone the proxy is invalidated and
// answers neutral values without sending anything.
class RemoteObject : public RemoteObjectBase
{
public:
    // The proxy the remote inspector keeps for one object id; value is set for objects of a
    // value class. objectModel is the process's, which outlives every proxy: a script may hold
    // one after its application's model has gone, and its errors still go there.
    RemoteObject(RemoteClass *cls, qint32 id, const SharedPtr<RemoteTypes> &types, Inspector &objectModel,
                 const QVariant &value = QVariant());
    // The same object seen as an instance of cls (a cast); it keeps original alive, which
    // speaks for the object when it goes.
    RemoteObject(RemoteClass *cls, const SharedPtr<RemoteObject> &original);
    ~RemoteObject() override;

    RemoteClass *remoteClass() const;
    int applicationContextId() const;
    // The proxy this one is a cast of; null for the inspector's own proxy.
    const SharedPtr<RemoteObject> &castOf() const { return m_castOf; }

    int numObjects() const override;
    SharedPtr<Object> objectByIndex(int index) const override;
    SharedPtr<Object> objectByName(const QString &name) const override;
    ObjectList children() const override;
    SharedPtr<Object> parent() const override;
    QString name() const override;
    QString qualifiedName() const override;
    QString toDebugString() const override;
    QString toString() const override;
    int toInteger() const override;
    qint64 toInt64() const override;
    double toDouble() const override;
    bool toBoolean() const override;
    void fromString(const QString &value) override;
    void fromInteger(int value) override;
    void fromInt64(qint64 value) override;
    void fromDouble(double value) override;
    void fromBoolean(bool value) override;
    ObjectAttribute attribute() const override;
    bool isNull() const override;
    SharedPtr<Object> castTo(Class *target) const override;
    SharedPtr<Object> reference() const override;
    SharedPtr<Object> dereference() const override;

    // Remote objects have no wrapper type of their own; calling this is a programming error.
    void wrapperType() const;

private:
    // The request with the object id first; an invalid variant, without sending, for an
    // invalidated proxy.
    QVariant request(const char *name, const QList<QVariant> &arguments = QList<QVariant>()) const;
    SharedPtr<Object> objectRequest(const char *name, const QList<QVariant> &arguments = QList<QVariant>()) const;

    SharedPtr<RemoteTypes> m_types;
    Inspector &m_objectModel;
    SharedPtr<RemoteObject> m_castOf;
};

} // namespace Pravik
