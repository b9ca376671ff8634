// Upload chunks come from the network: decoding any string must be safe, and whatever
// decodes must encode to the same string.

#include "server/fileservice.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(data), int(size / 2));
    QByteArray bytes;
    if (Pravik::FileService::decodeChunk(text, &bytes) && Pravik::FileService::encodeChunk(bytes) != text)
        __builtin_trap();
    const QByteArray raw(reinterpret_cast<const char *>(data), int(size));
    if (!Pravik::FileService::decodeChunk(Pravik::FileService::encodeChunk(raw), &bytes) || bytes != raw)
        __builtin_trap();
    return 0;
}
