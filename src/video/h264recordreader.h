#pragma once

#include "video/videoexport.h"

#include "video/h264record.h"

#include <QByteArray>

namespace Pravik::Video {

// Cuts records out of bytes that arrive in pieces of any size.
class PRAVIK_VIDEO_EXPORT H264RecordReader
{
public:
    enum Status {
        Ready,
        // The next record is not complete yet.
        NeedMore,
        // The length field, read as signed, is negative.
        NegativeLength,
        // The length is beyond maximumPayload: buffering for it would let a peer take all
        // our memory.
        TooLarge,
    };

    explicit H264RecordReader(int maximumPayload)
        : m_maximumPayload(maximumPayload)
    {
    }

    void append(const QByteArray &bytes);
    // The next complete record. After NegativeLength or TooLarge nothing more is read.
    Status next(H264Record *record);
    // Bytes received and not yet handed out as a record.
    int pendingBytes() const { return m_buffer.size() - m_position; }

private:
    QByteArray m_buffer;
    int m_position = 0;
    int m_maximumPayload;
};

} // namespace Pravik::Video
