/*
 * Wraps each encoded packet as one packet record, with key frames flagged, and sends it on the
 * stream.
 */
#include "video/h264streamproducer.h"

#include "video/binarystream.h"
#include "video/h264record.h"

namespace Pravik::Video {

void H264StreamProducer::appendPacket(AVPacket *packet)
{
    const quint32 flags = (packet->flags & AV_PKT_FLAG_KEY) ? quint32(H264Record::KeyFrame) : 0;
    m_stream->sendNextSegment(h264PacketRecord(reinterpret_cast<const char *>(packet->data), packet->size, flags));
}

} // namespace Pravik::Video
