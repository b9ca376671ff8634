/*
 * Declares a class member with a type and readable, writable and static flags; the type starts as
 * a bare name with no target and is resolved later through a TypeResolver, so a property can be
 * read before the class its type names exists.
 */
#pragma once

#include "objectmodel/member.h"
#include "objectmodel/objectmodelexport.h"

namespace Pravik {

class PRAVIK_OBJECTMODEL_EXPORT Property : public Member
{
public:
    enum Flag : quint32 { Readable = 0x1, Writable = 0x2, Static = 0x4 };

    // The defaults make a readable, non-writable, non-static property; flags combine bitwise, e.g.
    // Readable | Writable is 0x3.
    explicit Property(Class *owner = nullptr, qint32 id = -1, const QString &name = QString(),
                      const QString &typeName = QString(), quint32 flags = Readable);

    bool isReadable() const { return hasFlag(Readable); }
    bool isWritable() const { return hasFlag(Writable); }
    bool isStatic() const { return hasFlag(Static); }
    const TypeRef &type() const { return m_type; }

    void resolveTypes(const TypeResolver *resolver) override;
    void writeObject(QDataStream &stream) const override;
    bool readObject(RecordReader &reader) override;

private:
    TypeRef m_type;
};

} // namespace Pravik
