#pragma once

#include "ipc/ipcexport.h"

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

struct PRAVIK_IPC_EXPORT Segment
{
    int senderId = 0;
    uint streamId = 0;
    QByteArray segment;
};

struct PRAVIK_IPC_EXPORT Closed
{
    int applicationId = 0;
    uint streamId = 0;
    uint code = 0;
    QString message;
};

struct PRAVIK_IPC_EXPORT Configure
{
    uint streamId = 0;
    QVariantMap options;
};

PRAVIK_IPC_EXPORT ArgumentList segment(int senderId, uint streamId, const QByteArray &segment);
PRAVIK_IPC_EXPORT ArgumentList closed(int applicationId, uint streamId, uint code, const QString &message);
PRAVIK_IPC_EXPORT ArgumentList bytesReceived(uint streamId, uint count);
PRAVIK_IPC_EXPORT ArgumentList configure(uint streamId, const QVariantMap &options);
// Pause and resume name the connection that opened the stream, not the stream.
PRAVIK_IPC_EXPORT ArgumentList pause(int ownApplicationId);
PRAVIK_IPC_EXPORT ArgumentList resume(int ownApplicationId);
PRAVIK_IPC_EXPORT ArgumentList stop(uint streamId);
// Opens a framed H.264 stream (format 2) for the connection ownApplicationId.
PRAVIK_IPC_EXPORT ArgumentList recordScreen(int ownApplicationId, uint format);

PRAVIK_IPC_EXPORT bool decodeSegment(const ArgumentList &args, Segment *out);
PRAVIK_IPC_EXPORT bool decodeClosed(const ArgumentList &args, Closed *out);
// The stream id and the count.
PRAVIK_IPC_EXPORT bool decodeBytesReceived(const ArgumentList &args, uint *streamId, uint *count);
PRAVIK_IPC_EXPORT bool decodeConfigure(const ArgumentList &args, Configure *out);
// Pause and resume: the application id.
PRAVIK_IPC_EXPORT bool decodeConnectionId(const ArgumentList &args, int *applicationId);
PRAVIK_IPC_EXPORT bool decodeStop(const ArgumentList &args, uint *streamId);
// The answer to recordScreen: stream id and format.
PRAVIK_IPC_EXPORT bool decodeRecordScreenReply(const ArgumentList &args, uint *streamId, uint *format);

} // namespace Pravik::BinaryStreamMessages
