/*
 * Implements an event member as a name plus an ordered argument list. The record has the same
 * shape as a constructor's: the Member header, then the arguments. Argument types are resolved
 * right after a read.
 */
#include "objectmodel/event.h"

#include "objectmodel/recordreader.h"

#include <QDataStream>

namespace Pravik {

Event::Event(Class *owner, qint32 id, const QString &name, quint32 flags)
    : Member(owner, id, name, flags)
{
}

void Event::addArgument(const QString &typeName, const QString &argumentName)
{
    m_arguments.append(Argument{TypeRef{typeName, nullptr}, argumentName});
}

// The event's own name followed by its argument list.
QString Event::toString() const
{
    return m_name + argumentsToString(m_arguments);
}

void Event::resolveTypes(const TypeResolver *resolver)
{
    for (Argument &argument : m_arguments)
        argument.type.resolve(resolver);
}

// Layout: Member header, arguments.
void Event::writeObject(QDataStream &stream) const
{
    writeHeader(stream);
    writeArguments(stream, m_arguments);
}

bool Event::readObject(RecordReader &reader)
{
    if (!readHeader(reader) || !readArguments(reader, m_arguments))
        return false;
    resolveTypes(reader.resolver());
    return true;
}

} // namespace Pravik
