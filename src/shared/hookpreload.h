#pragma once

#include "shared/sharedexport.h"

#include <QString>

namespace Pravik {

// The LD_PRELOAD value that loads the hook into an application: the libraries named by
// PRAVIK_AUT_PRELOAD first (a sanitizer runtime must be the first library a process loads,
// so a hook built with AddressSanitizer needs it there), then the hook, then whatever the
// application's environment preloaded already. Each argument is a list as ld.so reads it
// (colons or blanks between entries); empty ones are left out.
// The library preloaded into an application of the installation at prefix: the bootstrap,
// which loads the hook built for the Qt major version the application uses.
PRAVIK_SHARED_EXPORT QString hookBootstrapPath(const QString &prefix);

PRAVIK_SHARED_EXPORT QString hookPreload(const QString &hookPath, const QString &autPreload, const QString &inheritedPreload);

} // namespace Pravik
