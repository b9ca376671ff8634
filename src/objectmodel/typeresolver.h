#pragma once

#include <QString>

namespace Pravik {

class Class;
class Namespace;

// Finds the classes and namespaces of one object model by name or id, for records that
// refer to other classes (member types, super classes, interface implementations).
class TypeResolver
{
public:
    virtual ~TypeResolver() = default;
    // A plain or namespace-qualified class name; null when the model has no such class.
    virtual Class *resolveClass(const QString &name) const = 0;
    virtual Namespace *resolveNamespace(qint32 id) const = 0;
};

} // namespace Pravik
