#pragma once

#include "ipc/framecodec.h"
#include "server/allowlist.h"
#include "server/refusallog.h"
#include "server/serverexport.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

namespace Pravik {

// Where a peer that has not proved itself comes from, as far as its limits go: its address
// and, on this machine, the user it runs as (-1: not known).
struct PeerSource
{
    QHostAddress address;
    qint64 user = -1;
};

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
        // Peers that have not proved who they are yet. A newcomer ends the oldest handshake
        // of the source that holds the most of them (this server's own user's last).
        int maxUnauthenticated = 64;
        // Of those, from one source other than this server's own user on this machine; a
        // newcomer from a source that holds as many ends that source's oldest handshake.
        int maxUnauthenticatedPerSource = 16;
        // The user whose peers on this machine are not limited per source; -1: this
        // process's user.
        qint64 ownUser = -1;
        int helloTimeoutMs = 10000;
        // What is logged about peers that did not get in, and how much of it.
        RefusalLog::Options refusalLog;
    };

    // A handshake ended to make room for a newcomer: its peer is sent frame and closed, and
    // reason is logged.
    struct Eviction
    {
        quint64 key = 0;
        QByteArray frame;
        QString reason;
    };

    struct Admission
    {
        bool admitted = false;
        // Why not, for the log.
        QString refusal;
        // Oldest first.
        QList<Eviction> evicted;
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

    // Whether a peer that connected from source is taken on, and which handshakes end to make
    // room for it: a stranger that holds many connections open loses its own oldest ones, not
    // the places of the peers that come with the token.
    Admission admit(const PeerSource &source);
    // Starts the handshake of connection key, admitted from source: the challenge to send
    // it, or nothing for a connection to an attachable AUT, whose hook speaks first (those
    // count against no limit). Without a verdict in time the handshake ends with
    // handshakeExpired().
    QByteArray begin(quint64 key, bool attach, const PeerSource &source = PeerSource());
    // What key sent during its handshake; once the verdict is not Pending, key is forgotten.
    Verdict handle(quint64 key, const FrameHeader &header, const QByteArray &frame);
    // Key has gone before its handshake ended.
    void end(quint64 key) { m_handshakes.remove(key); }
    int pendingCount() const { return m_handshakes.size(); }

    // A line about a peer that was refused or closed before it proved itself.
    void logRefusal(const QString &line) { m_refusals.log(line); }
    // Text a peer sent (its name, its refusal), as it may stand in a log line or a refusal:
    // in double quotes, control characters and quotes escaped, cut after maxShown characters.
    static QString quoted(const QString &text, int maxShown = 64);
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
        PeerSource source;
        // Admission order: lower is older.
        quint64 order = 0;
    };

    QByteArray challenge(Handshake *handshake);
    Verdict answerHookChallenge(Handshake *handshake, const FrameHeader &header, const QByteArray &frame);
    // An attached hook's error reply: it refused the server.
    Verdict hookRefusal(const QByteArray &frame);
    Verdict handleHello(const Handshake &handshake, const QByteArray &frame);
    Verdict verifyHook(const Handshake &handshake, const QString &name, int applicationId, const QByteArray &proof);
    bool attachKey(QByteArray *key, QString *error);
    bool isOwn(const PeerSource &source) const;
    // The handshakes that count against the limits, from source (all when null).
    int counted(const PeerSource *source) const;
    // The oldest counted handshake of source, or of the source that holds the most.
    quint64 oldest(const PeerSource *source) const;
    Eviction evict(quint64 key, const QString &reason);

    Options m_options;
    // Where the attach key came from, for the message when a hook holds another one.
    QString m_attachKeySource;
    RefusalLog m_refusals;
    quint64 m_nextOrder = 0;
    AllowList m_allowList;
    QHash<quint64, Handshake> m_handshakes;
    QHash<int, QByteArray> m_launchTokens;
};

} // namespace Pravik
