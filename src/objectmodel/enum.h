/*
 * Declares an enumeration member with ordered key and value items. The flag bits describe the
 * enumeration and travel in the Member flags.
 */
#pragma once

#include "objectmodel/member.h"
#include "objectmodel/objectmodelexport.h"

#include <QPair>

namespace Pravik {

class PRAVIK_OBJECTMODEL_EXPORT Enum : public Member
{
public:
    enum Flag : quint32 { IsFlag = 0x1, IsScoped = 0x2 };
    using Item = QPair<QString, qint32>;

    explicit Enum(Class *owner = nullptr, qint32 id = -1, const QString &name = QString(), quint32 flags = 0);

    const QVector<Item> &items() const { return m_items; }
    // Appends with no check for duplicates; value and key search in insertion order, so the
    // earliest duplicate wins.
    void addItem(const QString &key, qint32 value) { m_items.append(Item(key, value)); }
    // The value of key; ok tells whether there is one.
    qint32 value(const QString &key, bool *ok = nullptr) const;
    QString key(qint32 value) const;

    void writeObject(QDataStream &stream) const override;
    bool readObject(RecordReader &reader) override;

private:
    QVector<Item> m_items;
};

} // namespace Pravik
