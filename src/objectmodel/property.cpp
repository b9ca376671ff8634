/*
 * Serializes a property member as its member header followed by its type name, and resolves that
 * name to a type after reading or whenever resolveTypes is called.
 */
#include "objectmodel/property.h"

#include "objectmodel/recordreader.h"

#include <QDataStream>

namespace Pravik {

Property::Property(Class *owner, qint32 id, const QString &name, const QString &typeName, quint32 flags)
    : Member(owner, id, name, flags)
    , m_type{typeName, nullptr}
{
}

void Property::resolveTypes(const TypeResolver *resolver)
{
    m_type.resolve(resolver);
}

// Layout: Member header, type name.
void Property::writeObject(QDataStream &stream) const
{
    writeHeader(stream);
    stream << m_type.name;
}

bool Property::readObject(RecordReader &reader)
{
    // A failed header read stops here; the reader keeps the first error text for the caller.
    if (!readHeader(reader) || !reader.readString(m_type.name, "property type"))
        return false;
    resolveTypes(reader.resolver());
    return true;
}

} // namespace Pravik
