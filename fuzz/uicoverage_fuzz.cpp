// Coverage records as an AUT sends them, in any order and any shape: the stores apply or drop
// each one, stay within their caps, and export what they hold, without crashing or leaking.
//
// Input: a sequence of records, each an application id byte (0-3), a stream type byte, a
// 16-bit little-endian length and that many payload bytes.

#include "runner/uicoveragestores.h"
#include "shared/uiabstraction/elementstore.h"
#include "shared/uiabstraction/recordreader.h"
#include "shared/uiabstraction/uielement.h"

#include <QByteArray>
#include <QDir>
#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unistd.h>

namespace {

// Rejects nothing: a warning per dropped record would flood the output of a fuzzing run.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

const QString &exportDirectory()
{
    static const QString path = [] {
        const QString base = QStringLiteral("%1/pravik-fuzz-uicoverage-%2").arg(QDir::tempPath()).arg(getpid());
        QDir().mkpath(base);
        return base;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qInstallMessageHandler(quiet);
    using namespace Pravik;
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<int>(size));

    // The decoder alone, over the whole input as one element.
    {
        UIAbstraction::RecordLimits limits;
        limits.maxElements = 1000;
        limits.maxImagePixels = 256 * 256;
        UIAbstraction::RecordReader reader(input, limits);
        std::unique_ptr<UIAbstraction::UIElement> element = reader.readElement();
        if (element && element->subtreeSize() > limits.maxElements)
            __builtin_trap();
    }

    UiCoverageStores::Caps caps;
    caps.maxElements = 500;
    caps.maxImagePixels = 256 * 256;
    caps.maxBytes = 1 << 20;
    UiCoverageStores stores(caps);
    int offset = 0;
    while (offset + 4 <= input.size()) {
        const int appId = static_cast<uint8_t>(input.at(offset)) % 4;
        const int type = static_cast<int8_t>(input.at(offset + 1));
        const int length = qFromLittleEndian<quint16>(input.constData() + offset + 2);
        offset += 4;
        const QByteArray payload = input.mid(offset, length);
        offset += payload.size();
        stores.receive(appId, static_cast<UIAbstraction::StreamType>(type), payload);
        const UIAbstraction::ElementStore *store = stores.store(appId);
        if (store && store->elementCount() > 4 * caps.maxElements)
            __builtin_trap();
    }
    // Every other input also writes its reports, so that the writer sees what the records built.
    if (size % 2 == 0)
        stores.exportAll(exportDirectory());
    return 0;
}
