#include "server/server.h"

#include "ipc/asyncipc.h"
#include "ipc/handshakeproof.h"
#include "ipc/messagecodec.h"
#include "server/autprocess.h"
#include "server/autstartrequest.h"
#include "server/fileservice.h"
#include "server/launchplan.h"
#include "ipc/peersocket.h"
#include "server/serverconfigactions.h"
#include "server/serverinfo.h"
#include "server/serversettings.h"
#include "shared/accesstoken.h"
#include "shared/hookpreload.h"
#include "shared/startcodes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <set>

#include <signal.h>
#include <string.h>
#include <unistd.h>

namespace Pravik {

namespace {

// The codes answered in place of an application id.
using namespace StartError;

Q_LOGGING_CATEGORY(serverLog, "pravik.server")

constexpr int ServerAddress = -1;
constexpr qint64 MaxHeldBytes = 16 * 1024 * 1024;
constexpr int MaxHeldFrames = 10000;

// The processes of AUTs that outlive their server, each until its AUT ends: deleting one
// would kill its AUT. Never destroyed, so they are held rather than leaked.
std::set<AutProcess *> &outlivingProcesses()
{
    static auto *processes = new std::set<AutProcess *>;
    return *processes;
}

QString signalName(int signal)
{
    const char *abbreviation = sigabbrev_np(signal);
    return abbreviation ? QStringLiteral("SIG") + QString::fromLatin1(abbreviation) : QStringLiteral("unknown signal");
}

// Hands out the descriptor of each accepted connection instead of a QTcpSocket.
class Listener : public QTcpServer
{
public:
    explicit Listener(std::function<void(int)> accepted, QObject *parent)
        : QTcpServer(parent)
        , m_accepted(std::move(accepted))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override { m_accepted(int(descriptor)); }

private:
    std::function<void(int)> m_accepted;
};

} // namespace

Server::Server(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_appAboutToExitName(MessageCodec::encodedName(QStringLiteral("appAboutToExit")))
    , m_readStdoutName(MessageCodec::encodedName(QStringLiteral("readStdout")))
    , m_readStderrName(MessageCodec::encodedName(QStringLiteral("readStderr")))
{
    m_filePool.setMaxThreadCount(4);
    if (m_options.token.isEmpty())
        m_options.token = AccessToken::generate();
}

Server::~Server()
{
    m_filePool.waitForDone();
    // An AUT a test still controls loses that test with the server; only one the test let go
    // of ("close") outlives it. They all get TERM at once and share one grace period.
    QList<AutProcess *> controlled;
    for (Application *application : qAsConst(m_applications)) {
        AutProcess *process = application->process;
        if (process && application->owner >= 0 && process->state() == QProcess::Running) {
            process->disconnect(this);
            process->signalGroup(SIGTERM);
            controlled << process;
        }
    }
    const QDeadlineTimer grace(m_options.killGraceMs);
    for (AutProcess *process : qAsConst(controlled)) {
        if (!process->waitForFinished(int(grace.remainingTime()))) {
            process->signalGroup(SIGKILL);
            process->waitForFinished(m_options.killGraceMs);
        }
    }
    for (Application *application : qAsConst(m_applications)) {
        AutProcess *process = application->process;
        if (process) {
            process->disconnect(this);
            // The AUTs outlive the server only when their tests let go of them. One that has
            // ended already, its end reported or not, stays a child and goes with the server.
            if (process->state() != QProcess::NotRunning && !process->waitForFinished(0)) {
                process->setParent(nullptr);
                outlivingProcesses().insert(process);
                QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                                 [process] {
                                     outlivingProcesses().erase(process);
                                     process->deleteLater();
                                 });
            }
        }
        delete application;
    }
    for (Connection *connection : qAsConst(m_connections)) {
        delete connection->socket;
        delete connection;
    }
    deleteClosedConnections();
}

void Server::deleteClosedConnections()
{
    qDeleteAll(std::exchange(m_closedConnections, {}));
}

bool Server::listen(QString *error)
{
    ServerSettings settings(m_options.settingsPath);
    m_allowList = AllowList(settings.allowedHosts());
    for (const QString &warning : m_allowList.warnings())
        qCWarning(serverLog).noquote() << warning;
    if (!m_options.listenAddress.isLoopback() && m_allowList.isEmpty()) {
        *error = QStringLiteral("Refusing to listen on %1: only loopback peers would be allowed. Name the "
                                "hosts to accept in AllowedHosts of the group General in %2.")
                     .arg(m_options.listenAddress.toString(), m_options.settingsPath);
        return false;
    }
    m_tcpServer = new Listener([this](int fd) { onNewConnection(fd); }, this);
    if (!m_tcpServer->listen(m_options.listenAddress, m_options.port)) {
        *error = QStringLiteral("Could not listen on %1:%2: %3")
                     .arg(m_options.listenAddress.toString())
                     .arg(m_options.port)
                     .arg(m_tcpServer->errorString());
        return false;
    }
    return true;
}

QHostAddress Server::serverAddress() const
{
    return m_tcpServer ? m_tcpServer->serverAddress() : QHostAddress();
}

quint16 Server::serverPort() const
{
    return m_tcpServer ? m_tcpServer->serverPort() : 0;
}

QString Server::hookLibraryPath() const
{
    return hookBootstrapPath(m_options.prefix);
}

QString Server::describe(const Connection *connection) const
{
    switch (connection->kind) {
    case Kind::Controller: return QStringLiteral("controller %1 (%2)").arg(connection->id).arg(connection->peer);
    case Kind::Hook: return QStringLiteral("application %1 (%2)").arg(connection->applicationId).arg(connection->peer);
    case Kind::Unknown: break;
    }
    return QStringLiteral("peer %1").arg(connection->peer);
}

void Server::onNewConnection(int fd)
{
    auto *socket = new PeerSocket(fd, this);
    QHostAddress peer = socket->peerAddress();
    if (m_peerAddressOverride)
        peer = m_peerAddressOverride(peer);
    QString reason;
    if (!m_allowList.allows(peer, &reason)) {
        const QString text = QStringLiteral("Refused connection from %1: %2").arg(peer.toString(), reason);
        qCWarning(serverLog).noquote() << text;
        socket->close();
        socket->deleteLater();
        emit peerRejected(text);
        return;
    }
    // Each such peer may make the server hold a handshake frame; this bounds their sum.
    if (unauthenticatedCount() >= m_options.maxUnauthenticated) {
        const QString text = QStringLiteral("Refused connection from %1: %2 connections are waiting to authenticate")
                                 .arg(peer.toString())
                                 .arg(m_options.maxUnauthenticated);
        qCWarning(serverLog).noquote() << text;
        socket->close();
        socket->deleteLater();
        emit peerRejected(text);
        return;
    }
    adopt(socket, -1);
}

int Server::unauthenticatedCount() const
{
    int count = 0;
    for (const Connection *connection : m_connections) {
        if (connection->kind == Kind::Unknown && !connection->closing)
            ++count;
    }
    return count;
}

void Server::sendChallenge(Connection *connection)
{
    connection->nonce = HandshakeProof::newNonce();
    ChallengeData challenge;
    challenge.nonce = connection->nonce;
    deliver(connection, MessageCodec::encodeChallenge(challenge));
}

Server::Connection *Server::adopt(PeerSocket *socket, int attachFor, const QByteArray &alreadyRead)
{
    // Until the peer has proved who it is, it may send only what a handshake needs.
    auto *connection = new Connection(qMin(m_options.maxFrameSize, Frame::HandshakeMaxSize));
    connection->key = m_nextConnectionKey++;
    connection->socket = socket;
    connection->attachFor = attachFor;
    connection->peer = QStringLiteral("%1:%2").arg(connection->socket->peerAddress().toString()).arg(connection->socket->peerPort());
    m_connections.insert(connection->key, connection);
    connect(connection->socket, &PeerSocket::readyRead, this, [this, connection] { onReadyRead(connection); });
    const quint64 key = connection->key;
    QTimer::singleShot(m_options.helloTimeoutMs, this, [this, key] {
        Connection *waiting = m_connections.value(key);
        if (waiting && waiting->kind == Kind::Unknown)
            dropConnection(waiting, QStringLiteral("no hello within %1 ms").arg(m_options.helloTimeoutMs));
    });
    if (m_options.verbose)
        qCDebug(serverLog).noquote() << "New connection from" << connection->peer;
    // An attached hook speaks first: it challenges the server.
    if (attachFor < 0)
        sendChallenge(connection);
    if (!alreadyRead.isEmpty())
        connection->decoder.append(alreadyRead);
    onReadyRead(connection);
    return connection;
}

void Server::onReadyRead(Connection *connection)
{
    if (connection->closing)
        return;
    QByteArray bytes;
    const bool open = connection->socket->readAvailable(&bytes);
    connection->decoder.append(bytes);
    QByteArray frame;
    FrameHeader header;
    const bool outerBatch = !m_holdingOutput;
    m_holdingOutput = true;
    while (!connection->closing) {
        const FrameDecoder::Status status = connection->decoder.next(&frame, &header);
        if (status == FrameDecoder::NeedMore)
            break;
        if (status == FrameDecoder::Failed) {
            dropConnection(connection, connection->decoder.errorText());
            break;
        }
        route(connection, header, frame);
    }
    if (outerBatch) {
        m_holdingOutput = false;
        flushHeldOutput();
    }
    // What the peer sent before it went still counts ("appAboutToExit" among it).
    if (!open && !connection->closing)
        onDisconnected(connection);
}

void Server::onDisconnected(Connection *connection)
{
    dropConnection(connection, QString());
}

void Server::dropConnection(Connection *connection, const QString &reason)
{
    if (connection->closing)
        return;
    connection->closing = true;
    if (!reason.isEmpty()) {
        const QString text = QStringLiteral("Closing connection of %1: %2").arg(describe(connection), reason);
        qCWarning(serverLog).noquote() << text;
        emit peerRejected(text);
    } else if (m_options.verbose) {
        qCDebug(serverLog).noquote() << describe(connection) << "disconnected";
    }
    connection->socket->disconnect(this);
    connection->socket->close();
    connection->socket->deleteLater();
    m_connections.remove(connection->key);
    if (connection->id > 0)
        m_byId.remove(connection->id);

    // Callers waiting for this peer's replies learn now that none will come.
    for (auto it = m_relayedCalls.begin(); it != m_relayedCalls.end();) {
        if (it->destination == connection->id) {
            if (Connection *origin = connectionById(it->origin)) {
                FrameHeader header;
                header.type = FrameType::ErrorReply;
                header.from = connection->kind == Kind::Hook ? connection->applicationId : connection->id;
                header.to = origin->id;
                header.serial = it->originSerial;
                deliver(origin, MessageCodec::encodeError(header, QStringLiteral("%1 closed its connection before "
                                                                                 "replying").arg(describe(connection))));
            }
            it = m_relayedCalls.erase(it);
        } else if (it->origin == connection->id) {
            it = m_relayedCalls.erase(it);
        } else {
            ++it;
        }
    }

    if (connection->kind == Kind::Hook) {
        if (Application *application = m_applications.value(connection->applicationId)) {
            if (application->hook == connection) {
                application->hook = nullptr;
                // A process the server started reports its own end; for any other AUT the
                // hook's connection is all there is.
                if (!application->process && !application->aboutToExit)
                    notifyOwner(application, QStringLiteral("appExited"), {application->id});
                forgetIfGone(application);
            }
        }
    } else if (connection->kind == Kind::Controller) {
        // The controller went without letting go ("close"): its runner was killed or lost
        // the server. Nobody controls its AUTs any more, so a process started for it ends;
        // the hook of any other AUT learns of it from a close without a "detach" notice.
        const QList<Application *> applications = m_applications.values();
        for (Application *application : applications) {
            if (application->owner != connection->id)
                continue;
            if (application->process && application->process->state() != QProcess::NotRunning)
                endProcess(application);
            detach(application);
        }
    }
    if (connection->attachFor >= 0) {
        if (Application *application = m_applications.value(connection->attachFor)) {
            if (application->hasPendingStart)
                finishStart(application, AttachConnectFailed);
        }
    }
    // Callers up the stack may still hold the connection; it goes once they have returned,
    // or with the server if that comes first.
    if (m_closedConnections.isEmpty())
        QTimer::singleShot(0, this, &Server::deleteClosedConnections);
    m_closedConnections.append(connection);
}

void Server::deliver(Connection *connection, const QByteArray &frame)
{
    if (connection->closing || connection->dropPending)
        return;
    if (connection->socket->bytesToWrite() + frame.size() > m_options.maxPendingOutput) {
        dropLater(connection, QStringLiteral("it does not read what is sent to it"));
        return;
    }
    if (m_holdingOutput) {
        if (!m_heldOutput.contains(connection->key))
            m_heldOutput.append(connection->key);
        connection->socket->writeSoon(frame);
        return;
    }
    if (!connection->socket->write(frame))
        dropLater(connection, QString());
}

void Server::dropLater(Connection *connection, const QString &reason)
{
    // Dropping a connection changes the applications and calls that whoever is delivering may
    // still be working on (a hook's end told to an owner that has gone), so it waits until
    // that caller has returned.
    connection->dropPending = true;
    const quint64 key = connection->key;
    QTimer::singleShot(0, this, [this, key, reason] {
        if (Connection *failed = m_connections.value(key))
            dropConnection(failed, reason);
    });
}

void Server::flushHeldOutput()
{
    const QVector<quint64> keys = std::exchange(m_heldOutput, {});
    for (quint64 key : keys) {
        Connection *connection = m_connections.value(key);
        if (connection && !connection->closing && !connection->socket->flush())
            dropConnection(connection, QString());
    }
}

void Server::refuse(Connection *connection, const QString &reason)
{
    FrameHeader header;
    header.type = FrameType::ErrorReply;
    deliver(connection, MessageCodec::encodeError(header, reason));
    dropConnection(connection, reason);
}

Server::Application *Server::newApplication(int id, int owner)
{
    auto *application = new Application;
    application->id = id;
    application->owner = owner;
    m_applications.insert(id, application);
    return application;
}

void Server::handleHello(Connection *connection, const QByteArray &frame)
{
    HelloData hello;
    QString error;
    if (!MessageCodec::decodeHello(frame, &hello, &error)) {
        dropConnection(connection, QStringLiteral("malformed hello: %1").arg(error));
        return;
    }
    if (hello.version != Frame::ProtocolVersion) {
        refuse(connection, QStringLiteral("protocol version %1 is not supported; this server speaks version %2")
                               .arg(hello.version)
                               .arg(Frame::ProtocolVersion));
        return;
    }
    WelcomeData welcome;
    if (hello.kind == AsyncIPC::ClientData::Controller) {
        if (connection->attachFor >= 0) {
            dropConnection(connection, QStringLiteral("an attached AUT introduced itself as a controller"));
            return;
        }
        if (!HandshakeProof::verify(m_options.token, connection->nonce, hello.proof)) {
            refuse(connection, QStringLiteral("Authentication failed: controller \"%1\" did not present this server's "
                                              "token")
                                   .arg(hello.name));
            return;
        }
        connection->kind = Kind::Controller;
        connection->decoder.setMaxFrameSize(m_options.maxFrameSize);
        connection->id = m_nextId++;
        m_byId.insert(connection->id, connection);
        welcome.connectionId = connection->id;
        welcome.applicationId = connection->id;
        deliver(connection, MessageCodec::encodeWelcome(welcome));
        qCInfo(serverLog).noquote() << "Controller" << connection->id << QStringLiteral("(\"%1\")").arg(hello.name)
                                    << "connected from" << connection->peer;
        return;
    }
    if (hello.kind != AsyncIPC::ClientData::Hook) {
        refuse(connection, QStringLiteral("unknown client kind %1").arg(hello.kind));
        return;
    }
    Application *claimed = nullptr;
    if (!provesHook(connection, hello, &claimed))
        return;

    connection->kind = Kind::Hook;
    connection->decoder.setMaxFrameSize(m_options.maxFrameSize);
    connection->id = m_nextId++;
    m_byId.insert(connection->id, connection);
    Application *application = nullptr;
    bool announce = false;
    if (connection->attachFor >= 0)
        application = m_applications.value(connection->attachFor);
    else if (claimed && !claimed->hook && !claimed->hadHook)
        application = claimed;
    if (!application) {
        application = newApplication(m_nextId++, -1);
        application->name = hello.name;
        announce = true;
    }
    if (application->name.isEmpty())
        application->name = hello.name;
    // An AUT whose starter has gone is as ownerless as one that came on its own.
    if (application->owner < 0 && !application->hasPendingStart)
        announce = true;
    bindHook(connection, application);
    welcome.connectionId = connection->id;
    welcome.applicationId = application->id;
    deliver(connection, MessageCodec::encodeWelcome(welcome));
    qCInfo(serverLog).noquote() << "Application" << application->id << QStringLiteral("(\"%1\")").arg(hello.name)
                                << "connected from" << connection->peer;
    if (connection->attachFor >= 0 && application->hasPendingStart)
        finishStart(application, application->id);
    if (announce) {
        for (Connection *peer : qAsConst(m_connections)) {
            if (peer->kind == Kind::Controller)
                sendToConnection(peer->id, ServerAddress, QStringLiteral("requestAUTConnection"), {application->id});
        }
    }
}

bool Server::provesHook(Connection *connection, const HelloData &hello, Application **claimed)
{
    if (connection->attachFor >= 0) {
        QByteArray key;
        QString error;
        if (attachKey(&key, &error) && HandshakeProof::verify(key, connection->nonce, hello.proof))
            return true;
        refuse(connection, QStringLiteral("Authentication failed: the attached AUT did not prove that it holds the "
                                          "attach key"));
        return false;
    }
    // The token of the process an id was given to proves the id; a process the server did not
    // start (or a child of one) may come in with the server's own token, as a new AUT.
    Application *application = m_applications.value(hello.applicationId);
    if (application && HandshakeProof::verify(application->token, connection->nonce, hello.proof)) {
        *claimed = application;
        return true;
    }
    if (HandshakeProof::verify(m_options.token, connection->nonce, hello.proof))
        return true;
    refuse(connection, QStringLiteral("Authentication failed: AUT \"%1\" presented neither its launch token nor this "
                                      "server's token")
                           .arg(hello.name));
    return false;
}

void Server::answerHookChallenge(Connection *connection, const FrameHeader &header, const QByteArray &frame)
{
    QString error;
    if (header.type == FrameType::ErrorReply) {
        QString refusal;
        if (!MessageCodec::decodeError(frame, &refusal, &error))
            refusal = error;
        dropConnection(connection, QStringLiteral("the attached AUT refused the server: %1").arg(refusal));
        return;
    }
    ChallengeData challenge;
    if (header.type != FrameType::Challenge || !MessageCodec::decodeChallenge(frame, &challenge, &error)
        || challenge.version != Frame::ProtocolVersion) {
        dropConnection(connection, QStringLiteral("the attached AUT did not open with a challenge"));
        return;
    }
    QByteArray key;
    if (!attachKey(&key, &error)) {
        dropConnection(connection, QStringLiteral("no attach key: %1").arg(error));
        return;
    }
    HelloData proof;
    proof.kind = AsyncIPC::ClientData::AttachingServer;
    proof.name = QStringLiteral("pravikserver");
    proof.proof = HandshakeProof::sign(key, challenge.nonce);
    deliver(connection, MessageCodec::encodeHello(proof));
    connection->provedToHook = true;
    sendChallenge(connection);
}

bool Server::attachKey(QByteArray *key, QString *error)
{
    if (m_options.attachKey.isEmpty() && !AccessToken::attachKey(&m_options.attachKey, error))
        return false;
    *key = m_options.attachKey;
    return true;
}

void Server::bindHook(Connection *connection, Application *application)
{
    application->hook = connection;
    application->hadHook = true;
    connection->applicationId = application->id;
}

void Server::route(Connection *connection, const FrameHeader &header, QByteArray &frame)
{
    if (connection->kind == Kind::Unknown) {
        if (connection->attachFor >= 0 && !connection->provedToHook) {
            answerHookChallenge(connection, header, frame);
            return;
        }
        if (header.type != FrameType::Hello) {
            dropConnection(connection, QStringLiteral("%1 frame before hello").arg(Frame::typeName(header.type)));
            return;
        }
        handleHello(connection, frame);
        return;
    }
    if (header.type == FrameType::Hello || header.type == FrameType::Welcome) {
        dropConnection(connection, QStringLiteral("unexpected %1 frame").arg(Frame::typeName(header.type)));
        return;
    }
    if (header.type == FrameType::Reply || header.type == FrameType::ErrorReply) {
        routeReply(connection, header, frame);
        return;
    }
    if (header.type == FrameType::Broadcast) {
        broadcast(connection, frame);
        return;
    }
    if (connection->kind == Kind::Controller)
        routeFromController(connection, header, frame);
    else
        routeFromHook(connection, header, frame);
}

void Server::routeFromController(Connection *connection, const FrameHeader &header, QByteArray &frame)
{
    if (header.to == ServerAddress) {
        handleServerMessage(connection, header, frame);
        return;
    }
    Application *application = m_applications.value(header.to);
    if (header.type == FrameType::Call && application && answerOutputRequest(connection, header, frame, application))
        return;
    if (!application || !application->hook) {
        const QString text = QStringLiteral("application %1 is not connected").arg(header.to);
        if (header.type == FrameType::Call)
            replyError(connection, header, text);
        else if (m_options.verbose)
            qCDebug(serverLog).noquote() << "Dropped a send from" << describe(connection) << ":" << text;
        return;
    }
    Frame::patchFrom(frame, connection->id);
    if (header.type == FrameType::Call)
        relayCall(connection, application->hook, header, frame);
    else
        deliver(application->hook, frame);
}

void Server::routeFromHook(Connection *connection, const FrameHeader &header, QByteArray &frame)
{
    Application *application = m_applications.value(connection->applicationId);
    if (!application)
        return;
    Frame::patchFrom(frame, application->id);
    if (header.type == FrameType::Send && MessageCodec::hasMessageName(frame, m_appAboutToExitName))
        application->aboutToExit = true;

    Connection *target = nullptr;
    if (header.to == ServerAddress) {
        target = connectionById(application->owner);
        if (!target) {
            // An AUT that came on its own talks before anyone picked it up; its words wait.
            if (header.type == FrameType::Send) {
                if (application->held.size() >= MaxHeldFrames || application->heldBytes + frame.size() > MaxHeldBytes) {
                    qCWarning(serverLog).noquote() << "Dropped a message of application" << application->id
                                                   << "which has no owner yet and too many waiting messages";
                    return;
                }
                application->held << frame;
                application->heldBytes += frame.size();
            } else {
                replyError(connection, header, QStringLiteral("application %1 has no owner yet").arg(application->id));
            }
            return;
        }
    } else {
        target = connectionById(header.to);
        if (target && target->kind != Kind::Controller)
            target = nullptr;
    }
    if (!target) {
        if (header.type == FrameType::Call)
            replyError(connection, header, QStringLiteral("no controller %1").arg(header.to));
        return;
    }
    if (header.type == FrameType::Call)
        relayCall(connection, target, header, frame);
    else
        deliver(target, frame);
}

void Server::broadcast(Connection *sender, QByteArray &frame)
{
    Frame::patchFrom(frame, sender->kind == Kind::Hook ? sender->applicationId : sender->id);
    const QList<Connection *> connections = m_connections.values();
    for (Connection *connection : connections) {
        if (connection != sender && connection->kind != Kind::Unknown)
            deliver(connection, frame);
    }
}

quint32 Server::nextRelaySerial()
{
    quint32 serial = m_nextRelaySerial++;
    if (serial == 0)
        serial = m_nextRelaySerial++;
    return serial;
}

void Server::relayCall(Connection *from, Connection *to, const FrameHeader &header, QByteArray &frame)
{
    // Serials are the caller's own; the relay gives each call one of its own, so that two
    // callers of one peer cannot mix up their replies.
    const quint32 serial = nextRelaySerial();
    m_relayedCalls.insert(serial, RelayedCall{from->id, header.serial, to->id});
    Frame::patchSerial(frame, serial);
    deliver(to, frame);
}

void Server::routeReply(Connection *connection, const FrameHeader &header, QByteArray &frame)
{
    const auto it = m_relayedCalls.find(header.serial);
    if (it == m_relayedCalls.end() || it->destination != connection->id) {
        if (m_options.verbose)
            qCDebug(serverLog).noquote() << "Dropped a reply from" << describe(connection) << "that answers no call";
        return;
    }
    const RelayedCall call = *it;
    m_relayedCalls.erase(it);
    Connection *origin = connectionById(call.origin);
    if (!origin)
        return;
    Frame::patchSerial(frame, call.originSerial);
    Frame::patchFrom(frame, connection->kind == Kind::Hook ? connection->applicationId : connection->id);
    deliver(origin, frame);
}

void Server::replyError(Connection *connection, const FrameHeader &header, const QString &text)
{
    FrameHeader answer;
    answer.type = FrameType::ErrorReply;
    answer.from = header.to;
    answer.to = header.from;
    answer.serial = header.serial;
    deliver(connection, MessageCodec::encodeError(answer, text));
}

bool Server::answerOutputRequest(Connection *connection, const FrameHeader &header, const QByteArray &frame,
                                 Application *application)
{
    if (!application->process)
        return false;
    BoundedBuffer *buffer = nullptr;
    if (MessageCodec::hasMessageName(frame, m_readStdoutName))
        buffer = &application->process->standardOutput();
    else if (MessageCodec::hasMessageName(frame, m_readStderrName))
        buffer = &application->process->standardError();
    if (!buffer)
        return false;
    FrameHeader answer;
    answer.type = FrameType::Reply;
    answer.from = application->id;
    answer.to = connection->id;
    answer.serial = header.serial;
    deliver(connection, MessageCodec::encodeReply(answer, {QString::fromLocal8Bit(buffer->take())}));
    return true;
}

void Server::sendToConnection(int connectionId, int from, const QString &name, const QVariantList &args)
{
    Connection *connection = connectionById(connectionId);
    if (!connection)
        return;
    FrameHeader header;
    header.type = FrameType::Send;
    header.from = from;
    header.to = connectionId;
    deliver(connection, MessageCodec::encodeMessage(header, name, args));
}

void Server::notifyOwner(Application *application, const QString &name, const QVariantList &args)
{
    if (application->owner >= 0)
        sendToConnection(application->owner, application->id, name, args);
}

void Server::reply(const Request &request, const QVariant &value)
{
    if (!request.isCall)
        return;
    Connection *connection = connectionById(request.connectionId);
    if (!connection)
        return;
    FrameHeader header;
    header.type = FrameType::Reply;
    header.from = ServerAddress;
    header.to = request.connectionId;
    header.serial = request.serial;
    const QByteArray frame = MessageCodec::encodeReply(header, {value});
    if (Frame::exceedsDefaultMaxSize(frame)) {
        // Sent, it would close the caller's connection; as an error, the caller's script can catch it.
        replyFailure(request, Frame::oversizedAnswerText(frame.size()));
        return;
    }
    deliver(connection, frame);
}

void Server::answer(const Request &request, const FunctionCallResult<QVariant> &result)
{
    if (result.failed())
        replyFailure(request, result.errorText());
    else
        reply(request, result.value());
}

void Server::replyFailure(const Request &request, const QString &text)
{
    qCWarning(serverLog).noquote() << text;
    if (!request.isCall)
        return;
    Connection *connection = connectionById(request.connectionId);
    if (!connection)
        return;
    FrameHeader header;
    header.type = FrameType::ErrorReply;
    header.from = ServerAddress;
    header.to = request.connectionId;
    header.serial = request.serial;
    deliver(connection, MessageCodec::encodeError(header, text));
}

void Server::handleServerMessage(Connection *connection, const FrameHeader &header, const QByteArray &frame)
{
    QString name;
    QVariantList args;
    QString error;
    if (!MessageCodec::decodeMessage(frame, &name, &args, &error)) {
        dropConnection(connection, QStringLiteral("malformed message: %1").arg(error));
        return;
    }
    const Request request{connection->id, header.serial, header.type == FrameType::Call};
    if (m_options.verbose)
        qCDebug(serverLog).noquote() << describe(connection) << "asks" << name;

    static const QStringList systemRequests{QStringLiteral("run"), QStringLiteral("attach"),
                                            QStringLiteral("killProcesses"), QStringLiteral("config")};
    if (!m_options.systemRequests && (systemRequests.contains(name) || FileService::handles(name))) {
        replyFailure(request, QStringLiteral("\"%1\" is disabled in this server").arg(name));
        return;
    }

    if (name == QLatin1String("info")) {
        const ServerSettings settings(m_options.settingsPath);
        answer(request, answerInfo(settings, args));
    } else if (name == QLatin1String("config")) {
        answer(request, applyServerConfig(m_options.settingsPath, args));
    } else if (name == QLatin1String("run")) {
        handleRun(request, connection, args);
    } else if (name == QLatin1String("attach")) {
        handleAttach(request, connection, args);
    } else if (name == QLatin1String("waitForClient")) {
        handleWaitForClient(request, connection, args);
    } else if (name == QLatin1String("killProcesses")) {
        handleKillProcesses(request, args);
    } else if (name == QLatin1String("close")) {
        handleClose(connection);
        reply(request, true);
    } else if (FileService::handles(name)) {
        QPointer<Server> guard(this);
        FileService::handle(name, args, this, &m_filePool, [this, guard, request](const FunctionCallResult<QVariant> &result) {
            if (guard)
                answer(request, result);
        });
    } else {
        replyFailure(request, QStringLiteral("Unknown server request \"%1\" from %2").arg(name, describe(connection)));
    }
}

int Server::applicationIdFor(Connection *connection)
{
    // A controller's own number is the id of the first AUT it starts or attaches to; a
    // further one gets a fresh id.
    if (!m_applications.contains(connection->id))
        return connection->id;
    return m_nextId++;
}

void Server::handleRun(const Request &request, Connection *connection, const QVariantList &args)
{
    AutStartRequest start;
    QString error;
    if (!AutStartRequest::parse(args, &start, &error)) {
        refuseStart(request, LaunchRefusal{StartFailure, QStringLiteral("Cannot start an AUT: ") + error});
        return;
    }
    LaunchSite site;
    site.settingsPath = m_options.settingsPath;
    site.hookLibrary = hookLibraryPath();
    QHostAddress serverHost = serverAddress();
    if (serverHost == QHostAddress::Any || serverHost == QHostAddress::AnyIPv4)
        serverHost = QHostAddress::LocalHost;
    else if (serverHost == QHostAddress::AnyIPv6)
        serverHost = QHostAddress::LocalHostIPv6;
    site.serverHost = serverHost.toString();
    site.serverPort = serverPort();
    site.environment = QProcessEnvironment::systemEnvironment();
    site.currentDirectory = QDir::currentPath();
    const int applicationId = applicationIdFor(connection);
    const QByteArray token = AccessToken::generate();
    LaunchPlan plan;
    LaunchRefusal refusal;
    if (!planLaunch(start, site, applicationId, token, &plan, &refusal)) {
        refuseStart(request, refusal);
        return;
    }
    if (!plan.hooked)
        qCWarning(serverLog).noquote() << "Hook library" << site.hookLibrary << "not found: starting" << plan.name
                                       << "without it, so it cannot register and no test can talk to it";

    Application *application = newApplication(applicationId, connection->id);
    application->name = plan.name;
    application->token = token;

    auto *process = new AutProcess(this);
    application->process = process;
    application->hasPendingStart = true;
    application->pendingStart = request;
    process->setProgram(plan.program);
    process->setArguments(plan.arguments);
    process->setWorkingDirectory(plan.workingDirectory);
    process->setProcessEnvironment(plan.environment);
    process->setStandardInputFile(QProcess::nullDevice());
    connect(process, &QProcess::started, this, [this, applicationId] {
        if (Application *started = m_applications.value(applicationId)) {
            started->pid = started->process->processId();
            qCInfo(serverLog).noquote() << "Started application" << applicationId << "pid" << started->process->processId()
                                        << ":" << started->process->program() << started->process->arguments().join(QLatin1Char(' '));
            finishStart(started, applicationId);
        }
    });
    connect(process, &QProcess::errorOccurred, this, [this, applicationId](QProcess::ProcessError processError) {
        onProcessError(applicationId, int(processError));
    });
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this, applicationId](int exitCode, QProcess::ExitStatus status) {
                onProcessFinished(applicationId, exitCode, int(status));
            });
    process->start();
}

