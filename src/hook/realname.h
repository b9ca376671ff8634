#pragma once

#include "objectmodel/objectname.h"

#include <QString>

#include <functional>

class QObject;

namespace Pravik {

class ObjectFinder;

// The real name the hook gives an object: its type, its objectName or else the properties
// the finder's descriptors list for its class (a button's text, a group box's title, a
// window's title), its window and closest container as nested names, and an occurrence
// when other objects fit the same. The finder resolves the name back to the same object for
// as long as the objects before it in search order stay the same.
namespace RealName {

ObjectName nameOf(const ObjectFinder &finder, QObject *object);
// The name without its occurrence, its window and container named by relativeName: for a
// caller that names many objects at once, where a search per object (what the occurrence
// takes) would cost time growing with the square of their number.
ObjectName nameWithoutOccurrence(const ObjectFinder &finder, QObject *object,
                                 const std::function<ObjectName(QObject *)> &relativeName);
QString of(const ObjectFinder &finder, QObject *object);

} // namespace RealName

} // namespace Pravik
