#pragma once

#include "objectmodel/objectattribute.h"
#include "objectmodel/objectlist.h"
#include "objectmodel/objectmodelexport.h"
#include "shared/sharedptr.h"

#include <QString>
#include <QVariant>

namespace Pravik {

class Class;

// An object of an object model, always held by SharedPtr. This base is a handle with a
// class, an id unique within its application and, for primitive values, the value itself;
// proxies of objects in another process derive from it and answer the virtual operations
// from there. Member access by name finds the member in the class and goes through
// Class, and so through the installed inspector.
//
// An object can stop being usable: invalidate() marks it when its application has gone,
// and the zombie stands for an object whose class is unknown. Every operation on such an
// object answers a neutral value and leaves the reason as the Inspector's last error.
class PRAVIK_OBJECTMODEL_EXPORT Object : public Shared
{
public:
    explicit Object(Class *cls = nullptr, qint32 id = -1, const QVariant &value = QVariant());
    ~Object() override;

    Class *objectClass() const { return m_class; }
    QString className() const;
    qint32 id() const { return m_id; }
    // The value of a primitive; invalid for other objects.
    const QVariant &value() const { return m_value; }

    virtual void invalidate();
    bool isInvalidated() const { return m_invalidated; }
    bool isZombie() const;
    bool isUsable() const { return !m_invalidated && !isZombie(); }
    // isUsable, and when not, says why as last error: "Cannot <operation>: ...".
    bool checkUsable(const QString &operation) const;

    // Members by name.
    SharedPtr<Object> property(const QString &name);
    bool setProperty(const QString &name, const SharedPtr<Object> &value);
    // Picks the method by name and argument count, then by the classes of the arguments.
    SharedPtr<Object> invoke(const QString &methodName, const ObjectList &arguments = ObjectList());

    // Navigation; a plain value has no children and no parent.
    virtual int numObjects() const;
    virtual SharedPtr<Object> objectByIndex(int index) const;
    virtual SharedPtr<Object> objectByName(const QString &name) const;
    virtual ObjectList children() const;
    virtual SharedPtr<Object> parent() const;
    virtual QString name() const;
    virtual QString qualifiedName() const;

    // Conversions of the value.
    virtual QString toDebugString() const;
    virtual QString toString() const;
    virtual int toInteger() const;
    virtual qint64 toInt64() const;
    virtual double toDouble() const;
    virtual bool toBoolean() const;
    virtual void fromString(const QString &value);
    virtual void fromInteger(int value);
    virtual void fromInt64(qint64 value);
    virtual void fromDouble(double value);
    virtual void fromBoolean(bool value);
    virtual ObjectAttribute attribute() const;
    virtual bool isNull() const;
    // The same object seen as an instance of target (a class it inherits, or one below it
    // when the object really is one); null when it is neither.
    virtual SharedPtr<Object> castTo(Class *target) const;
    virtual SharedPtr<Object> reference() const;
    virtual SharedPtr<Object> dereference() const;

    // The class of objects whose application or class is gone; made once.
    static Class *registerClassOfTheDead();
    static SharedPtr<Object> zombie();

private:
    Class *m_class;
    qint32 m_id;
    QVariant m_value;
    bool m_invalidated = false;
};

} // namespace Pravik
