#include "runner/configactions.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

// --config expands its action's templates with the user's arguments and edits comma lists in
// the settings. An argument is put in once, never expanded again; adding an item leaves it in
// the list exactly once, however often it is added.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QString pattern = lines.first();
    const QStringList arguments = lines.mid(1, 3);

    if (Pravik::expandConfigTemplate(pattern, {}) != pattern)
        __builtin_trap();
    for (int i = 0; i < arguments.size(); ++i) {
        const QString placeholder = QLatin1Char('%') + QString::number(i + 1);
        if (Pravik::expandConfigTemplate(placeholder, arguments) != arguments.at(i))
            __builtin_trap();
    }
    Pravik::expandConfigTemplate(pattern, arguments);

    if (!arguments.isEmpty() && !arguments.first().isEmpty() && !arguments.first().contains(QLatin1Char(','))) {
        const QString &item = arguments.first();
        const QString once = Pravik::addToCommaList(pattern, item);
        if (once.split(QLatin1Char(',')).count(item) < 1 || Pravik::addToCommaList(once, item) != once)
            __builtin_trap();
    }
    return 0;
}