void Server::refuseStart(const Request &request, const LaunchRefusal &refusal)
{
    qCWarning(serverLog).noquote() << refusal.reason;
    reply(request, int(refusal.code));
}

void Server::finishStart(Application *application, const QVariant &result)
{
    if (!application->hasPendingStart)
        return;
    application->hasPendingStart = false;
    const Request request = application->pendingStart;
    reply(request, result);
    if (result.toInt() < 0) {
        application->owner = -1;
        if (Connection *hook = application->hook) {
            application->hook = nullptr;
            dropConnection(hook, QString());
        }
        forgetIfGone(application);
    }
}

void Server::onProcessError(int applicationId, int error)
{
    Application *application = m_applications.value(applicationId);
    if (!application || !application->process)
        return;
    if (error == QProcess::FailedToStart) {
        qCWarning(serverLog).noquote() << "Could not start" << application->process->program() << ":"
                                       << application->process->errorString();
        application->process->deleteLater();
        application->process = nullptr;
        finishStart(application, StartFailure);
    }
}

void Server::onProcessFinished(int applicationId, int exitCode, int exitStatus)
{
    Application *application = m_applications.value(applicationId);
    if (!application || !application->process)
        return;
    // Whatever the hook said before the process ended comes first: its "appAboutToExit"
    // may sit unread on the socket when the exit is noticed.
    if (application->hook)
        onReadyRead(application->hook);
    application = m_applications.value(applicationId);
    if (!application || !application->process)
        return;
    AutProcess *process = application->process;
    const qint64 pid = application->pid;
    // An AUT that ends before its hook ever spoke is a start that failed: what it wrote on
    // standard error last usually says why (a missing QML module, no OpenGL, a bad option).
    const bool endedBeforeRegistering = !application->hadHook && !application->killRequested;
    const auto withLastErrorLines = [&](QString text) {
        if (!endedBeforeRegistering)
            return text;
        text += QStringLiteral(" before it connected to Pravik");
        const QByteArray lines = process->standardError().lastLines(5);
        if (!lines.isEmpty())
            text += QStringLiteral("; the last it wrote on standard error:\n") + QString::fromLocal8Bit(lines);
        return text;
    };
    if (exitStatus == QProcess::CrashExit && !application->killRequested) {
        // A crashed process's exit code is the signal that ended it.
        const QString text = withLastErrorLines(QStringLiteral("The AUT '%1' (pid %2) was terminated by signal %3 (%4)")
                                                    .arg(application->name)
                                                    .arg(pid)
                                                    .arg(exitCode)
                                                    .arg(signalName(exitCode)));
        qCWarning(serverLog).noquote() << text;
        notifyOwner(application, QStringLiteral("appCrashed"), {applicationId, text});
    } else {
        qCInfo(serverLog).noquote() << "Application" << applicationId << "exited with code" << exitCode;
        if (endedBeforeRegistering) {
            const QString text = withLastErrorLines(
                QStringLiteral("The AUT '%1' (pid %2) exited with code %3").arg(application->name).arg(pid).arg(exitCode));
            notifyOwner(application, QStringLiteral("appStartFailed"), {applicationId, text});
        }
        if (!application->aboutToExit)
            notifyOwner(application, QStringLiteral("appExited"), {applicationId});
    }
    // The group may still hold children the AUT left behind when we were asked to end it.
    if (application->killRequested && pid > 1)
        ::kill(-pid_t(pid), SIGKILL);
    for (const Request &request : qAsConst(application->pendingKills))
        reply(request, true);
    application->pendingKills.clear();
    // Output not yet read stays available until the application record goes.
    application->process = nullptr;
    process->deleteLater();
    forgetIfGone(application);
}

