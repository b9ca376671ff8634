/*
 * Fuzzes the test configuration reader. Each input is written as config.xml in one temporary
 * folder and read back with tryReadTestConfig and then readTestConfig. The run traps when the
 * reader breaks its promises about errors, texts or tags.
 */
#include "testlib/testconfig.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

// Made once in LLVMFuzzerInitialize and never deleted, so every input is written to the same
// folder.
QTemporaryDir *s_dir = nullptr;

void discardMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(&discardMessage);
    s_dir = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = s_dir->filePath(QStringLiteral("config.xml"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        // The file closes at the end of this block, before the read, so the reader sees every byte
        // that was written.
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    QString error;
    QString summary = QStringLiteral("unset");
    QString description;
    const bool ok = Pravik::tryReadTestConfig(path, &error, &summary, &description);
    // Either texts or an error that names the file, never both or neither.
    if (ok == !error.isEmpty() || (!ok && !error.startsWith(path + QLatin1Char(':'))) || (!ok && summary != QLatin1String("unset")))
        __builtin_trap();
    if (ok) {
        const Pravik::TestConfig config = Pravik::readTestConfig(path).value();
        for (const QString &tag : config.tags) {
            if (tag.isEmpty() || tag != tag.trimmed())
                __builtin_trap();
        }
    }
    return 0;
}
