#pragma once

#include "hook/objectregistry.h"

#include <QObjectList>
#include <QString>
#include <QVariant>
#include <QVector>

namespace Pravik {

class HookContext;

// What the object-model handlers share: reaching the objects a request names.
namespace ObjectAccess {

// The objects a test starts from: the top-level widgets and the other top-level windows.
QObjectList topLevelObjects();
// The children of id's object as a search visits them (a Qt Quick item's are the items drawn
// in it), or the top-level objects for the global id 0.
bool childrenOf(HookContext &context, int id, QObjectList *children, QString *error);
// The value an argument id stands for: a QObject* for objects, the value for values, a
// null QObject* for -1; false with a text for an unknown or destroyed id.
bool argumentValue(HookContext &context, int id, QVariant *value, QString *error);
// The values of every argument id, or false with the text of the first that fails.
bool argumentValues(HookContext &context, const QVector<int> &ids, QVector<QVariant> *values, QString *error);
// The live object of id, or false with the text the runner shows.
bool liveObject(HookContext &context, int id, QObject **object, QString *error);

} // namespace ObjectAccess

} // namespace Pravik
