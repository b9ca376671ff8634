// Wrapper names as an AUT sends them: whatever the name, the descriptor files read stay in
// the directories searched.

#include "runner/descriptordata.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace {

// One file outside the searched directory that a name leading out of it would reach.
const QString &root()
{
    static const QString path = [] {
        const QString base = QStringLiteral("%1/pravik-fuzz-descriptordata-%2").arg(QDir::tempPath()).arg(getpid());
        QDir().mkpath(base + QStringLiteral("/etc"));
        QFile outside(base + QStringLiteral("/qtwrapper_descriptors.xml"));
        if (outside.open(QIODevice::WriteOnly))
            outside.write("outside");
        QFile inside(base + QStringLiteral("/etc/qtwrapper_descriptors.xml"));
        if (inside.open(QIODevice::WriteOnly))
            inside.write("inside");
        return base;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString wrapper = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const QString name = Pravik::DescriptorData::normalisedWrapperName(wrapper);
    for (const QChar c : name) {
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('_') || c == QLatin1Char('-');
        if (!allowed)
            __builtin_trap();
    }
    const QList<QByteArray> read = Pravik::DescriptorData::read(wrapper, {root() + QStringLiteral("/etc")});
    for (const QByteArray &entry : read) {
        if (entry != "inside")
            __builtin_trap();
    }
    return 0;
}
