/*
 * Declares Method, a Member with a return type, ordered arguments and a flag set. Its flags share
 * Member's m_flags word and travel in the serialized header.
 */
#pragma once

#include "objectmodel/member.h"
#include "objectmodel/objectmodelexport.h"

namespace Pravik {

class PRAVIK_OBJECTMODEL_EXPORT Method : public Member
{
public:
    // Single bits combined with OR in m_flags. The stored value is written as is, so changing a
    // bit changes how existing records read.
    enum Flag : quint32 { Static = 0x1, Const = 0x2, Signal = 0x4, Slot = 0x8, Virtual = 0x10 };

    explicit Method(Class *owner = nullptr, qint32 id = -1, const QString &name = QString(), quint32 flags = 0);

    bool isStatic() const { return hasFlag(Static); }
    const TypeRef &returnType() const { return m_returnType; }
    // Setting the name also resets the class to null until the next resolveTypes.
    void setReturnType(const QString &typeName) { m_returnType = TypeRef{typeName, nullptr}; }
    const QVector<Argument> &arguments() const { return m_arguments; }
    void addArgument(const QString &typeName, const QString &argumentName = QString());

    // "QString text(int index) const", the form users read in method lists.
    QString toString() const;

    void resolveTypes(const TypeResolver *resolver) override;
    void writeObject(QDataStream &stream) const override;
    bool readObject(RecordReader &reader) override;

private:
    TypeRef m_returnType;
    // Kept in declaration order, which is also the order written and shown.
    QVector<Argument> m_arguments;
};

} // namespace Pravik
