/*
 * Holds an attribute's flags, type name and text, compares all three for equality, and writes and
 * reads them as one stream record.
 */
#include "objectmodel/objectattribute.h"

#include "objectmodel/recordreader.h"

#include <QDataStream>

namespace Pravik {

ObjectAttribute::ObjectAttribute(quint32 flags, const QString &typeName, const QString &text)
    : m_flags(flags)
    , m_typeName(typeName)
    , m_text(text)
{
}

bool ObjectAttribute::operator==(const ObjectAttribute &other) const
{
    return m_flags == other.m_flags && m_typeName == other.m_typeName && m_text == other.m_text;
}

void ObjectAttribute::writeObject(QDataStream &stream) const
{
    stream << m_flags << m_typeName << m_text;
}

bool ObjectAttribute::readObject(RecordReader &reader)
{
    quint32 flags = 0;
    QString typeName;
    QString text;
    // The fields are read into locals first, so a record that fails part way leaves this attribute
    // unchanged; the read order must match writeObject.
    if (!reader.readUInt(flags, "attribute flags") || !reader.readString(typeName, "attribute type")
        || !reader.readString(text, "attribute text"))
        return false;
    m_flags = flags;
    m_typeName = typeName;
    m_text = text;
    return true;
}

} // namespace Pravik
