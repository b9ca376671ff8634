/*
 * Declares a class member that builds objects of its owner, holding an ordered argument list whose
 * type names are resolved after reading.
 */
#pragma once

#include "objectmodel/member.h"
#include "objectmodel/objectmodelexport.h"

namespace Pravik {

class PRAVIK_OBJECTMODEL_EXPORT Constructor : public Member
{
public:
    explicit Constructor(Class *owner = nullptr, qint32 id = -1, quint32 flags = 0);

    const QVector<Argument> &arguments() const { return m_arguments; }
    // Appends in order with an unresolved type; resolveTypes fills in the type later.
    void addArgument(const QString &typeName, const QString &argumentName = QString());
    // The class name followed by the argument list.
    QString toString() const;

    void resolveTypes(const TypeResolver *resolver) override;
    void writeObject(QDataStream &stream) const override;
    bool readObject(RecordReader &reader) override;

private:
    QVector<Argument> m_arguments;
};

} // namespace Pravik
