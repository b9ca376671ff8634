#pragma once

#include "ipc/framecodec.h"
#include "server/allowlist.h"
#include "server/serverexport.h"
#include "shared/functioncallresult.h"
#include "shared/startcodes.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QVector>
#include <QVariant>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace Pravik {
class PeerSocket;
}

namespace Pravik {

class AutProcess;
struct AutStartRequest;
struct LaunchRefusal;
struct HelloData;

// The relay between controllers (runners, informants, video captures) and AUT hooks. It
// routes frames by their header alone, answers the requests addressed to itself, and
// starts, attaches to and ends AUT processes. One thread; nothing it does for one peer
// waits on another.
class PRAVIK_SERVER_EXPORT Server : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QHostAddress listenAddress = QHostAddress::LocalHost;
        quint16 port = DefaultServerPort;
        QString settingsPath;
        // The installation prefix: the hook library is looked for below it.
        QString prefix;
        bool verbose = false;
        quint32 maxFrameSize = Frame::DefaultMaxSize;
        // A peer that stops reading is dropped once this much waits to be written to it.
        qint64 maxPendingOutput = 256LL * 1024 * 1024;
        int helloTimeoutMs = 10000;
        // Off: requests that start programs, kill them or touch files or settings are refused
        // (for fuzzing the server with arbitrary input).
        bool systemRequests = true;
        int killGraceMs = 3000;
        // What every controller proves it holds; empty: the server makes a random one.
        QByteArray token;
        // What an attaching server and the hook it reaches prove to each other; empty: the
        // user's attach key, looked up at the first attach.
        QByteArray attachKey;
        // Peers that have not proved who they are yet; one more is turned away at once.
        int maxUnauthenticated = 64;
    };

    explicit Server(const Options &options, QObject *parent = nullptr);
    ~Server() override;

    // Listens on the options' address and port (0: any free port). The allow-list comes from
    // the settings file; a non-loopback address without one is refused.
    bool listen(QString *error);
    QHostAddress serverAddress() const;
    quint16 serverPort() const;
    const AllowList &allowList() const { return m_allowList; }
    // The secret controllers must prove they hold; never logged.
    QByteArray token() const { return m_options.token; }

    // For tests: the address each accepted peer is taken to come from.
    void setPeerAddressOverride(std::function<QHostAddress(const QHostAddress &)> mapper)
    {
        m_peerAddressOverride = std::move(mapper);
    }

    int connectionCount() const { return m_connections.size(); }
    int applicationCount() const { return m_applications.size(); }
    QString hookLibraryPath() const;

signals:
    // Emitted once per refused or dropped peer, with the reason that was logged.
    void peerRejected(const QString &reason);

