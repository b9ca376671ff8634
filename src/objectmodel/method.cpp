/*
 * Method adds a return type and an ordered argument list to the Member header. It renders them as
 * a readable signature and serializes them after the header. Every read re-resolves the type names
 * through the reader's resolver.
 */
#include "objectmodel/method.h"

#include "objectmodel/recordreader.h"

#include <QDataStream>

namespace Pravik {

Method::Method(Class *owner, qint32 id, const QString &name, quint32 flags)
    : Member(owner, id, name, flags)
{
}

void Method::addArgument(const QString &typeName, const QString &argumentName)
{
    // The class stays null until resolveTypes runs.
    m_arguments.append(Argument{TypeRef{typeName, nullptr}, argumentName});
}

QString Method::toString() const
{
    // An empty return type name is shown as "void".
    QString text = m_returnType.name.isEmpty() ? QStringLiteral("void") : m_returnType.name;
    text += QLatin1Char(' ') + m_name + argumentsToString(m_arguments);
    if (hasFlag(Const))
        text += QLatin1String(" const");
    return text;
}

void Method::resolveTypes(const TypeResolver *resolver)
{
    m_returnType.resolve(resolver);
    for (Argument &argument : m_arguments)
        argument.type.resolve(resolver);
}

// Layout: id, name, flags (Member header), return type name, arguments (count, then type
// name and argument name of each).
void Method::writeObject(QDataStream &stream) const
{
    writeHeader(stream);
    stream << m_returnType.name;
    writeArguments(stream, m_arguments);
}

// Reads in the same order writeObject writes.
bool Method::readObject(RecordReader &reader)
{
    if (!readHeader(reader) || !reader.readString(m_returnType.name, "method return type")
        || !readArguments(reader, m_arguments))
        return false;
    // The return type's class is cleared before resolving; with a null resolver every class stays
    // null.
    m_returnType.cls = nullptr;
    resolveTypes(reader.resolver());
    return true;
}

} // namespace Pravik
