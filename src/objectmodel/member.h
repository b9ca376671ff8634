#pragma once

#include "objectmodel/objectmodelexport.h"
#include "objectmodel/serializable.h"

#include <QString>
#include <QVector>

namespace Pravik {

class Class;
class TypeResolver;

// A type as a member names it. The name always travels; the class is found later, once
// every class of a batch exists, and stays null for types that are no class of the model
// (int, bool, void).
struct TypeRef
{
    QString name;
    Class *cls = nullptr;

    void resolve(const TypeResolver *resolver);
};

struct Argument
{
    TypeRef type;
    QString name;
};

// What methods, properties, enums, events and constructors share: an id unique within
// their class, a name, flags, and the class they belong to.
class PRAVIK_OBJECTMODEL_EXPORT Member : public Serializable
{
public:
    explicit Member(Class *owner = nullptr, qint32 id = -1, const QString &name = QString(), quint32 flags = 0);

    Class *owner() const { return m_owner; }
    void setOwner(Class *owner) { m_owner = owner; }
    qint32 id() const { return m_id; }
    const QString &name() const { return m_name; }
    quint32 flags() const { return m_flags; }
    bool hasFlag(quint32 flag) const { return (m_flags & flag) != 0; }
    void setFlags(quint32 flags) { m_flags = flags; }
    // The owner's qualified name, "::" and the member's name.
    QString qualifiedName() const;

    // Finds the classes of every type this member names.
    virtual void resolveTypes(const TypeResolver *resolver);

protected:
    void writeHeader(QDataStream &stream) const;
    bool readHeader(RecordReader &reader);
    static void writeArguments(QDataStream &stream, const QVector<Argument> &arguments);
    static bool readArguments(RecordReader &reader, QVector<Argument> &arguments);
    static QString argumentsToString(const QVector<Argument> &arguments);

    Class *m_owner;
    qint32 m_id;
    QString m_name;
    quint32 m_flags;
};

} // namespace Pravik
