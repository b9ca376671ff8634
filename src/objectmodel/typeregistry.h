#pragma once

#include "objectmodel/objectmodelexport.h"
#include "objectmodel/typeresolver.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

namespace Pravik {

class Class;
class Namespace;

// The namespaces and classes of one object model (one application), read from the records
// another process wrote. A read is all or nothing: bad input leaves the registry as it was
// and says why. Class batches are read twice, so that super classes, member types and
// interface implementations may name classes that come later in the batch.
class PRAVIK_OBJECTMODEL_EXPORT TypeRegistry : public TypeResolver
{
public:
    // Makes the classes that read records (a proxy kind, for instance); plain Class by default.
    using ClassFactory = std::function<Class *()>;

    explicit TypeRegistry(ClassFactory factory = ClassFactory());
    ~TypeRegistry() override;
    TypeRegistry(const TypeRegistry &) = delete;
    TypeRegistry &operator=(const TypeRegistry &) = delete;

    // Namespace records until the data ends. A namespace already known (same id and name)
    // is skipped.
    bool readNamespaces(const QByteArray &data, QString *errorText = nullptr);
    // Class records until the data ends; created receives the classes new to the registry,
    // in record order. A class already known (same id and name) is skipped; a new id under
    // a known name is taken with a warning, and names keep finding the first.
    bool readClasses(const QByteArray &data, QVector<Class *> *created = nullptr, QString *errorText = nullptr);
    // What the last read could not resolve (missing super classes, interface
    // implementations, namespaces); the classes are usable without them.
    const QStringList &warnings() const { return m_warnings; }

    // Takes ownership.
    bool addNamespace(Namespace *nameSpace, QString *errorText = nullptr);
    bool addClass(Class *cls, QString *errorText = nullptr);

    Class *classById(qint32 id) const { return m_classesById.value(id); }
    Namespace *namespaceById(qint32 id) const { return m_namespacesById.value(id); }
    Namespace *namespaceByQualifiedName(const QString &qualifiedName) const;
    QVector<Class *> classes() const;
    QVector<Namespace *> namespaces() const;
    int classCount() const { return static_cast<int>(m_classes.size()); }
    int namespaceCount() const { return static_cast<int>(m_namespaces.size()); }

    // A qualified name ("Qt::Widgets::QPushButton"), or a plain one when exactly one class
    // has it; decorations of a type ("const", "*", "&") are ignored.
    Class *resolveClass(const QString &name) const override;
    Namespace *resolveNamespace(qint32 id) const override { return namespaceById(id); }

private:
    void index(Class *cls);
    void unindex(Class *cls);

    ClassFactory m_factory;
    std::vector<std::unique_ptr<Namespace>> m_namespaces;
    std::vector<std::unique_ptr<Class>> m_classes;
    QHash<qint32, Namespace *> m_namespacesById;
    QHash<qint32, Class *> m_classesById;
    QHash<QString, Class *> m_classesByQualifiedName;
    QMultiHash<QString, Class *> m_classesByName;
    QStringList m_warnings;
};

} // namespace Pravik
