#pragma once

#include "ipc/framecodec.h"
#include "server/allowlist.h"
#include "server/serverexport.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

namespace Pravik {

// Who may talk to the server: which peers are taken on at all, and what each must prove
// before anything but its handshake is read. A controller signs the challenge with the
// server's token, a hook with the launch token of the AUT it claims (or the server's token,
// as a new AUT); a connection the server made to an attachable AUT proves the attach key to
// the hook first and then checks the hook's proof of it. Knows connections by key only and
// sends nothing itself: its verdicts say what goes back to the peer.
class PRAVIK_SERVER_EXPORT PeerAuthenticator : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // What every controller proves it holds; empty: a random one.
        QByteArray token;
        // Shared with attachable AUTs; empty: the user's attach key, looked up when first needed.
        QByteArray attachKey;
        // The frame limit once a peer has proved who it is.
        quint32 maxFrameSize = Frame::DefaultMaxSize;
        // Peers that have not proved who they are yet; one more is turned away at once.
        int maxUnauthenticated = 64;
        int helloTimeoutMs = 10000;
    };

    enum class Outcome {
        // The handshake goes on.
        Pending,
        // The connection is to be closed; reason says why.
        Rejected,
        // Proved: a controller, or a hook (of claimedApplication, when it proved a launch token).
        Controller,
        Hook,
    };

    struct Verdict
    {
        Outcome outcome = Outcome::Pending;
        // Sent to the peer now, in this order (a refusal, the proofs of an attach handshake).
        QList<QByteArray> frames;
        QString reason;
        // The name the peer gave in its hello.
        QString name;
        int claimedApplication = -1;
    };

    explicit PeerAuthenticator(const Options &options, QObject *parent = nullptr);

    // The secret controllers must prove they hold; never logged.
    QByteArray token() const { return m_options.token; }
    void setAllowList(const AllowList &allowList) { m_allowList = allowList; }

    // Whether a peer that connected from source is taken on; false with the refusal to log.
    bool admit(const QHostAddress &source, QString *refusal) const;
    // Starts the handshake of connection key: the challenge to send it, or nothing for a
    // connection to an attachable AUT, whose hook speaks first. Without a verdict in time the
    // handshake ends with handshakeExpired().
    QByteArray begin(quint64 key, bool attach);
    // What key sent during its handshake; once the verdict is not Pending, key is forgotten.
    Verdict handle(quint64 key, const FrameHeader &header, const QByteArray &frame);
    // Key has gone before its handshake ended.
    void end(quint64 key) { m_handshakes.remove(key); }
    int pendingCount() const { return m_handshakes.size(); }
    // The frame limit while a peer has not proved itself, and once it has.
    quint32 handshakeFrameLimit() const { return qMin(m_options.maxFrameSize, Frame::HandshakeMaxSize); }
    quint32 frameLimit() const { return m_options.maxFrameSize; }

    // A fresh token for the AUT the server starts as applicationId: its hook proves the id
    // with it. Valid until revoked.
    QByteArray issueLaunchToken(int applicationId);
    void revokeLaunchToken(int applicationId) { m_launchTokens.remove(applicationId); }

signals:
    void handshakeExpired(quint64 key, const QString &reason);

private:
    struct Handshake
    {
        // The challenge this side sent, which the peer's hello must sign.
        QByteArray nonce;
        bool attach = false;
        // An attach connection: the hook has received our proof of the attach key.
        bool provedToHook = false;
    };

    QByteArray challenge(Handshake *handshake);
    Verdict answerHookChallenge(Handshake *handshake, const FrameHeader &header, const QByteArray &frame);
    Verdict handleHello(const Handshake &handshake, const QByteArray &frame);
    Verdict verifyHook(const Handshake &handshake, const QString &name, int applicationId, const QByteArray &proof);
    bool attachKey(QByteArray *key, QString *error);

    Options m_options;
    AllowList m_allowList;
    QHash<quint64, Handshake> m_handshakes;
    QHash<int, QByteArray> m_launchTokens;
};

} // namespace Pravik
