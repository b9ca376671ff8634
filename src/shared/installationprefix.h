#pragma once

#include "shared/sharedexport.h"

#include <QString>

namespace Pravik {

// Where Pravik is installed: $PRAVIK_PREFIX when set, else the folder above the one that
// holds the running executable (bin/ or lib/ of an installation or a build tree). Read once
// per process.
PRAVIK_SHARED_EXPORT QString installationPrefix();

// The same lookup without the cache, for a given environment value and executable path.
PRAVIK_SHARED_EXPORT QString installationPrefixFor(const QString &environmentValue, const QString &executablePath);

} // namespace Pravik
