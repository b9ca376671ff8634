/*
 * Maintains a tree of namespaces whose parent and child links are kept in both directions, plus a
 * name index of classes that it does not own. The destructor unlinks the namespace from its
 * parent, children and classes, so none of them keeps pointing at it. Serialization carries only
 * the parent's id; the parent pointer is set separately through setParent.
 */
#include "objectmodel/namespace.h"

#include "objectmodel/class.h"
#include "objectmodel/recordreader.h"

#include <QDataStream>

namespace Pravik {

const QLatin1String Namespace::Separator("::");

Namespace::Namespace(qint32 id, const QString &name, qint32 parentId)
    : m_id(id)
    , m_name(name)
    , m_parentId(parentId)
{
}

Namespace::~Namespace()
{
    // Children become roots but keep their m_parentId. Classes lose their registration and, where
    // this was their namespace, that link too.
    setParent(nullptr);
    for (Namespace *childNamespace : qAsConst(m_children))
        childNamespace->m_parent = nullptr;
    for (Class *cls : qAsConst(m_classes)) {
        cls->m_registeredIn = nullptr;
        if (cls->m_nameSpace == this)
            cls->m_nameSpace = nullptr;
    }
}

void Namespace::setParent(Namespace *parent)
{
    // Leaving the old parent's list first keeps a namespace in at most one list. Re-setting the
    // same parent moves it to the end. A null parent keeps the old m_parentId.
    if (m_parent)
        m_parent->m_children.removeOne(this);
    m_parent = parent;
    if (m_parent) {
        m_parent->m_children.append(this);
        m_parentId = m_parent->id();
    }
}

Namespace *Namespace::child(const QString &name) const
{
    // Linear search; the first child with that name wins.
    for (Namespace *childNamespace : m_children) {
        if (childNamespace->name() == name)
            return childNamespace;
    }
    return nullptr;
}

QString Namespace::qualifiedName() const
{
    if (!m_parent)
        return m_name;
    const QString above = m_parent->qualifiedName();
    // Children of the empty-named root get no leading separator: root > "Gui" > "Widgets" gives
    // "Gui::Widgets".
    return above.isEmpty() ? m_name : above + Separator + m_name;
}

bool Namespace::addClass(Class *cls)
{
    Class *existing = m_classes.value(cls->name());
    // Adding the same class again succeeds and leaves the entry unchanged.
    if (existing && existing != cls)
        return false;
    m_classes.insert(cls->name(), cls);
    return true;
}

void Namespace::removeClass(Class *cls)
{
    // A lookup under the current name is tried first; the scan below covers a class renamed since
    // it was added.
    if (m_classes.value(cls->name()) == cls) {
        m_classes.remove(cls->name());
        return;
    }
    // Renamed since it was added.
    for (auto it = m_classes.begin(); it != m_classes.end(); ++it) {
        if (it.value() == cls) {
            m_classes.erase(it);
            return;
        }
    }
}

void Namespace::writeObject(QDataStream &stream) const
{
    // The flags field is always written as 0.
    stream << m_id << m_name << m_parentId << quint32(0);
}

bool Namespace::readObject(RecordReader &reader)
{
    quint32 flags = 0;
    if (!reader.readInt(m_id, "namespace id") || !reader.readString(m_name, "namespace name")
        || !reader.readInt(m_parentId, "parent namespace id") || !reader.readUInt(flags, "namespace flags"))
        return false;
    // Only the own id must be non-negative; a parent id of -1 marks a root.
    if (m_id < 0)
        return reader.fail(QStringLiteral("Corrupt namespace record: negative id %1").arg(m_id));
    return true;
}

} // namespace Pravik
