#pragma once

#include "video/videoexport.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QtGlobal>

// The records of a framed H.264 stream (format 2): one record a segment, each a 12-byte
// header (type, flags, payload length; unsigned 32-bit big-endian) and the payload.
namespace Pravik::Video {

struct PRAVIK_VIDEO_EXPORT H264Record
{
    enum Type : quint32 {
        Init = 0,
        Packet = 1,
        Close = 2,
    };
    // Flags of a packet record.
    enum Flag : quint32 {
        MoreFragments = 1,
        KeyFrame = 2,
    };
    static constexpr int HeaderSize = 12;
    static constexpr int InitPayloadSize = 20;
    static constexpr quint32 InitBitRate = 400000;

    quint32 type = 0;
    // Packet flags, or the termination code of a close record.
    quint32 flags = 0;
    QByteArray payload;

    int size() const { return HeaderSize + payload.size(); }
};

// What an init record says about the video.
struct PRAVIK_VIDEO_EXPORT H264StreamInfo
{
    float version = 1.0f;
    float density = 1.0f;
    quint32 bitRate = H264Record::InitBitRate;
    quint32 width = 0;
    quint32 height = 0;
};

PRAVIK_VIDEO_EXPORT QByteArray h264InitRecord(double density, QSize encodedSize);
PRAVIK_VIDEO_EXPORT QByteArray h264PacketRecord(const char *data, int size, quint32 flags);
PRAVIK_VIDEO_EXPORT QByteArray h264CloseRecord(uint code, const QString &message);
PRAVIK_VIDEO_EXPORT QByteArray h264Record(quint32 type, quint32 flags, const QByteArray &payload);
// False when the payload is shorter than an init record's.
PRAVIK_VIDEO_EXPORT bool parseH264Init(const QByteArray &payload, H264StreamInfo *info);

} // namespace Pravik::Video
