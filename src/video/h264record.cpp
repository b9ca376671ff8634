/*
 * Serializes and parses the framed H.264 stream records. header writes the 12-byte big-endian
 * prefix of type, flags and payload length, and each builder appends its payload after it. An init
 * payload is five big-endian 32-bit words: version and density as float bit patterns, then bit
 * rate, width and height, which parseH264Init reads back in that order.
 */
#include "video/h264record.h"

#include <QtEndian>

#include <cstring>

namespace Pravik::Video {

namespace {

void putUInt(char *at, quint32 value)
{
    // Most significant byte first, so 0x01020304 is stored as 01 02 03 04.
    at[0] = char(value >> 24);
    at[1] = char(value >> 16);
    at[2] = char(value >> 8);
    at[3] = char(value);
}

void putFloat(char *at, float value)
{
    quint32 bits = 0;
    // memcpy moves the float's bits into an integer without pointer type-punning, so putUInt
    // writes the IEEE bit pattern unchanged.
    std::memcpy(&bits, &value, sizeof bits);
    putUInt(at, bits);
}

quint32 readUInt(const char *at)
{
    return qFromBigEndian<quint32>(at);
}

float readFloat(const char *at)
{
    const quint32 bits = readUInt(at);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The header, with room reserved for the payload that the caller appends. Built in a local
// array: GCC's overflow analysis (with the sanitizers) cannot follow writes into a
// QByteArray's data and reports them as overflows.
QByteArray header(quint32 type, quint32 flags, int payloadSize)
{
    char bytes[H264Record::HeaderSize];
    putUInt(bytes, type);
    putUInt(bytes + 4, flags);
    putUInt(bytes + 8, quint32(payloadSize));
    QByteArray record;
    // Reserving the payload's room as well lets the caller's append fill it without reallocating.
    record.reserve(H264Record::HeaderSize + payloadSize);
    record.append(bytes, H264Record::HeaderSize);
    return record;
}

} // namespace

QByteArray h264Record(quint32 type, quint32 flags, const QByteArray &payload)
{
    return header(type, flags, payload.size()).append(payload);
}

QByteArray h264InitRecord(double density, QSize encodedSize)
{
    char payload[H264Record::InitPayloadSize];
    // The version is always written as 1.0, and the density is narrowed from double to float.
    putFloat(payload, 1.0f);
    putFloat(payload + 4, float(density));
    putUInt(payload + 8, H264Record::InitBitRate);
    putUInt(payload + 12, quint32(encodedSize.width()));
    putUInt(payload + 16, quint32(encodedSize.height()));
    return header(H264Record::Init, 0, H264Record::InitPayloadSize).append(payload, H264Record::InitPayloadSize);
}

QByteArray h264PacketRecord(const char *data, int size, quint32 flags)
{
    QByteArray record = header(H264Record::Packet, flags, size);
    // With a size of 0, data is never read.
    if (size > 0)
        record.append(data, size);
    return record;
}

QByteArray h264CloseRecord(uint code, const QString &message)
{
    return h264Record(H264Record::Close, code, message.toUtf8());
}

bool parseH264Init(const QByteArray &payload, H264StreamInfo *info)
{
    // Longer payloads are accepted, and any bytes past the first 20 are ignored.
    if (payload.size() < H264Record::InitPayloadSize)
        return false;
    const char *data = payload.constData();
    info->version = readFloat(data);
    info->density = readFloat(data + 4);
    info->bitRate = readUInt(data + 8);
    info->width = readUInt(data + 12);
    info->height = readUInt(data + 16);
    return true;
}

} // namespace Pravik::Video