private:
    enum class Kind { Unknown, Controller, Hook };

    struct Connection
    {
        quint64 key = 0;
        int id = 0;
        Kind kind = Kind::Unknown;
        PeerSocket *socket = nullptr;
        FrameDecoder decoder;
        int applicationId = -1;
        // An outgoing connection made by "attach": the application it will serve.
        int attachFor = -1;
        QString peer;
        bool closing = false;
        // A delivery failed; the connection is dropped once the current work is done.
        bool dropPending = false;
        // The challenge this side sent, which the peer's hello must sign.
        QByteArray nonce;
        // An attach connection: the hook has received our proof of the attach key.
        bool provedToHook = false;

        explicit Connection(quint32 maxFrameSize)
            : decoder(maxFrameSize)
        {
        }
    };

    struct Request
    {
        int connectionId = -1;
        quint32 serial = 0;
        bool isCall = false;
    };

    struct Application
    {
        int id = -1;
        int owner = -1;
        Connection *hook = nullptr;
        // A hook has spoken for it before: a later one that presents its token belongs to
        // another process of the application (a child, or the application started anew).
        bool hadHook = false;
        QByteArray token;
        QString name;
        bool aboutToExit = false;
        bool killRequested = false;
        QList<QByteArray> held;
        qint64 heldBytes = 0;
        AutProcess *process = nullptr;
        // Kept from the start: QProcess forgets it once the process has ended.
        qint64 pid = 0;
        QString attachAddress;
        quint64 attachConnectionKey = 0;
        bool hasPendingStart = false;
        Request pendingStart;
        QList<Request> pendingKills;
    };

    struct RelayedCall
    {
        int origin = -1;
        quint32 originSerial = 0;
        int destination = -1;
    };

    void onNewConnection(int fd);
    Connection *adopt(PeerSocket *socket, int attachFor, const QByteArray &alreadyRead = QByteArray());
    void onReadyRead(Connection *connection);
    void onDisconnected(Connection *connection);
    void dropConnection(Connection *connection, const QString &reason);
    void deleteClosedConnections();
    void dropLater(Connection *connection, const QString &reason);
    void deliver(Connection *connection, const QByteArray &frame);
    // Sends what deliver() held while a batch of frames was routed.
    void flushHeldOutput();

    void handleHello(Connection *connection, const QByteArray &frame);
    void sendChallenge(Connection *connection);
    void answerHookChallenge(Connection *connection, const FrameHeader &header, const QByteArray &frame);
    bool provesHook(Connection *connection, const HelloData &hello, Application **claimed);
    bool attachKey(QByteArray *key, QString *error);
    int unauthenticatedCount() const;
    void refuse(Connection *connection, const QString &reason);
    void bindHook(Connection *connection, Application *application);
    void route(Connection *connection, const FrameHeader &header, QByteArray &frame);
    void routeFromController(Connection *connection, const FrameHeader &header, QByteArray &frame);
    void routeFromHook(Connection *connection, const FrameHeader &header, QByteArray &frame);
    void broadcast(Connection *sender, QByteArray &frame);
    void relayCall(Connection *from, Connection *to, const FrameHeader &header, QByteArray &frame);
    void routeReply(Connection *connection, const FrameHeader &header, QByteArray &frame);
    void replyError(Connection *connection, const FrameHeader &header, const QString &text);
    bool answerOutputRequest(Connection *connection, const FrameHeader &header, const QByteArray &frame,
                             Application *application);

    void handleServerMessage(Connection *connection, const FrameHeader &header, const QByteArray &frame);
    void reply(const Request &request, const QVariant &value);
    void replyFailure(const Request &request, const QString &text);
    // The result's value as the reply, or its error text as an error reply.
    void answer(const Request &request, const FunctionCallResult<QVariant> &result);
    void sendToConnection(int connectionId, int from, const QString &name, const QVariantList &args);
    void notifyOwner(Application *application, const QString &name, const QVariantList &args);

    void handleRun(const Request &request, Connection *connection, const QVariantList &args);
    void handleAttach(const Request &request, Connection *connection, const QVariantList &args);
    void handleWaitForClient(const Request &request, Connection *connection, const QVariantList &args);
    void handleKillProcesses(const Request &request, const QVariantList &args);
    void handleClose(Connection *connection);
    // TERM to the process group now, KILL once the grace period has passed.
    void endProcess(Application *application);
    void onProcessFinished(int applicationId, int exitCode, int exitStatus);
    void onProcessError(int applicationId, int error);
    void finishStart(Application *application, const QVariant &result);
    // Answers a start or attach request with the refusal's code and logs its reason.
    void refuseStart(const Request &request, const LaunchRefusal &refusal);
    void detach(Application *application);
    void forgetIfGone(Application *application);
    int applicationIdFor(Connection *connection);
    Application *newApplication(int id, int owner);

    Connection *connectionById(int id) const { return m_byId.value(id); }
    quint32 nextRelaySerial();
    QString describe(const Connection *connection) const;

    Options m_options;
    QTcpServer *m_tcpServer = nullptr;
    AllowList m_allowList;
    std::function<QHostAddress(const QHostAddress &)> m_peerAddressOverride;
    // While the frames of one read are routed, what they produce is held and leaves in one
    // send per connection: a peer wakes once for a batch, not once per frame.
    bool m_holdingOutput = false;
    QVector<quint64> m_heldOutput;
    QHash<quint64, Connection *> m_connections;
    QVector<Connection *> m_closedConnections;
    quint64 m_nextConnectionKey = 1;
    QHash<int, Connection *> m_byId;
    QHash<int, Application *> m_applications;
    QHash<quint32, RelayedCall> m_relayedCalls;
    int m_nextId = 1;
    quint32 m_nextRelaySerial = 1;
    // File requests run here, so that a large copy does not hold up the relay.
    QThreadPool m_filePool;
    QByteArray m_appAboutToExitName;
    QByteArray m_readStdoutName;
    QByteArray m_readStderrName;
};

} // namespace Pravik