void Server::handleAttach(const Request &request, Connection *connection, const QVariantList &args)
{
    AutStartRequest start;
    QString error;
    if (!AutStartRequest::parse(args, &start, &error)) {
        refuseStart(request, LaunchRefusal{AttachNotRegistered, QStringLiteral("Cannot attach: ") + error});
        return;
    }
    AttachTarget target;
    LaunchRefusal refusal;
    if (!planAttach(start, m_options.settingsPath, &target, &refusal)) {
        refuseStart(request, refusal);
        return;
    }
    const QString name = target.name;
    const QString address = target.address();
    for (Application *other : qAsConst(m_applications)) {
        if (other->attachAddress == address && (other->hook || other->hasPendingStart)) {
            refuseStart(request, LaunchRefusal{AttachAlreadyAttached,
                                               QStringLiteral("Cannot attach to %1: application %2 is attached to it "
                                                              "already")
                                                   .arg(name)
                                                   .arg(other->id)});
            return;
        }
    }

    const int applicationId = applicationIdFor(connection);
    Application *application = newApplication(applicationId, connection->id);
    application->name = name;
    application->attachAddress = address;
    application->hasPendingStart = true;
    application->pendingStart = request;

    auto *socket = new QTcpSocket(this);
    QPointer<QTcpSocket> guard(socket);
    connect(socket, &QTcpSocket::connected, this, [this, socket, applicationId] {
        socket->disconnect(this);
        // The relay reads and writes the descriptor itself from here on.
        const int fd = ::dup(int(socket->socketDescriptor()));
        const QByteArray alreadyRead = socket->readAll();
        socket->abort();
        socket->deleteLater();
        Application *pending = m_applications.value(applicationId);
        if (fd < 0 || !pending) {
            if (fd >= 0)
                ::close(fd);
            if (pending)
                finishStart(pending, AttachConnectFailed);
            return;
        }
        pending->attachConnectionKey = adopt(new PeerSocket(fd, this), applicationId, alreadyRead)->key;
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket, applicationId, name](QAbstractSocket::SocketError socketError) {
        socket->disconnect(this);
        socket->deleteLater();
        Application *failed = m_applications.value(applicationId);
        if (!failed)
            return;
        int code = AttachConnectFailed;
        if (socketError == QAbstractSocket::HostNotFoundError)
            code = AttachHostNotFound;
        else if (socketError == QAbstractSocket::ConnectionRefusedError)
            code = AttachRefused;
        qCWarning(serverLog).noquote() << "Cannot attach to" << name << ":" << socket->errorString();
        finishStart(failed, code);
    });
    // Neither the connection nor the hook's hello may take longer than a response timeout.
    const ServerSettings settings(m_options.settingsPath);
    const int timeout = settings.string(start.settingsGroup, ServerKeys::ResponseTimeout, QStringLiteral("10")).toInt() * 1000;
    QTimer::singleShot(qMax(1000, timeout), this, [this, guard, applicationId, name] {
        Application *pending = m_applications.value(applicationId);
        if (!pending || !pending->hasPendingStart)
            return;
        qCWarning(serverLog).noquote() << "Cannot attach to" << name << ": no answer from the AUT in time";
        if (Connection *adopted = m_connections.value(pending->attachConnectionKey)) {
            dropConnection(adopted, QStringLiteral("the attached AUT did not introduce itself in time"));
        } else if (guard) {
            guard->disconnect(this);
            guard->abort();
            guard->deleteLater();
        }
        if ((pending = m_applications.value(applicationId)))
            finishStart(pending, AttachConnectFailed);
    });
    socket->connectToHost(target.host, target.port);
}

