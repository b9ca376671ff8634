#pragma once

#include "ipc/framecodec.h"
#include "server/autsupervisor.h"
#include "server/framerouter.h"
#include "server/peerauthenticator.h"
#include "server/serverexport.h"
#include "shared/startcodes.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVector>

#include <functional>
#include <memory>

class QTcpServer;

namespace Pravik {

class PeerSocket;

// The relay between controllers (runners, informants, video captures) and AUT hooks. It
// owns the connections and wires three parts to them: the authenticator lets a peer in,
// the router carries its frames, the supervisor starts, attaches to and ends the AUTs; the
// requests addressed to the server itself are answered here. One thread; nothing it does
// for one peer waits on another.
class PRAVIK_SERVER_EXPORT Server : public QObject, private FrameRouter::Peers, private AutSupervisor::Host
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
        // Peers that have not proved who they are yet, in all and from one source (an address,
        // and on this machine a user; the server's own user is not limited per source). A
        // newcomer ends the oldest handshake of whoever holds the most (PeerAuthenticator).
        int maxUnauthenticated = 64;
        int maxUnauthenticatedPerSource = 16;
        // What is logged about peers that did not get in, and how much of it.
        RefusalLog::Options refusalLog;
    };

    explicit Server(const Options &options, QObject *parent = nullptr);
    ~Server() override;

    // Listens on the options' address and port (0: any free port). The allow-list comes from
    // the settings file; a non-loopback address without one is refused.
    bool listen(QString *error);
    QHostAddress serverAddress() const override;
    quint16 serverPort() const override;
    // The secret controllers must prove they hold; never logged.
    QByteArray token() const { return m_authenticator.token(); }

    // For tests: the address each accepted peer is taken to come from.
    void setPeerAddressOverride(std::function<QHostAddress(const QHostAddress &)> mapper)
    {
        m_peerAddressOverride = std::move(mapper);
    }

    int connectionCount() const { return m_connections.size(); }
    int applicationCount() const { return m_supervisor.applicationCount(); }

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

        explicit Connection(quint32 maxFrameSize)
            : decoder(maxFrameSize)
        {
        }
    };

    void onNewConnection(int fd);
    Connection *adopt(PeerSocket *socket, int attachFor, const QByteArray &alreadyRead = QByteArray(),
                      const PeerSource &source = PeerSource());
    void onReadyRead(Connection *connection);
    void dropConnection(Connection *connection, const QString &reason);
    void deleteClosedConnections();
    void dropLater(Connection *connection, const QString &reason);
    void deliver(Connection *connection, const QByteArray &frame);
    // Sends what deliver() held while a batch of frames was routed.
    void flushHeldOutput();

    void handshake(Connection *connection, const FrameHeader &header, const QByteArray &frame);
    void welcomeController(Connection *connection, const QString &name);
    void welcomeHook(Connection *connection, const PeerAuthenticator::Verdict &verdict);
    void handleServerMessage(Connection *connection, const FrameHeader &header, const QByteArray &frame);
    QString describe(const Connection *connection) const;

    // FrameRouter::Peers
    void deliver(int connectionId, const QByteArray &frame) override;
    void drop(int connectionId, const QString &reason) override;
    void serverMessage(int connectionId, const FrameHeader &header, const QByteArray &frame) override;
    bool answerInPlace(int connectionId, const FrameHeader &header, const QByteArray &frame) override;

    // AutSupervisor::Host
    QByteArray issueLaunchToken(int applicationId) override { return m_authenticator.issueLaunchToken(applicationId); }
    void revokeLaunchToken(int applicationId) override { m_authenticator.revokeLaunchToken(applicationId); }
    void closeConnection(int connectionId) override;
    void readPending(int connectionId) override;
    quint64 adoptAttached(int fd, int applicationId, const QByteArray &alreadyRead) override;
    bool closeAttached(quint64 key, const QString &reason) override;

    Options m_options;
    // Read again only when it changed: one start asks for settings several times.
    std::shared_ptr<ServerSettingsFile> m_settingsFile;
    QTcpServer *m_tcpServer = nullptr;
    std::function<QHostAddress(const QHostAddress &)> m_peerAddressOverride;
    // While the frames of one read are routed, what they produce is held and leaves in one
    // send per connection: a peer wakes once for a batch, not once per frame.
    bool m_holdingOutput = false;
    QVector<quint64> m_heldOutput;
    QHash<quint64, Connection *> m_connections;
    QVector<Connection *> m_closedConnections;
    quint64 m_nextConnectionKey = 1;
    QHash<int, Connection *> m_byId;
    PeerAuthenticator m_authenticator;
    FrameRouter m_router;
    AutSupervisor m_supervisor;
    // File requests run here, so that a large copy does not hold up the relay.
    QThreadPool m_filePool;
};

} // namespace Pravik
