/*
 * Tracks the bytes in flight between sending a segment and its acknowledgement.
 */
#include "video/binarystreamproducer.h"

namespace Pravik {

BinaryStreamProducer::BinaryStreamProducer(uint format, QObject *parent)
    : BinaryStream(format, parent)
{
}

void BinaryStreamProducer::sendNextSegment(const QByteArray &segment)
{
    // Added before the emit, because a directly connected consumer may acknowledge inside it.
    m_bytesInFlight += uint(segment.size());
    emit nextSegment(segment);
}

void BinaryStreamProducer::bytesReceived(uint count)
{
    m_bytesInFlight = count > m_bytesInFlight ? 0 : m_bytesInFlight - count;
}

} // namespace Pravik