void Server::handleWaitForClient(const Request &request, Connection *connection, const QVariantList &args)
{
    bool ok = false;
    const int applicationId = args.value(0).toInt(&ok);
    Application *application = ok ? m_applications.value(applicationId) : nullptr;
    if (!application || application->owner >= 0) {
        qCWarning(serverLog).noquote() << describe(connection) << "waits for application" << args.value(0).toString()
                                       << "which is unknown or has an owner already";
        reply(request, InvalidApplicationId);
        return;
    }
    application->owner = connection->id;
    reply(request, applicationId);
    const QList<QByteArray> held = application->held;
    application->held.clear();
    application->heldBytes = 0;
    for (const QByteArray &frame : held) {
        QByteArray copy = frame;
        Frame::patchTo(copy, connection->id);
        deliver(connection, copy);
    }
}

void Server::handleKillProcesses(const Request &request, const QVariantList &args)
{
    const int applicationId = args.value(0).toInt();
    Application *application = m_applications.value(applicationId);
    if (!application || !application->process || application->process->state() == QProcess::NotRunning) {
        reply(request, false);
        return;
    }
    application->pendingKills << request;
    endProcess(application);
}

void Server::endProcess(Application *application)
{
    const int applicationId = application->id;
    application->killRequested = true;
    application->process->signalGroup(SIGTERM);
    QTimer::singleShot(m_options.killGraceMs, this, [this, applicationId] {
        Application *stubborn = m_applications.value(applicationId);
        if (stubborn && stubborn->process)
            stubborn->process->signalGroup(SIGKILL);
    });
}

