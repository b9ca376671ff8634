// File transfer chunks come from the network in both directions: decoding any string must
// be safe, whatever decodes must encode to the same string, and any bytes must survive the
// round trip.

#include "shared/filechunk.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(data), int(size / 2));
    QByteArray bytes;
    if (Pravik::FileChunk::decode(text, &bytes) && Pravik::FileChunk::encode(bytes) != text)
        __builtin_trap();
    const QByteArray raw(reinterpret_cast<const char *>(data), int(size));
    if (!Pravik::FileChunk::decode(Pravik::FileChunk::encode(raw), &bytes) || bytes != raw)
        __builtin_trap();
    return 0;
}
