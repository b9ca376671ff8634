#include "video/h264recordreader.h"

#include <QtEndian>

namespace Pravik::Video {

void H264RecordReader::append(const QByteArray &bytes)
{
    // Drop what was handed out before growing, so the buffer holds at most one record's
    // worth plus the new bytes.
    if (m_position > 0) {
        m_buffer.remove(0, m_position);
        m_position = 0;
    }
    m_buffer.append(bytes);
}

H264RecordReader::Status H264RecordReader::next(H264Record *record)
{
    const int available = m_buffer.size() - m_position;
    if (available < H264Record::HeaderSize)
        return NeedMore;
    const char *header = m_buffer.constData() + m_position;
    const qint32 length = qFromBigEndian<qint32>(header + 8);
    if (length < 0)
        return NegativeLength;
    if (length > m_maximumPayload)
        return TooLarge;
    if (available - H264Record::HeaderSize < length)
        return NeedMore;
    record->type = qFromBigEndian<quint32>(header);
    record->flags = qFromBigEndian<quint32>(header + 4);
    record->payload = length > 0 ? m_buffer.mid(m_position + H264Record::HeaderSize, length) : QByteArray();
    m_position += H264Record::HeaderSize + length;
    return Ready;
}

} // namespace Pravik::Video
