#pragma once

#include "objectmodel/objectmodelexport.h"
#include "objectmodel/serializable.h"

#include <QString>

namespace Pravik {

// How an object is held in its application: its type as declared, whether it is a pointer,
// a reference, const or null, and a short text for display.
class PRAVIK_OBJECTMODEL_EXPORT ObjectAttribute : public Serializable
{
public:
    enum Flag : quint32 { Pointer = 0x1, Reference = 0x2, Const = 0x4, Null = 0x8, Primitive = 0x10 };

    ObjectAttribute() = default;
    ObjectAttribute(quint32 flags, const QString &typeName, const QString &text = QString());

    quint32 flags() const { return m_flags; }
    bool hasFlag(Flag flag) const { return (m_flags & flag) != 0; }
    const QString &typeName() const { return m_typeName; }
    const QString &text() const { return m_text; }

    bool operator==(const ObjectAttribute &other) const;
    bool operator!=(const ObjectAttribute &other) const { return !(*this == other); }

    // Layout: flags, type name, text.
    void writeObject(QDataStream &stream) const override;
    bool readObject(RecordReader &reader) override;

private:
    quint32 m_flags = 0;
    QString m_typeName;
    QString m_text;
};

} // namespace Pravik
