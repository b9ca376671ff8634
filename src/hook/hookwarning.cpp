#include "hook/hookwarning.h"

#include <cstdio>

namespace Pravik {

// Writes one prefixed line to standard error and flushes it at once.
void writeHookWarning(const QString &text)
{
    std::fprintf(stderr, "pravikhook: %s\n", qPrintable(text));
    std::fflush(stderr);
}

} // namespace Pravik
