#pragma once

#include "objectmodel/object.h"
#include "objectmodel/objectlist.h"
#include "objectmodel/objectmodelexport.h"
#include "shared/sharedptr.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace Pravik {

class Class;
class Namespace;

// The objects, classes and namespaces of one process's object model, by name, index or id.
class PRAVIK_OBJECTMODEL_EXPORT ObjectRegistry
{
public:
    virtual ~ObjectRegistry();

    // Top-level objects.
    virtual int numObjects() = 0;
    virtual SharedPtr<Object> objectByName(const QString &name) = 0;
    virtual SharedPtr<Object> objectByIndex(int index) = 0;
    virtual ObjectList objects() = 0;
    // Finds an object by its real name; null, with the reason as last error, when there is none.
    virtual SharedPtr<Object> findObject(const QString &realName) = 0;
    // findObject, with a reason that leaves out the closest objects that exist: what polls
    // take, whose reason nobody reads until the last one.
    virtual SharedPtr<Object> findObjectPlainly(const QString &realName) { return findObject(realName); }
    // Per property name, the objects whose names left that property unmatched in the last lookup.
    virtual QMap<QString, QStringList> unmatchedProperties() = 0;

    virtual int numClasses() = 0;
    virtual Class *classByName(const QString &name) = 0;
    virtual Class *classById(int id) = 0;
    virtual void registerClass(Class *cls) = 0;
    virtual int numNamespaces() = 0;
    virtual Namespace *namespaceByName(const QString &name) = 0;
    virtual Namespace *namespaceById(int id) = 0;
    virtual Namespace *namespaceByQualifiedName(const QString &qualifiedName) = 0;
    virtual void registerNamespace(Namespace *nameSpace) = 0;
};

} // namespace Pravik
