/*
 * Base behaviour shared by members: qualified names, the id/name/flags header, and the argument
 * list encoding that subclasses such as Method write and read. Argument types travel by name only,
 * and their classes are looked up afterwards through a TypeResolver.
 */
#include "objectmodel/member.h"

#include "objectmodel/class.h"
#include "objectmodel/recordreader.h"
#include "objectmodel/typeresolver.h"

#include <QDataStream>

namespace Pravik {

namespace {
// A count of 0 and an empty string already take 4 bytes each.
constexpr int MinimumArgumentSize = 8;
} // namespace

void TypeRef::resolve(const TypeResolver *resolver)
{
    // A null resolver or an empty name sets cls to null, dropping any class found earlier.
    cls = resolver && !name.isEmpty() ? resolver->resolveClass(name) : nullptr;
}

Member::Member(Class *owner, qint32 id, const QString &name, quint32 flags)
    : m_owner(owner)
    , m_id(id)
    , m_name(name)
    , m_flags(flags)
{
}

QString Member::qualifiedName() const
{
    // An ownerless member gives its bare name; member "text" of "Gui::Label" gives
    // "Gui::Label::text".
    if (!m_owner)
        return m_name;
    return m_owner->qualifiedName() + QLatin1String("::") + m_name;
}

// The base names no types; subclasses that carry types override this.
void Member::resolveTypes(const TypeResolver *)
{
}

void Member::writeHeader(QDataStream &stream) const
{
    // The order here must match readHeader.
    stream << m_id << m_name << m_flags;
}

bool Member::readHeader(RecordReader &reader)
{
    return reader.readInt(m_id, "member id") && reader.readString(m_name, "member name")
        && reader.readUInt(m_flags, "member flags");
}

void Member::writeArguments(QDataStream &stream, const QVector<Argument> &arguments)
{
    // Only the type name and argument name are written; the resolved class is not.
    stream << qint32(arguments.size());
    for (const Argument &argument : arguments)
        stream << argument.type.name << argument.name;
}

bool Member::readArguments(RecordReader &reader, QVector<Argument> &arguments)
{
    // On failure the list keeps the arguments read before the bad one, with types unresolved.
    arguments.clear();
    qint32 count = 0;
    if (!reader.readCount(count, MinimumArgumentSize, "argument count"))
        return false;
    for (qint32 i = 0; i < count; ++i) {
        Argument argument;
        if (!reader.readString(argument.type.name, "argument type") || !reader.readString(argument.name, "argument name"))
            return false;
        arguments.append(argument);
    }
    return true;
}

QString Member::argumentsToString(const QVector<Argument> &arguments)
{
    QStringList parts;
    // An argument without a name shows as its type only: {int index, QString ""} gives "(int
    // index, QString)".
    for (const Argument &argument : arguments)
        parts << (argument.name.isEmpty() ? argument.type.name : argument.type.name + QLatin1Char(' ') + argument.name);
    return QLatin1Char('(') + parts.join(QLatin1String(", ")) + QLatin1Char(')');
}

} // namespace Pravik
