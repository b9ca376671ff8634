#pragma once

#include "runner/runnerexport.h"

#include <QString>

#include <functional>

namespace Pravik {

// The name a picked object is reported by: the name itself when it finds an object, else
// the name with every backslash doubled, else that name cut back at its last dot, again
// and again, so that the nearest ancestor that can be found stands for the object. Empty
// when not even the first part finds anything.
PRAVIK_RUNNER_EXPORT QString nearestFindableName(const QString &name,
                                                 const std::function<bool(const QString &)> &finds);

} // namespace Pravik
