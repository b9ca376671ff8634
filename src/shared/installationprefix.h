#pragma once

#include <QString>

namespace Pravik {

// Where Pravik is installed: $PRAVIK_PREFIX when set, else the folder above the one that
// holds the running executable (bin/ or lib/ of an installation or a build tree). Read once
// per process.
QString installationPrefix();

// The same lookup without the cache, for a given environment value and executable path.
QString installationPrefixFor(const QString &environmentValue, const QString &executablePath);

} // namespace Pravik
