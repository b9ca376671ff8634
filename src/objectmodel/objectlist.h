#pragma once

#include "shared/sharedptr.h"

#include <QVector>

namespace Pravik {

class Object;

// Objects passed as arguments or returned as children; each entry may be null.
using ObjectList = QVector<SharedPtr<Object>>;

} // namespace Pravik
