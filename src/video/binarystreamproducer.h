#pragma once

#include "video/videoexport.h"

#include "video/binarystream.h"

namespace Pravik {

// The producing end: counts the bytes sent and not yet acknowledged.
class PRAVIK_VIDEO_EXPORT BinaryStreamProducer : public BinaryStream
{
    Q_OBJECT
public:
    // About this much may be unacknowledged: a segment may be sent while less is in flight,
    // so one segment can go past it.
    static constexpr uint Window = 0xA00000;

    BinaryStreamProducer(uint format, QObject *parent = nullptr);

    void sendNextSegment(const QByteArray &segment) override;
    // More than is in flight is a consumer's error; the count stops at 0 rather than wrap
    // round and stall the stream for good.
    void bytesReceived(uint count) override;
    bool canSendMore() const { return m_bytesInFlight < Window; }
    uint bytesInFlight() const { return m_bytesInFlight; }

private:
    uint m_bytesInFlight = 0;
};

} // namespace Pravik
