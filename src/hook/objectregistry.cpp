/*
 * Hands out integer ids for QObjects and for copied values, and maps the ids back. m_entries maps
 * each id to a Stored record, and m_ids maps an object's address to its id, so a live object seen
 * twice gets the same id. Objects and values draw their ids from one counter that starts at 1, so
 * no id is ever handed out twice. release and clear drop records and delete adopted objects that
 * still have no parent.
 */
#include "hook/objectregistry.h"

namespace Pravik {

int ObjectRegistry::idFor(QObject *object)
{
    if (!object)
        return NoObjectId;
    // An address found here counts only if the stored QPointer still points at this object. Once
    // it has gone null, the address may belong to a newer object.
    const auto it = m_ids.constFind(object);
    if (it != m_ids.constEnd()) {
        const auto stored = m_entries.constFind(*it);
        if (stored != m_entries.constEnd() && stored->object == object)
            return *it;
        // A deleted object's address came back for a new one: the old id stays dead.
        m_ids.erase(it);
    }
    const int id = m_nextId++;
    Stored stored;
    stored.object = object;
    // The raw address outlives the QPointer, so release can still find and remove the m_ids key
    // after the object is gone.
    stored.address = object;
    m_entries.insert(id, stored);
    m_ids.insert(object, id);
    return id;
}

int ObjectRegistry::adopt(QObject *object)
{
    // An object that is already known keeps its id and is only marked adopted.
    const int id = idFor(object);
    auto it = m_entries.find(id);
    if (it != m_entries.end())
        it->adopted = true;
    return id;
}

void ObjectRegistry::deleteIfUnowned(const Stored &stored)
{
    // Deleted only if adopted, still alive and parentless, since a parent means the application
    // owns it.
    if (stored.adopted && stored.object && !stored.object->parent())
        delete stored.object.data();
}

int ObjectRegistry::addValue(const QVariant &value, int classId)
{
    // Values never enter m_ids, so the same value added twice gets two ids.
    const int id = m_nextId++;
    Stored stored;
    stored.isValue = true;
    stored.value = value;
    stored.classId = classId;
    m_entries.insert(id, stored);
    return id;
}

void ObjectRegistry::setValue(int id, const QVariant &value)
{
    auto it = m_entries.find(id);
    // Unknown ids and object ids are ignored.
    if (it != m_entries.end() && it->isValue)
        it->value = value;
}

ObjectRegistry::Entry ObjectRegistry::find(int id) const
{
    Entry entry;
    // Id 0 needs no lookup, and no stored entry uses it because m_nextId starts at 1.
    if (id == GlobalObjectId) {
        entry.kind = Entry::Global;
        return entry;
    }
    const auto it = m_entries.constFind(id);
    // An unknown id yields kind Unknown with classId -1.
    if (it == m_entries.constEnd())
        return entry;
    entry.classId = it->classId;
    if (it->isValue) {
        entry.kind = Entry::Value;
        entry.value = it->value;
    } else if (it->object) {
        entry.kind = Entry::Object;
        entry.object = it->object.data();
    } else {
        entry.kind = Entry::Destroyed;
    }
    return entry;
}

QObject *ObjectRegistry::object(int id) const
{
    const auto it = m_entries.constFind(id);
    if (it == m_entries.constEnd() || it->isValue)
        return nullptr;
    return it->object.data();
}

void ObjectRegistry::release(int id)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    if (!it->isValue) {
        // After an address was reused, m_ids maps it to the newer id. Releasing the old id must
        // then leave that mapping alone.
        const auto ids = m_ids.find(it->address);
        if (ids != m_ids.end() && ids.value() == id)
            m_ids.erase(ids);
    }
    // Copied before the erase invalidates it, and deleted only once the registry no longer holds
    // it.
    const Stored stored = *it;
    m_entries.erase(it);
    deleteIfUnowned(stored);
}

void ObjectRegistry::clear()
{
    // The copy lets every record be removed before any object is deleted.
    const QHash<int, Stored> entries = m_entries;
    m_entries.clear();
    m_ids.clear();
    for (const Stored &stored : entries)
        deleteIfUnowned(stored);
}

QString ObjectRegistry::reference(int id, int classId)
{
    return QStringLiteral("%1,%2").arg(id).arg(classId);
}

bool ObjectRegistry::parseReference(const QString &text, int *id, int *classId)
{
    // A comma at 0 means an empty id. For example, "12,3" gives id 12 and classId 3, while "12,"
    // and "1,2,3" fail on the second number.
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma <= 0)
        return false;
    bool ok1 = false;
    bool ok2 = false;
    const int first = QStringView(text).left(comma).toInt(&ok1);
    const int second = QStringView(text).mid(comma + 1).toInt(&ok2);
    if (!ok1 || !ok2)
        return false;
    *id = first;
    *classId = second;
    return true;
}

} // namespace Pravik
