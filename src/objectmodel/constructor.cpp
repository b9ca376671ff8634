/*
 * Describes a constructor as a Member that carries the owning class's name and an argument list.
 * Argument types start unresolved. readObject reads the shared header and the arguments, then
 * resolves the types through the reader's resolver.
 */
#include "objectmodel/constructor.h"

#include "objectmodel/class.h"
#include "objectmodel/recordreader.h"

#include <QDataStream>

namespace Pravik {

// The name is copied from the owner once, so renaming the class later does not change m_name; with
// no owner the name is empty.
Constructor::Constructor(Class *owner, qint32 id, quint32 flags)
    : Member(owner, id, owner ? owner->name() : QString(), flags)
{
}

void Constructor::addArgument(const QString &typeName, const QString &argumentName)
{
    m_arguments.append(Argument{TypeRef{typeName, nullptr}, argumentName});
}

QString Constructor::toString() const
{
    // Uses the owner's current name, so m_name matters only when there is no owner. Example: owner
    // "Button" with an int argument gives "Button" followed by the argument list.
    return (m_owner ? m_owner->name() : m_name) + argumentsToString(m_arguments);
}

void Constructor::resolveTypes(const TypeResolver *resolver)
{
    for (Argument &argument : m_arguments)
        argument.type.resolve(resolver);
}

// Layout: Member header (the name is the class name), arguments.
void Constructor::writeObject(QDataStream &stream) const
{
    writeHeader(stream);
    writeArguments(stream, m_arguments);
}

// Types are resolved right after a successful read, with whatever resolver the reader holds.
bool Constructor::readObject(RecordReader &reader)
{
    if (!readHeader(reader) || !readArguments(reader, m_arguments))
        return false;
    resolveTypes(reader.resolver());
    return true;
}

} // namespace Pravik
