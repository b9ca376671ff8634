/*
 * Packs bytes into a string two per UTF-16 unit, behind a marker for the byte count's parity, and
 * unpacks them. Decode refuses text that no byte array encodes to.
 */
#include "shared/filechunk.h"

namespace Pravik::FileChunk {

QString encode(const QByteArray &bytes)
{
    QString text;
    // Example: 5 bytes give the marker, two paired units and one lone unit, so 1 + (5 + 1) / 2 = 4
    // characters.
    text.reserve(1 + (bytes.size() + 1) / 2);
    text += bytes.size() % 2 == 0 ? QLatin1Char('1') : QLatin1Char('0');
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(ushort(data[i] | (data[i + 1] << 8)));
    if (bytes.size() % 2 == 1)
        text += QChar(ushort(data[bytes.size() - 1]));
    return text;
}

bool decode(const QString &text, QByteArray *bytes)
{
    bytes->clear();
    if (text.isEmpty())
        return false;
    const QChar marker = text.at(0);
    if (marker != QLatin1Char('1') && marker != QLatin1Char('0'))
        return false;
    const bool odd = marker == QLatin1Char('0');
    // An odd count has at least its last byte.
    if (odd && text.size() < 2)
        return false;
    bytes->reserve(text.size() * 2);
    for (int i = 1; i < text.size(); ++i) {
        const ushort unit = text.at(i).unicode();
        bytes->append(char(unit & 0xff));
        // With an odd count the last unit carries one byte only, so anything above 0xff there
        // cannot come from encode.
        if (odd && i == text.size() - 1)
            return unit <= 0xff;
        bytes->append(char(unit >> 8));
    }
    return true;
}

} // namespace Pravik::FileChunk
