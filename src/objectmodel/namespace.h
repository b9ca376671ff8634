#pragma once

#include "objectmodel/objectmodelexport.h"
#include "objectmodel/serializable.h"

#include <QHash>
#include <QList>
#include <QString>

namespace Pravik {

class Class;

// A namespace of one object model: it names its classes (without owning them) and sits in
// a tree of namespaces whose root has an empty name.
class PRAVIK_OBJECTMODEL_EXPORT Namespace : public Serializable
{
public:
    static const QLatin1String Separator; // "::"

    explicit Namespace(qint32 id = -1, const QString &name = QString(), qint32 parentId = -1);
    ~Namespace() override;
    Namespace(const Namespace &) = delete;
    Namespace &operator=(const Namespace &) = delete;

    qint32 id() const { return m_id; }
    const QString &name() const { return m_name; }
    qint32 parentId() const { return m_parentId; }
    Namespace *parent() const { return m_parent; }
    // Makes this a child of parent (null: a root); its parent id follows.
    void setParent(Namespace *parent);
    QList<Namespace *> children() const { return m_children; }
    Namespace *child(const QString &name) const;
    // The names from the root down, joined with "::"; the root itself gives an empty text.
    QString qualifiedName() const;

    Class *getClass(const QString &name) const { return m_classes.value(name); }
    // False when another class of that name is there already.
    bool addClass(Class *cls);
    void removeClass(Class *cls);
    QList<Class *> classes() const { return m_classes.values(); }

    // Layout: id, name, parent id (-1 for a root), flags (reserved, 0).
    void writeObject(QDataStream &stream) const override;
    bool readObject(RecordReader &reader) override;

private:
    qint32 m_id;
    QString m_name;
    qint32 m_parentId;
    Namespace *m_parent = nullptr;
    QList<Namespace *> m_children;
    QHash<QString, Class *> m_classes;
};

} // namespace Pravik
