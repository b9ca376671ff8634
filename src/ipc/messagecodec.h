#pragma once

#include "ipc/framecodec.h"
#include "ipc/ipcexport.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

namespace Pravik {

// What a client says about itself in its hello frame.
struct HelloData
{
    quint32 version = Frame::ProtocolVersion;
    qint32 kind = 0;
    qint32 applicationId = -1;
    QString name;
    // The challenge's nonce signed with the secret this client holds (handshakeProof).
    QByteArray proof;
};

// What the accepting side of a connection sends first.
struct ChallengeData
{
    quint32 version = Frame::ProtocolVersion;
    QByteArray nonce;
};

// The server's answer to a hello: the connection's number and, for a hook, the application
// id it serves under.
struct WelcomeData
{
    quint32 version = Frame::ProtocolVersion;
    qint32 connectionId = -1;
    qint32 applicationId = -1;
};

// The payloads of the frame types. Values travel as a QDataStream of one fixed version.
// Decoding accepts only the value types listed in docs/ipc-protocol.md and checks every
// count against the bytes left, so a hostile payload cannot make the reader allocate more
// than the frame holds; anything else is reported as malformed.
namespace MessageCodec {

constexpr int MaxNesting = 32;

PRAVIK_IPC_EXPORT QByteArray encodeMessage(const FrameHeader &header, const QString &name, const QVariantList &args);
PRAVIK_IPC_EXPORT QByteArray encodeReply(const FrameHeader &header, const QVariantList &values);
PRAVIK_IPC_EXPORT QByteArray encodeError(const FrameHeader &header, const QString &errorText);
PRAVIK_IPC_EXPORT QByteArray encodeHello(const HelloData &hello);
PRAVIK_IPC_EXPORT QByteArray encodeWelcome(const WelcomeData &welcome);
PRAVIK_IPC_EXPORT QByteArray encodeChallenge(const ChallengeData &challenge);

// Each reads the payload of a complete frame; false with a reason when it is malformed.
PRAVIK_IPC_EXPORT bool decodeMessage(const QByteArray &frame, QString *name, QVariantList *args, QString *error);
PRAVIK_IPC_EXPORT bool decodeReply(const QByteArray &frame, QVariantList *values, QString *error);
PRAVIK_IPC_EXPORT bool decodeError(const QByteArray &frame, QString *errorText, QString *error);
PRAVIK_IPC_EXPORT bool decodeHello(const QByteArray &frame, HelloData *hello, QString *error);
PRAVIK_IPC_EXPORT bool decodeWelcome(const QByteArray &frame, WelcomeData *welcome, QString *error);
PRAVIK_IPC_EXPORT bool decodeChallenge(const QByteArray &frame, ChallengeData *challenge, QString *error);

// True when the frame's message name is exactly name, without decoding the payload: the
// relay uses it for the few messages it must notice on their way through.
PRAVIK_IPC_EXPORT bool hasMessageName(const QByteArray &frame, const QByteArray &encodedName);
// The bytes with which a message of that name begins its payload.
PRAVIK_IPC_EXPORT QByteArray encodedName(const QString &name);

} // namespace MessageCodec

} // namespace Pravik
