#pragma once

#include "ipc/argumentlist.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// The IPC messages of an open binary stream, as argument lists. Both ends use these, so
// that the orders and types are written down once. A decode function is false when the
// list is not that message's (too short, or a value of the wrong type).
namespace Pravik::BinaryStreamMessages {

// AUT to runner.
inline const QString SegmentName = QStringLiteral("binaryStreamSegment");
inline const QString ClosedName = QStringLiteral("binaryStreamClosed");
// Runner to AUT.
inline const QString BytesReceivedName = QStringLiteral("binaryStreamBytesReceived");
inline const QString ConfigureName = QStringLiteral("configureBinaryStream");
inline const QString PauseName = QStringLiteral("pauseBinaryStream");
// The peer expects this spelling.
inline const QString ResumeName = QStringLiteral("reasumeBinaryStream");
inline const QString StopName = QStringLiteral("stopBinaryStream");
// What opens a stream.
inline const QString RecordScreenName = QStringLiteral("recordScreen");

struct Segment
{
    int senderId = 0;
    uint streamId = 0;
    QByteArray segment;
};

struct Closed
{
    int applicationId = 0;
    uint streamId = 0;
    uint code = 0;
    QString message;
};

struct Configure
{
    uint streamId = 0;
    QVariantMap options;
};

ArgumentList segment(int senderId, uint streamId, const QByteArray &segment);
ArgumentList closed(int applicationId, uint streamId, uint code, const QString &message);
ArgumentList bytesReceived(uint streamId, uint count);
ArgumentList configure(uint streamId, const QVariantMap &options);
// Pause and resume name the connection that opened the stream, not the stream.
ArgumentList pause(int ownApplicationId);
ArgumentList resume(int ownApplicationId);
ArgumentList stop(uint streamId);
// Opens a framed H.264 stream (format 2) for the connection ownApplicationId.
ArgumentList recordScreen(int ownApplicationId, uint format);

bool decodeSegment(const ArgumentList &args, Segment *out);
bool decodeClosed(const ArgumentList &args, Closed *out);
// The stream id and the count.
bool decodeBytesReceived(const ArgumentList &args, uint *streamId, uint *count);
bool decodeConfigure(const ArgumentList &args, Configure *out);
// Pause and resume: the application id.
bool decodeConnectionId(const ArgumentList &args, int *applicationId);
bool decodeStop(const ArgumentList &args, uint *streamId);
// The answer to recordScreen: stream id and format.
bool decodeRecordScreenReply(const ArgumentList &args, uint *streamId, uint *format);

} // namespace Pravik::BinaryStreamMessages
