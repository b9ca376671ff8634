#pragma once

#include "objectmodel/typeregistry.h"
#include "shared/sharedptr.h"

#include <QHash>

namespace Pravik {

class RemoteObject;

// The namespaces and classes mirrored from one application. Proxies hold it, so that the
// classes they point to outlive the model being freed while a script still has them.
class RemoteTypes : public Shared
{
public:
    explicit RemoteTypes(TypeRegistry::ClassFactory factory)
        : registry(std::move(factory))
    {
    }

    TypeRegistry registry;
};

// The runner's mirror of one application's object model.
struct RemoteInspectorInfo
{
    static constexpr int Unknown = -1;
    static constexpr int Dead = -2;

    int appId = -1;
    // Counts of the classes and namespaces known; Unknown until read, Dead once the
    // application has gone.
    int nClasses = Unknown;
    int nNamespaces = Unknown;
    bool classesRequested = false;
    bool namespacesRequested = false;
    SharedPtr<RemoteTypes> types;
    // Proxies by remote object id; not owned, each proxy leaves when it is destroyed.
    QHash<qint32, RemoteObject *> objects;

    bool isDead() const { return nClasses == Dead || nNamespaces == Dead; }
};

} // namespace Pravik
