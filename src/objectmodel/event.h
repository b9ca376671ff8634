#pragma once

#include "objectmodel/member.h"
#include "objectmodel/objectmodelexport.h"

namespace Pravik {

// An event a class can send or receive (a signal, an input event), as handlers see it.
class PRAVIK_OBJECTMODEL_EXPORT Event : public Member
{
public:
    explicit Event(Class *owner = nullptr, qint32 id = -1, const QString &name = QString(), quint32 flags = 0);

    const QVector<Argument> &arguments() const { return m_arguments; }
    void addArgument(const QString &typeName, const QString &argumentName = QString());
    QString toString() const;

    void resolveTypes(const TypeResolver *resolver) override;
    void writeObject(QDataStream &stream) const override;
    bool readObject(RecordReader &reader) override;

private:
    QVector<Argument> m_arguments;
};

} // namespace Pravik
