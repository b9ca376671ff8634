#pragma once

#include "objectmodel/object.h"
#include "objectmodel/objectlist.h"
#include "objectmodel/objectmodelexport.h"
#include "shared/sharedptr.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Pravik {

class Class;
class Constructor;
class Method;
class Namespace;
class Object;
class Property;

// What serves the object model of one process: the runner's remote inspector forwards each
// operation to the application under test, the hook answers them from the live objects,
// tests install a fake. The virtual slots keep this order; implementations elsewhere rely
// on it, so new operations go at the end.
class PRAVIK_OBJECTMODEL_EXPORT InspectorInterface
{
public:
    virtual ~InspectorInterface();

    // Top-level objects.
    virtual int numObjects() = 0;
    virtual SharedPtr<Object> objectByName(const QString &name) = 0;
    virtual SharedPtr<Object> objectByIndex(int index) = 0;
    virtual ObjectList objects() = 0;
    // Finds an object by its real name; null, with the reason as last error, when there is none.
    virtual SharedPtr<Object> findObject(const QString &realName) = 0;

    // Classes and namespaces of the model.
    virtual int numClasses() = 0;
    virtual Class *classByName(const QString &name) = 0;
    virtual Class *classById(int id) = 0;
    virtual void registerClass(Class *cls) = 0;
    virtual int numNamespaces() = 0;
    virtual Namespace *namespaceByName(const QString &name) = 0;
    virtual Namespace *namespaceById(int id) = 0;
    virtual Namespace *namespaceByQualifiedName(const QString &qualifiedName) = 0;
    virtual void registerNamespace(Namespace *nameSpace) = 0;

    // Values made in the process that owns the objects.
    virtual SharedPtr<Object> createStringListPrimitive(const QStringList &value) = 0;
    virtual SharedPtr<Object> createStringPrimitive(const QString &value) = 0;
    virtual SharedPtr<Object> createDoublePrimitive(double value) = 0;
    virtual SharedPtr<Object> createBoolPrimitive(bool value) = 0;
    virtual SharedPtr<Object> createLongPrimitive(int value) = 0;
    virtual SharedPtr<Object> createInt64Primitive(qint64 value) = 0;
    virtual SharedPtr<Object> createIntPrimitive(int value) = 0;
    virtual SharedPtr<Object> createNull(const QString &className) = 0;
    virtual SharedPtr<Object> voidObject() = 0;

    virtual void sendEvent(int eventTypeId, const SharedPtr<Object> &target, const ObjectList &arguments) = 0;

    // Recording and toolkit settings.
    virtual void addPropertyDelegate(const QString &className, const QStringList &properties) = 0;
    virtual void setUniqueProperty(const QString &className, const QString &property) = 0;
    virtual void setExtensionCode(const QString &code) = 0;
    virtual void setMouseTracking(const QString &className, bool on) = 0;
    virtual void setRecordMouseDrag(const QString &className, bool on) = 0;
    virtual void setAllowKeyEventCompression(const QString &className, bool on) = 0;
    virtual void enableEventCompression(const QString &className, bool on) = 0;
    virtual void setRecorderFilter(const QString &className, const QString &filter) = 0;

    virtual void setLastError(const QString &message) = 0;
    virtual QString lastError() = 0;

    // Script handlers for events of one object, of every object of a class, or of the run.
    virtual bool installEventHandler(const SharedPtr<Object> &object, const QString &event, const QString &handler) = 0;
    virtual bool uninstallEventHandler(const SharedPtr<Object> &object, const QString &event, const QString &handler) = 0;
    virtual bool installClassEventHandler(const QString &className, const QString &event, const QString &handler) = 0;
    virtual bool uninstallClassEventHandler(const QString &className, const QString &event, const QString &handler) = 0;
    virtual bool installGlobalEventHandler(const QString &event, const QString &handler) = 0;
    virtual bool uninstallGlobalEventHandler(const QString &event, const QString &handler) = 0;

    // Calls a function of the application by name; the answer comes back unchanged.
    virtual QVariant callFunction(const QString &name, const QVariantList &arguments) = 0;
    // Per property name, the objects whose names left that property unmatched in the last lookup.
    virtual QMap<QString, QStringList> unmatchedProperties() = 0;

    // Member calls on objects of this model. Class passes them here after its own checks
    // (member exists, static without an instance, readable, writable); instance is null for
    // static members. Failures answer null or false and leave the reason as last error.
    virtual SharedPtr<Object> invoke(const Method &method, Object *instance, const ObjectList &arguments) = 0;
    virtual SharedPtr<Object> getProperty(const Property &property, Object *instance) = 0;
    virtual bool setProperty(const Property &property, Object *instance, const SharedPtr<Object> &value) = 0;
    virtual SharedPtr<Object> construct(const Constructor &constructor, const ObjectList &arguments) = 0;

    // Whether a and b are the same object of the model. By default the same object id of
    // the same class; a model whose objects can be reached under several ids asks its owner.
    virtual bool compareObjects(const SharedPtr<Object> &a, const SharedPtr<Object> &b);
};

} // namespace Pravik
