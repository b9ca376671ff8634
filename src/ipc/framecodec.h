#pragma once

#include "ipc/ipcexport.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace Pravik {

// One frame on the wire: a 32-bit big-endian length of the rest, a fixed header, then the
// payload. The relay reads the header only, so everything it needs to route lives there.
enum class FrameType : quint8 {
    Hello = 1,
    Welcome = 2,
    Send = 3,
    Broadcast = 4,
    Call = 5,
    Reply = 6,
    ErrorReply = 7,
    // The accepting side's first words: a nonce that the connecting side's hello must sign.
    Challenge = 8,
};

struct FrameHeader
{
    FrameType type = FrameType::Send;
    qint32 from = -1;
    qint32 to = -1;
    quint32 serial = 0;
};

namespace Frame {

constexpr int LengthSize = 4;
// type (1), from (4), to (4), serial (4)
constexpr int HeaderSize = 13;
constexpr int PayloadOffset = LengthSize + HeaderSize;
// Of the part after the length prefix. Large enough for screenshots and video segments,
// small enough that one peer cannot make the other allocate without bound.
constexpr quint32 DefaultMaxSize = 64u * 1024u * 1024u;
// Until a peer has proved who it is: a hello, a challenge or a refusal fits many times over.
constexpr quint32 HandshakeMaxSize = 16u * 1024u;
constexpr quint32 ProtocolVersion = 1;

bool isKnownType(quint8 type);
// An encoded frame that a peer with the default limit would refuse, closing the connection.
inline bool exceedsDefaultMaxSize(const QByteArray &frame)
{
    return quint64(frame.size()) > quint64(LengthSize) + DefaultMaxSize;
}
// The error text that goes back instead of an answer too large to send.
PRAVIK_IPC_EXPORT QString oversizedAnswerText(qint64 frameSize);
PRAVIK_IPC_EXPORT QString typeName(FrameType type);

// A frame with the given header and payload, ready to write.
PRAVIK_IPC_EXPORT QByteArray encode(const FrameHeader &header, const QByteArray &payload);
// Writes the header into the first PayloadOffset bytes of frame and the length of the rest;
// frame must be at least PayloadOffset bytes long.
void writeHeader(QByteArray &frame, const FrameHeader &header);
// Reads the header of a complete frame (as FrameDecoder hands it out).
PRAVIK_IPC_EXPORT FrameHeader readHeader(const QByteArray &frame);
// In-place changes of one field, for the relay: the payload is left untouched.
PRAVIK_IPC_EXPORT void patchFrom(QByteArray &frame, qint32 from);
PRAVIK_IPC_EXPORT void patchTo(QByteArray &frame, qint32 to);
PRAVIK_IPC_EXPORT void patchSerial(QByteArray &frame, quint32 serial);

} // namespace Frame

// Cuts a byte stream into frames, incrementally: feed it whatever arrived, then take frames
// until it needs more. Once it has seen a malformed header it stays failed, because the
// stream can no longer be resynchronised.
class PRAVIK_IPC_EXPORT FrameDecoder
{
public:
    enum Status { NeedMore, Ready, Failed };

    explicit FrameDecoder(quint32 maxFrameSize = Frame::DefaultMaxSize);

    void append(const QByteArray &bytes);
    void append(const char *data, int size);

    // On Ready, frame holds the whole frame, length prefix included, so that a relay can
    // forward it as it is. When the buffer held exactly one frame, no bytes are copied.
    Status next(QByteArray *frame, FrameHeader *header);

    // Frames from now on may be this large; the one being read, too.
    void setMaxFrameSize(quint32 maxFrameSize) { m_maxFrameSize = maxFrameSize; }

    bool failed() const { return !m_error.isEmpty(); }
    QString errorText() const { return m_error; }
    qint64 bufferedBytes() const { return m_buffer.size() - m_offset; }

private:
    QByteArray m_buffer;
    int m_offset = 0;
    quint32 m_maxFrameSize;
    QString m_error;
};

} // namespace Pravik
