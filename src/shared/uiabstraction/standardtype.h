#pragma once

#include "shared/uiabstraction/uiabstractionexport.h"

#include <QDataStream>
#include <QMetaType>
#include <QString>

namespace Pravik::UIAbstraction {

// What an element is for a user, whatever its class: "button", "textfield", "menuitem", ...
// A null name means the kind is unknown.
class PRAVIK_UIABSTRACTION_EXPORT StandardType
{
public:
    StandardType() = default;
    explicit StandardType(const QString &name) : m_name(name) {}

    const QString &name() const { return m_name; }
    bool isNull() const { return m_name.isNull(); }

    friend bool operator==(const StandardType &a, const StandardType &b) { return a.m_name == b.m_name; }
    friend bool operator!=(const StandardType &a, const StandardType &b) { return a.m_name != b.m_name; }

private:
    QString m_name;
};

inline QDataStream &operator<<(QDataStream &stream, const StandardType &type)
{
    return stream << type.name();
}

inline QDataStream &operator>>(QDataStream &stream, StandardType &type)
{
    QString name;
    stream >> name;
    type = StandardType(name);
    return stream;
}

} // namespace Pravik::UIAbstraction

Q_DECLARE_METATYPE(Pravik::UIAbstraction::StandardType)