void Server::handleClose(Connection *connection)
{
    const QList<Application *> applications = m_applications.values();
    for (Application *application : applications) {
        if (application->owner != connection->id)
            continue;
        // Let go on purpose: the hook is told before its connection closes, so that it lets
        // the application run on instead of ending it as one whose test is gone.
        if (Connection *hook = application->hook) {
            FrameHeader header;
            header.type = FrameType::Send;
            header.from = ServerAddress;
            header.to = application->id;
            deliver(hook, MessageCodec::encodeMessage(header, QStringLiteral("detach"), {application->id}));
        }
        detach(application);
    }
}

void Server::detach(Application *application)
{
    const int id = application->id;
    application->owner = -1;
    if (application->hasPendingStart) {
        // A failed start may forget the application altogether.
        finishStart(application, InvalidApplicationId);
        application = m_applications.value(id);
        if (!application)
            return;
    }
    if (application->hook) {
        Connection *hook = application->hook;
        application->hook = nullptr;
        dropConnection(hook, QString());
    }
    forgetIfGone(application);
}

void Server::forgetIfGone(Application *application)
{
    if (application->process || application->hook || application->hasPendingStart || application->owner >= 0)
        return;
    // An AUT that connected on its own stays known while nobody has picked it up yet.
    m_applications.remove(application->id);
    delete application;
}

} // namespace Pravik
