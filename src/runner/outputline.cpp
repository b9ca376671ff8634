/*
 * Writes text in the local 8-bit encoding plus a line feed, then flushes the stream.
 */
#include "runner/outputline.h"

namespace Pravik {

void writeOutputLine(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace Pravik
