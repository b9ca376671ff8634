#pragma once

#include "shared/uiabstraction/uiabstractionexport.h"

#include <QDataStream>
#include <QMetaType>
#include <QString>

namespace Pravik::UIAbstraction {

// A kind of user event on an element ("clicked", "toggled", ...), ordered by its name so that
// reports list events alphabetically.
class PRAVIK_UIABSTRACTION_EXPORT UIEvent
{
public:
    UIEvent() = default;
    explicit UIEvent(const QString &name) : m_name(name) {}

    const QString &name() const { return m_name; }

    friend bool operator==(const UIEvent &a, const UIEvent &b) { return a.m_name == b.m_name; }
    friend bool operator!=(const UIEvent &a, const UIEvent &b) { return a.m_name != b.m_name; }
    friend bool operator<(const UIEvent &a, const UIEvent &b) { return a.m_name < b.m_name; }

private:
    QString m_name;
};

inline QDataStream &operator<<(QDataStream &stream, const UIEvent &event)
{
    return stream << event.name();
}

inline QDataStream &operator>>(QDataStream &stream, UIEvent &event)
{
    QString name;
    stream >> name;
    event = UIEvent(name);
    return stream;
}

} // namespace Pravik::UIAbstraction

Q_DECLARE_METATYPE(Pravik::UIAbstraction::UIEvent)
