/*
 * Stores the stream's format and forwards each sent segment unchanged through the nextSegment
 * signal.
 */
#include "video/binarystream.h"

namespace Pravik {

BinaryStream::BinaryStream(uint format, QObject *parent)
    : BinaryStreamControl(parent)
    , m_format(format)
{
}

void BinaryStream::sendNextSegment(const QByteArray &segment)
{
    emit nextSegment(segment);
}

} // namespace Pravik
