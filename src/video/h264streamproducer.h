#pragma once

#include "video/videoexport.h"

#include "video/compressor.h"

namespace Pravik {
class BinaryStream;
}

namespace Pravik::Video {

// Frames each encoded packet as one packet record and sends it on a stream.
class PRAVIK_VIDEO_EXPORT H264StreamProducer : public Compressor::PacketConsumer
{
public:
    explicit H264StreamProducer(BinaryStream *stream)
        : m_stream(stream)
    {
    }

    void appendPacket(AVPacket *packet) override;

private:
    BinaryStream *m_stream;
};

} // namespace Pravik::Video
