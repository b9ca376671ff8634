#include "interpreter/spyfilters.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// A filter text either loads or fails with the line it failed on; a loaded list answers for
// any name without crashing, and a name every line hides stays hidden by a list of only "*".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const Pravik::FunctionCallResult<Pravik::SpyFilterList> filters = Pravik::SpyFilterList::fromText(text, QStringLiteral("f"));
    if (filters.failed()) {
        if (!filters.errorText().startsWith(QLatin1String("f:")))
            __builtin_trap();
        return 0;
    }
    for (const QString &line : text.split(QLatin1Char('\n')))
        Pravik::filterListMatch(filters.value(), line);
    const Pravik::FunctionCallResult<Pravik::SpyFilterList> all = Pravik::SpyFilterList::fromText(QStringLiteral("*"));
    if (all.failed() || !Pravik::filterListMatch(all.value(), text))
        __builtin_trap();
    return 0;
}
