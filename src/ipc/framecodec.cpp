/*
 * Lays out and reads the fixed 17-byte frame prefix (length, type, from, to, serial) and cuts an
 * incoming byte stream into whole frames. encode and writeHeader write the prefix big-endian, and
 * readHeader and the patch functions use the same byte offsets. FrameDecoder buffers bytes and
 * checks the length and type from the first five bytes before the body arrives.
 */
#include "ipc/framecodec.h"

#include <QtEndian>

namespace Pravik {

namespace Frame {

bool isKnownType(quint8 type)
{
    // Relies on the enum values running without a gap from Hello (1) to Challenge (8). A type
    // added outside that range would be refused as unknown.
    return type >= quint8(FrameType::Hello) && type <= quint8(FrameType::Challenge);
}

QString typeName(FrameType type)
{
    switch (type) {
    case FrameType::Hello: return QStringLiteral("hello");
    case FrameType::Welcome: return QStringLiteral("welcome");
    case FrameType::Send: return QStringLiteral("send");
    case FrameType::Broadcast: return QStringLiteral("broadcast");
    case FrameType::Call: return QStringLiteral("call");
    case FrameType::Reply: return QStringLiteral("reply");
    case FrameType::ErrorReply: return QStringLiteral("error reply");
    case FrameType::Challenge: return QStringLiteral("challenge");
    }
    return QStringLiteral("unknown");
}

QString oversizedAnswerText(qint64 frameSize)
{
    // Example: a frameSize of 70000000 gives 66.8 MiB (one decimal), and DefaultMaxSize shifted
    // right by 20 gives 64.
    return QStringLiteral("The answer is %1 MiB, more than the %2 MiB that one message may carry")
        .arg(double(frameSize) / (1024 * 1024), 0, 'f', 1)
        .arg(DefaultMaxSize >> 20);
}

void writeHeader(QByteArray &frame, const FrameHeader &header)
{
    uchar *p = reinterpret_cast<uchar *>(frame.data());
    // The length counts everything after its own four bytes: a 100-byte payload makes a 117-byte
    // frame and a length of 113.
    qToBigEndian<quint32>(quint32(frame.size() - LengthSize), p);
    p[4] = uchar(header.type);
    qToBigEndian<qint32>(header.from, p + 5);
    qToBigEndian<qint32>(header.to, p + 9);
    qToBigEndian<quint32>(header.serial, p + 13);
}

QByteArray encode(const FrameHeader &header, const QByteArray &payload)
{
    // The array is uninitialised, so every byte must be written: writeHeader fills the first 17
    // and the copy fills the rest. An empty payload leaves a 17-byte frame whose length is 13.
    QByteArray frame(PayloadOffset + payload.size(), Qt::Uninitialized);
    writeHeader(frame, header);
    if (!payload.isEmpty())
        memcpy(frame.data() + PayloadOffset, payload.constData(), size_t(payload.size()));
    return frame;
}

FrameHeader readHeader(const QByteArray &frame)
{
    const uchar *p = reinterpret_cast<const uchar *>(frame.constData());
    FrameHeader header;
    // No size check here: the caller must pass at least PayloadOffset bytes, which FrameDecoder
    // ensures by refusing lengths below HeaderSize.
    header.type = FrameType(p[4]);
    header.from = qFromBigEndian<qint32>(p + 5);
    header.to = qFromBigEndian<qint32>(p + 9);
    header.serial = qFromBigEndian<quint32>(p + 13);
    return header;
}

void patchFrom(QByteArray &frame, qint32 from)
{
    qToBigEndian<qint32>(from, reinterpret_cast<uchar *>(frame.data()) + 5);
}

void patchTo(QByteArray &frame, qint32 to)
{
    qToBigEndian<qint32>(to, reinterpret_cast<uchar *>(frame.data()) + 9);
}

void patchSerial(QByteArray &frame, quint32 serial)
{
    qToBigEndian<quint32>(serial, reinterpret_cast<uchar *>(frame.data()) + 13);
}

} // namespace Frame

FrameDecoder::FrameDecoder(quint32 maxFrameSize)
    : m_maxFrameSize(maxFrameSize)
{
}

void FrameDecoder::append(const QByteArray &bytes)
{
    if (failed() || bytes.isEmpty())
        return;
    if (m_buffer.size() == m_offset) {
        // The common case: nothing left over, so take the bytes without copying them.
        m_buffer = bytes;
        m_offset = 0;
        return;
    }
    // Consumed bytes are removed only once they make up at least half the buffer, so the move
    // never shifts more bytes than it frees. Example: size 1000 with offset 600 drops 600 and
    // keeps 400 before appending.
    if (m_offset > 0 && m_offset >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    m_buffer.append(bytes);
}

void FrameDecoder::append(const char *data, int size)
{
    append(QByteArray(data, size));
}

FrameDecoder::Status FrameDecoder::next(QByteArray *frame, FrameHeader *header)
{
    if (failed())
        return Failed;
    const int available = m_buffer.size() - m_offset;
    // Five bytes are enough to read the length and the type byte, so a bad or oversized frame
    // fails before its body is buffered.
    if (available < Frame::LengthSize + 1)
        return NeedMore;
    const uchar *p = reinterpret_cast<const uchar *>(m_buffer.constData()) + m_offset;
    const quint32 length = qFromBigEndian<quint32>(p);
    if (length < quint32(Frame::HeaderSize)) {
        m_error = QStringLiteral("Frame of %1 bytes is shorter than its header").arg(length);
        return Failed;
    }
    if (length > m_maxFrameSize) {
        m_error = QStringLiteral("Frame of %1 bytes exceeds the limit of %2 bytes")
                      .arg(length)
                      .arg(m_maxFrameSize);
        return Failed;
    }
    if (!Frame::isKnownType(p[4])) {
        m_error = QStringLiteral("Unknown frame type %1").arg(int(p[4]));
        return Failed;
    }
    const qint64 total = qint64(length) + Frame::LengthSize;
    if (available < total)
        return NeedMore;

    // Example: frames of 20 and 30 bytes in one 50-byte buffer. Both are copied out because the
    // offset is no longer zero for the second, and the buffer resets once the offset reaches 50.
    if (m_offset == 0 && total == m_buffer.size()) {
        *frame = m_buffer;
        m_buffer.clear();
    } else {
        *frame = m_buffer.mid(m_offset, int(total));
        m_offset += int(total);
        if (m_offset == m_buffer.size()) {
            m_buffer.clear();
            m_offset = 0;
        }
    }
    *header = Frame::readHeader(*frame);
    return Ready;
}

} // namespace Pravik
