#include "runner/inspectorcommandline.h"
#include "runner/spyobjectrecords.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

// The inspector reads its commands from whatever the controller writes, and child lists from
// whatever the application answers. Besides not crashing: no word is ever empty, and a word
// escaped the way replies are escaped reads back whole, as the one word it was.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const QString line = QString::fromUtf8(bytes);
    const QStringList words = Pravik::parseInspectorCommandLine(line);
    for (const QString &word : words) {
        if (word.isEmpty())
            __builtin_trap();
        QString quoted = Pravik::escapeInspectorText(word);
        quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
        if (Pravik::parseInspectorCommandLine(QLatin1Char('"') + quoted + QLatin1Char('"')) != QStringList{word})
            __builtin_trap();
    }

    const auto records = Pravik::readSpyObjectRecords(bytes);
    if (records.failed() && records.errorText().isEmpty())
        __builtin_trap();
    return 0;
}
