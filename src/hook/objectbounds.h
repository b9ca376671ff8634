#pragma once

#include <QRect>

class QObject;

namespace Pravik {

// Where an object is on the screen, in global coordinates: a widget's rectangle, a
// window's, an item view cell's, a menu action's, a Qt Quick item's. Null for objects that are not shown.
QRect globalBoundsOf(QObject *object);

} // namespace Pravik
