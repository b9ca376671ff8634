#pragma once

#include "hook/classregistry.h"

#include <QVariant>

namespace Pravik {

// Which value class a variant's type travels as; NoValue for objects and other types.
ClassRegistry::ValueKind valueKindOf(const QVariant &value);
// The QObject a variant holds (QObject* or a pointer to a QObject subclass), else null;
// isObject tells whether the type is such a pointer at all, null or not.
QObject *objectOf(const QVariant &value, bool *isObject = nullptr);
// The value converted to the meta-type typeId, as an argument or a property wants it;
// false when Qt has no conversion.
bool convertForType(const QVariant &value, int typeId, QVariant *converted);
// The value as the hook keeps it for a test: a model index as a persistent one, which a
// model that changes or goes away invalidates rather than leaving it pointing at freed rows.
QVariant storableValue(const QVariant &value);
// The class name a test sees for a kept value: a persistent index is a "QModelIndex".
QString valueTypeName(const QVariant &value);
// The plain text a script sees for a value.
QString valueToString(const QVariant &value);

} // namespace Pravik
