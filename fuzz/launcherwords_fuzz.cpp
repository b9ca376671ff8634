#include "runner/autoverride.h"
#include "runner/launcherarguments.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

// The launcher-argument splitter takes text straight from the command line. Besides not
// crashing it must never answer an empty word or one with a double quote in it, and the
// quoted form the startapp mode builds must split back into the same tokens.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const QStringList words = Pravik::splitLauncherWords(text);
    for (const QString &word : words) {
        if (word.isEmpty() || word.contains(QLatin1Char('"')))
            __builtin_trap();
    }

    // Non-empty tokens without quotes, taken from the input at newlines, must come back
    // unchanged, blanks inside them included.
    const QStringList tokens =
        QString(text).remove(QLatin1Char('"')).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (Pravik::splitLauncherWords(Pravik::startAppAutOverrideText(tokens)) != tokens)
        __builtin_trap();
    return 0;
}
