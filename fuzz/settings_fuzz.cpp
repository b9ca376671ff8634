#include "shared/settings.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace {

void discardMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
}

// A file of its own for each process, removed after every input: libFuzzer may end the
// process without running destructors. Each input is flushed, which syncs the file to
// disk; memory-backed storage keeps that cheap where there is some.
QString workFile(const char *suffix)
{
    const QString directory = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm")
                                                                                  : QDir::tempPath();
    return QStringLiteral("%1/pravik-fuzz-settings-%2-%3")
        .arg(directory)
        .arg(QCoreApplication::applicationPid())
        .arg(QLatin1String(suffix));
}

// Quoting any text and reading it back must give the text again.
void checkQuotingRoundTrip(const Pravik::Settings &settings, const QString &text)
{
    QString quoted = Pravik::Settings::quoteString(text);
    if (!settings.unquoteString(quoted) || quoted != text)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(&discardMessage);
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
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<int>(size));
    static const QString path = workFile("input.ini");
    static const QString copyPath = workFile("copy.ini");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(input);
    }

    // In a scope of its own: the copy's destructor writes it once more.
    {
        Pravik::Settings settings(path);
        settings.setExpandEnvironment(true);
        // Every string read is written to a second file, which must give it back.
        Pravik::Settings copy(copyPath);
        for (const QString &group : settings.groupNames()) {
            for (const QString &key : settings.keys(group)) {
                const QString text = settings.readString(group, key);
                checkQuotingRoundTrip(settings, text);
                // Reads normalise a key again and the file's keys are trimmed, so only keys that
                // stay the same under both come back under the same name.
                if (Pravik::Settings::normalizeKey(key) == key && key.trimmed() == key)
                    copy.writeString(group, key, text);
                for (const QString &item : settings.readStringList(group, key))
                    checkQuotingRoundTrip(settings, item);
                (void)settings.readBool(group, key, false);
                (void)settings.readInt(group, key, 0);
                (void)settings.readDouble(group, key, 0.0);
                for (const QString &child : settings.children(group, key, true))
                    (void)settings.children(group, key + QLatin1Char('/') + child, false);
                (void)settings.children(group, key, false);
            }
            (void)settings.children(group, QString(), true);
        }

        if (copy.isDirty()) {
            if (!copy.flush())
                __builtin_trap();
            const Pravik::Settings reread(copyPath);
            for (const QString &group : copy.groupNames()) {
                if (reread.keys(group) != copy.keys(group))
                    __builtin_trap();
                for (const QString &key : copy.keys(group)) {
                    if (reread.readString(group, key) != copy.readString(group, key))
                        __builtin_trap();
                }
            }
        }

        QStringList items;
        if (settings.unquoteStringList(QString::fromUtf8(input), items)) {
            for (const QString &item : items)
                checkQuotingRoundTrip(settings, item);
        }
        if (settings.isDirty())
            __builtin_trap(); // reading alone must never rewrite the file
    }
    QFile::remove(path);
    QFile::remove(copyPath);
    return 0;
}
