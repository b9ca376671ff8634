#include "runner/environmentfile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

// A file of its own for each process, removed after every input: libFuzzer may end the
// process without running destructors.
QString workFile()
{
    return QStringLiteral("%1/pravik-fuzz-environmentfile-%2.env")
        .arg(QDir::tempPath())
        .arg(QCoreApplication::applicationPid());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Variables for the inputs to refer to, among them ones that refer to themselves.
    qputenv("F", "x");
    qputenv("G", "ab$(F)$(F)$(G)");
    qputenv("H", "$(G)$(H)$(F)");
    qputenv("S", "S$(S)");
    qputenv("E", "");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses whether values are split at blanks.
    const bool splitValues = data[0] & 1;
    static const QString path = workFile();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data + 1), static_cast<qint64>(size - 1));
    }

    const Pravik::EnvironmentFile file(path, splitValues);
    for (auto entry = file.entries().cbegin(); entry != file.entries().cend(); ++entry) {
        if (!splitValues && entry->size() != 1)
            __builtin_trap();
        for (const QString &value : *entry) {
            if (splitValues && (value.isEmpty() || value.contains(QLatin1Char(' '))))
                __builtin_trap();
        }
    }
    (void)file.errorText().size();
    QFile::remove(path);
    return 0;
}
