#pragma once

#include "objectmodel/class.h"
#include "runner/runnerexport.h"
#include "shared/errorcode.h"

#include <QList>
#include <QVariant>

namespace Pravik {

class Inspector;

class RemoteInspector;
class TypeResolver;

// A class of an application's object model, mirrored in the runner.
class RemoteClassBase : public Class
{
public:
    explicit RemoteClassBase(int applicationContextId)
        : m_applicationContextId(applicationContextId)
    {
    }

    int applicationContextId() const { return m_applicationContextId; }

private:
    int m_applicationContextId;
};

// Serves the member calls of its application's objects by requests to that application.
// Objects of a value class (a string, a number, a boolean in the application) come to the
// runner with their value, so that scripts see plain values; the low four bits of the class
// record's flags say which kind of value.
class PRAVIK_RUNNER_EXPORT RemoteClass : public RemoteClassBase
{
public:
    enum ValueKind : qint32 { NoValue = 0, StringValue = 1, IntegerValue = 2, Int64Value = 3, DoubleValue = 4, BooleanValue = 5 };
    static constexpr qint32 ValueKindMask = 0xF;

    // objectModel is the process's, which outlives every class: a script may hold a class
    // after its application's model has gone, and its errors still go there.
    RemoteClass(int applicationContextId, Inspector &objectModel)
        : RemoteClassBase(applicationContextId)
        , m_objectModel(objectModel)
    {
    }

    ValueKind valueKind() const;

    SharedPtr<Object> invoke(const Method &method, Object *instance, const ObjectList &arguments) override;
    SharedPtr<Object> getProperty(const Property &property, Object *instance) override;
    bool setProperty(Object *instance, const SharedPtr<Object> &value, const Property &property) override;
    SharedPtr<Object> construct(const Constructor &constructor, const ObjectList &arguments) override;

    bool canConvertTo(const Class *target, bool fromPointer, bool toPointer);
    SharedPtr<Object> convertTo(const Object &object, const Class *target, bool toPointer);
    SharedPtr<Object> convertToInterface(const Object &object, const QString &interfaceName);
    // Equal objects of one application; objects of two applications never are.
    bool compareObjects(const Object &a, const Object &b);

    // Finds the super class the record names; false, with a warning, when it is not there.
    bool initSuperClass(const TypeResolver *resolver);

    // The application's id of object as an argument of a request; -1 for no object. False
    // when object cannot go to this class's application (another application's, a gone one).
    bool argumentId(const SharedPtr<Object> &object, qint32 *id) const;

private:
    // The application did not answer or answered nonsense: its model is given up.
    void autFailure(ErrorCode code, const QString &text);
    QVariant request(const QString &name, const QList<QVariant> &arguments, bool *failed);
    // A request whose message is followed by the ids of arguments, answered with an object;
    // null with the last error set when an argument cannot go or no answer comes.
    SharedPtr<Object> requestObject(const QString &name, QList<QVariant> message, const ObjectList &arguments,
                                    const QString &timeoutText);
    void setLastError(const QString &message) const;

    Inspector &m_objectModel;
};

} // namespace Pravik
