#pragma once

#include "shared/uiabstraction/uiabstractionexport.h"

#include <QDataStream>
#include <QMetaType>
#include <QRect>

namespace Pravik::UIAbstraction {

// Where an element is: on the screen, or relative to its parent when isRelative is set.
struct PRAVIK_UIABSTRACTION_EXPORT ElementGeometry
{
    QRect rect;
    bool isRelative = false;

    friend bool operator==(const ElementGeometry &a, const ElementGeometry &b)
    {
        return a.rect == b.rect && a.isRelative == b.isRelative;
    }
    friend bool operator!=(const ElementGeometry &a, const ElementGeometry &b) { return !(a == b); }
};

inline QDataStream &operator<<(QDataStream &stream, const ElementGeometry &geometry)
{
    return stream << geometry.rect << geometry.isRelative;
}

inline QDataStream &operator>>(QDataStream &stream, ElementGeometry &geometry)
{
    return stream >> geometry.rect >> geometry.isRelative;
}

} // namespace Pravik::UIAbstraction

Q_DECLARE_METATYPE(Pravik::UIAbstraction::ElementGeometry)
