/*
 * Implements an enumeration as a Member holding an ordered list of key and value pairs. Lookups in
 * either direction scan that list. The record is the Member header followed by the items.
 */
#include "objectmodel/enum.h"

#include "objectmodel/recordreader.h"

#include <QDataStream>

namespace Pravik {

Enum::Enum(Class *owner, qint32 id, const QString &name, quint32 flags)
    : Member(owner, id, name, flags)
{
}

// A linear scan where the first matching key wins. A missing key answers 0, so without ok a real 0
// cannot be told apart from a missing key.
qint32 Enum::value(const QString &key, bool *ok) const
{
    for (const Item &item : m_items) {
        if (item.first == key) {
            if (ok)
                *ok = true;
            return item.second;
        }
    }
    if (ok)
        *ok = false;
    return 0;
}

// Returns the first key holding the value. A combination of flag values that no single item holds
// gives an empty string.
QString Enum::key(qint32 value) const
{
    for (const Item &item : m_items) {
        if (item.second == value)
            return item.first;
    }
    return QString();
}

// Layout: Member header, item count, then key and value of each item.
void Enum::writeObject(QDataStream &stream) const
{
    writeHeader(stream);
    stream << qint32(m_items.size());
    for (const Item &item : m_items)
        stream << item.first << item.second;
}

// Items are cleared first and appended as they are read, so a failed read leaves the items read so
// far. The minimum of 8 bytes per item is a 4-byte key string plus a 4-byte value.
bool Enum::readObject(RecordReader &reader)
{
    m_items.clear();
    qint32 count = 0;
    if (!readHeader(reader) || !reader.readCount(count, 8, "enum item count"))
        return false;
    for (qint32 i = 0; i < count; ++i) {
        Item item;
        if (!reader.readString(item.first, "enum key") || !reader.readInt(item.second, "enum value"))
            return false;
        m_items.append(item);
    }
    return true;
}

} // namespace Pravik
