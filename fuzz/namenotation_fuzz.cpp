// pravikspy's reading of names typed as scripts write them ({type: "QPushButton", ...}), fed
// arbitrary text, and the symbolic name it proposes for arbitrary real names.

#include "spy/namenotation.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    using namespace Pravik::Spy::NameNotation;
    QString error;
    const QString realName = realNameOf(text, &error);
    // Either a name in braces or a reason, never both or neither.
    if (error.isEmpty() == realName.isEmpty())
        __builtin_trap();
    if (!realName.isEmpty() && (!realName.startsWith(QLatin1Char('{')) || !realName.endsWith(QLatin1Char('}'))))
        __builtin_trap();
    isScriptNotation(text);
    const QString symbolic = proposedSymbolicName(text);
    if (!symbolic.startsWith(QLatin1Char(':')) || symbolic.size() < 2)
        __builtin_trap();
    return 0;
}
