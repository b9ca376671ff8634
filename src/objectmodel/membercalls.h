#pragma once

#include "objectmodel/object.h"
#include "objectmodel/objectlist.h"
#include "objectmodel/objectmodelexport.h"
#include "shared/sharedptr.h"

#include <QString>
#include <QVariant>

namespace Pravik {

class Constructor;
class Method;
class Property;

// Calls into the process that owns the objects. Failures answer null or false and leave the
// reason as last error.
class PRAVIK_OBJECTMODEL_EXPORT MemberCalls
{
public:
    virtual ~MemberCalls();

    // Class passes member calls here after its own checks (member exists, static without an
    // instance, readable, writable); instance is null for static members.
    virtual SharedPtr<Object> invoke(const Method &method, Object *instance, const ObjectList &arguments) = 0;
    virtual SharedPtr<Object> getProperty(const Property &property, Object *instance) = 0;
    virtual bool setProperty(const Property &property, Object *instance, const SharedPtr<Object> &value) = 0;
    virtual SharedPtr<Object> construct(const Constructor &constructor, const ObjectList &arguments) = 0;

    // Calls a function of the application by name; the answer comes back unchanged.
    virtual QVariant callFunction(const QString &name, const QVariantList &arguments) = 0;
    virtual void sendEvent(int eventTypeId, const SharedPtr<Object> &target, const ObjectList &arguments) = 0;

    // Whether a and b are the same object of the model. By default the same object id of
    // the same class; a model whose objects can be reached under several ids asks its owner.
    virtual bool compareObjects(const SharedPtr<Object> &a, const SharedPtr<Object> &b);
};

} // namespace Pravik
