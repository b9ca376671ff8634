/*
 * Accepts TCP peers and carries each one through admission, a handshake and then frame routing.
 * onNewConnection has PeerAuthenticator admit the source, with the loopback user taken from the
 * socket table. adopt() records a Connection under a fresh key and feeds its bytes to onReadyRead.
 * onReadyRead decodes frames and passes them to handshake() until the peer is welcomed as a
 * controller or a hook, and to FrameRouter after that. Output made while one read is routed is
 * held and flushed once per connection. A dropped connection is marked closing, released from
 * router, authenticator and supervisor, and deleted on a later event-loop turn.
 */
#include "server/server.h"

#include "ipc/messagecodec.h"
#include "ipc/peersocket.h"
#include "server/fileservice.h"
#include "server/peeruser.h"
#include "server/serverconfigactions.h"
#include "server/serverinfo.h"
#include "server/serverlog.h"
#include "server/serversettingsfile.h"
#include "shared/hookpreload.h"

#include <QDir>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

namespace Pravik {

namespace {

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
    // Overriding incomingConnection skips QTcpServer's own socket object; the raw descriptor goes
    // straight to the callback.
    void incomingConnection(qintptr descriptor) override { m_accepted(int(descriptor)); }

private:
    std::function<void(int)> m_accepted;
};

PeerAuthenticator::Options authenticatorOptions(const Server::Options &options)
{
    PeerAuthenticator::Options result;
    result.token = options.token;
    result.attachKey = options.attachKey;
    result.maxFrameSize = options.maxFrameSize;
    result.maxUnauthenticated = options.maxUnauthenticated;
    result.maxUnauthenticatedPerSource = options.maxUnauthenticatedPerSource;
    result.refusalLog = options.refusalLog;
    result.helloTimeoutMs = options.helloTimeoutMs;
    return result;
}

// The supervisor shares the server's settings file object and looks for the hook bootstrap under
// the prefix.
AutSupervisor::Options supervisorOptions(const Server::Options &options,
                                         const std::shared_ptr<ServerSettingsFile> &settingsFile)
{
    AutSupervisor::Options result;
    result.settingsFile = settingsFile;
    result.hookLibrary = hookBootstrapPath(options.prefix);
    result.killGraceMs = options.killGraceMs;
    return result;
}

} // namespace

// m_settingsFile is declared before m_authenticator, m_router and m_supervisor, so it is already
// made when supervisorOptions copies it.
Server::Server(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_settingsFile(std::make_shared<ServerSettingsFile>(options.settingsPath))
    , m_authenticator(authenticatorOptions(options))
    , m_router(this, options.verbose)
    , m_supervisor(supervisorOptions(options, m_settingsFile), &m_router, this)
{
    m_filePool.setMaxThreadCount(4);
    // An expired handshake is dropped only if a connection is still open under that key.
    connect(&m_authenticator, &PeerAuthenticator::handshakeExpired, this, [this](quint64 key, const QString &reason) {
        if (Connection *waiting = m_connections.value(key))
            dropConnection(waiting, reason);
    });
}

Server::~Server()
{
    // File threads finish before the supervisor and the connections go.
    m_filePool.waitForDone();
    m_supervisor.shutDown();
    // Open connections still own their sockets, so those are deleted directly; closed ones already
    // handed theirs to deleteLater.
    for (Connection *connection : qAsConst(m_connections)) {
        delete connection->socket;
        delete connection;
    }
    deleteClosedConnections();
}

void Server::deleteClosedConnections()
{
    // The list is taken and left empty before deleting, so the next closed connection arms a new
    // timer.
    qDeleteAll(std::exchange(m_closedConnections, {}));
}

bool Server::listen(QString *error)
{
    // The allow list is read from the current settings at each listen, and its warnings are logged
    // before any check.
    const AllowList allowList(m_settingsFile->current()->allowedHosts());
    for (const QString &warning : allowList.warnings())
        qCWarning(serverLog).noquote() << warning;
    m_authenticator.setAllowList(allowList);
    // A non-loopback address with an empty list is refused before any socket is opened.
    if (!m_options.listenAddress.isLoopback() && allowList.isEmpty()) {
        *error = QStringLiteral("Refusing to listen on %1: only loopback peers would be allowed. Name the "
                                "hosts to accept in AllowedHosts of the group General in %2.")
                     .arg(m_options.listenAddress.toString(), m_options.settingsPath);
        return false;
    }
    // Listener is a child of the server; m_tcpServer stays set even when listen fails.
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
    // A null address and port 0 before listen() has made the listener.
    return m_tcpServer ? m_tcpServer->serverAddress() : QHostAddress();
}

quint16 Server::serverPort() const
{
    return m_tcpServer ? m_tcpServer->serverPort() : 0;
}

QString Server::describe(const Connection *connection) const
{
    // Before the handshake a connection has no router id, so it is named by address and port.
    if (connection->kind == Kind::Unknown)
        return QStringLiteral("peer %1").arg(connection->peer);
    return m_router.describe(connection->id);
}

void Server::onNewConnection(int fd)
{
    auto *socket = new PeerSocket(fd, this);
    PeerSource source;
    source.address = socket->peerAddress();
    // The mapped address replaces the real one for admission and for the loopback check below.
    if (m_peerAddressOverride)
        source.address = m_peerAddressOverride(source.address);
    // Only loopback sources get a user, since address alone does not tell local users apart; -1
    // when the lookup fails.
    if (source.address.isLoopback())
        source.user = loopbackPeerUser(fd);
    const PeerAuthenticator::Admission admission = m_authenticator.admit(source);
    // A refused peer never gets a Connection: its socket is closed and deleted later, and the line
    // goes through the rate-limited log.
    if (!admission.admitted) {
        m_authenticator.logRefusal(admission.refusal);
        socket->close();
        socket->deleteLater();
        emit peerRejected(admission.refusal);
        return;
    }
    // Admitting one peer may end older handshakes to stay within the limits. Each evicted peer
    // gets its frame and is then dropped; a key no longer open is skipped.
    for (const PeerAuthenticator::Eviction &eviction : admission.evicted) {
        if (Connection *waiting = m_connections.value(eviction.key)) {
            deliver(waiting, eviction.frame);
            dropConnection(waiting, eviction.reason);
        }
    }
    // An accepted peer serves no application (-1) and has had nothing read yet.
    adopt(socket, -1, QByteArray(), source);
}

Server::Connection *Server::adopt(PeerSocket *socket, int attachFor, const QByteArray &alreadyRead,
                                  const PeerSource &source)
{
    // Until the peer has proved who it is, it may send only what a handshake needs.
    auto *connection = new Connection(m_authenticator.handshakeFrameLimit());
    // Keys start at 1 and only grow, so a key is never reused, and a timer or eviction holding a
    // stale key finds nothing.
    connection->key = m_nextConnectionKey++;
    connection->socket = socket;
    connection->attachFor = attachFor;
    connection->peer = QStringLiteral("%1:%2").arg(connection->socket->peerAddress().toString()).arg(connection->socket->peerPort());
    m_connections.insert(connection->key, connection);
    // The lambda holds the raw pointer; dropConnection disconnects the socket from this server
    // before the Connection can be deleted.
    connect(connection->socket, &PeerSocket::readyRead, this, [this, connection] { onReadyRead(connection); });
    if (m_options.verbose)
        qCDebug(serverLog).noquote() << "New connection from" << connection->peer;
    // An attached hook speaks first: it challenges the server.
    const QByteArray challenge = m_authenticator.begin(connection->key, attachFor >= 0, source);
    if (!challenge.isEmpty())
        deliver(connection, challenge);
    // Bytes read before adoption go into the decoder ahead of what onReadyRead then reads from the
    // socket.
    if (!alreadyRead.isEmpty())
        connection->decoder.append(alreadyRead);
    // Handles frames already waiting without a new readyRead. Even if this drops the connection,
    // the returned pointer stays valid until the event loop deletes it.
    onReadyRead(connection);
    return connection;
}

void Server::onReadyRead(Connection *connection)
{
    // A closing connection reads nothing more.
    if (connection->closing)
        return;
    QByteArray bytes;
    // open turns false once the peer has closed; the bytes read until then are still decoded.
    const bool open = connection->socket->readAvailable(&bytes);
    connection->decoder.append(bytes);
    QByteArray frame;
    FrameHeader header;
    // Only the outermost call holds and flushes; a nested call, for example through readPending,
    // joins the batch already held.
    const bool outerBatch = !m_holdingOutput;
    m_holdingOutput = true;
    // The loop also ends when a handshake or routed frame dropped this connection.
    while (!connection->closing) {
        const FrameDecoder::Status status = connection->decoder.next(&frame, &header);
        if (status == FrameDecoder::NeedMore)
            break;
        // A frame the decoder rejects ends the connection with the decoder's text as the reason.
        if (status == FrameDecoder::Failed) {
            dropConnection(connection, connection->decoder.errorText());
            break;
        }
        // Once a handshake frame welcomes the peer, kind changes and the rest of the same batch
        // goes to the router.
        if (connection->kind == Kind::Unknown)
            handshake(connection, header, frame);
        else
            m_router.route(connection->id, header, frame);
    }
    if (outerBatch) {
        m_holdingOutput = false;
        flushHeldOutput();
    }
    // What the peer sent before it went still counts ("appAboutToExit" among it).
    if (!open && !connection->closing)
        dropConnection(connection, QString());
}

void Server::dropConnection(Connection *connection, const QString &reason)
{
    // A second drop of the same connection does nothing.
    if (connection->closing)
        return;
    connection->closing = true;
    // A reason makes this a rejection that is logged and signalled; an empty reason is an ordinary
    // disconnect, logged only when verbose.
    if (!reason.isEmpty()) {
        const QString text = QStringLiteral("Closing connection of %1: %2").arg(describe(connection), reason);
        // A stranger can make such lines as fast as it connects.
        if (connection->kind == Kind::Unknown)
            m_authenticator.logRefusal(text);
        else
            qCWarning(serverLog).noquote() << text;
        emit peerRejected(text);
    } else if (m_options.verbose) {
        qCDebug(serverLog).noquote() << describe(connection) << "disconnected";
    }
    // Disconnecting first keeps readyRead from reaching a connection that is about to go.
    connection->socket->disconnect(this);
    connection->socket->close();
    connection->socket->deleteLater();
    m_connections.remove(connection->key);
    // Only welcomed connections have an id above 0 and an entry in m_byId.
    if (connection->id > 0)
        m_byId.remove(connection->id);

    // Callers waiting for this peer's replies learn now that none will come.
    m_router.removeConnection(connection->id);
    // A handshake is ended in the authenticator; a welcomed peer is reported to the supervisor by
    // kind.
    if (connection->kind == Kind::Unknown)
        m_authenticator.end(connection->key);
    else if (connection->kind == Kind::Hook)
        m_supervisor.hookGone(connection->id, connection->applicationId);
    else
        m_supervisor.controllerGone(connection->id);
    // A connection made by attach reports its end with the reason, whatever kind it reached.
    if (connection->attachFor >= 0)
        m_supervisor.attachConnectionGone(connection->attachFor, reason);
    // Callers up the stack may still hold the connection; it goes once they have returned,
    // or with the server if that comes first.
    if (m_closedConnections.isEmpty())
        QTimer::singleShot(0, this, &Server::deleteClosedConnections);
    // One zero-delay timer serves all connections closed before it fires; only the first of them
    // arms it.
    m_closedConnections.append(connection);
}

void Server::deliver(Connection *connection, const QByteArray &frame)
{
    // Frames to a closing or already failing connection are discarded.
    if (connection->closing || connection->dropPending)
        return;
    // Counts what is queued plus this frame: with the 256 MiB default, 200 MiB queued and a 60 MiB
    // frame go over it.
    if (connection->socket->bytesToWrite() + frame.size() > m_options.maxPendingOutput) {
        dropLater(connection, QStringLiteral("it does not read what is sent to it"));
        return;
    }
    // While output is held, the frame is queued with writeSoon and the key is noted once, in the
    // order in which connections first got output.
    if (m_holdingOutput) {
        if (!m_heldOutput.contains(connection->key))
            m_heldOutput.append(connection->key);
        connection->socket->writeSoon(frame);
        return;
    }
    // A failed write drops the connection later, as a disconnect without a reason.
    if (!connection->socket->write(frame))
        dropLater(connection, QString());
}

void Server::dropLater(Connection *connection, const QString &reason)
{
    // Dropping a connection changes the applications and calls that whoever is delivering may
    // still be working on (a hook's end told to an owner that has gone), so it waits until
    // that caller has returned.
    connection->dropPending = true;
    // The key, not the pointer, is captured, so a connection that is gone by then is skipped.
    const quint64 key = connection->key;
    QTimer::singleShot(0, this, [this, key, reason] {
        if (Connection *failed = m_connections.value(key))
            dropConnection(failed, reason);
    });
}

void Server::flushHeldOutput()
{
    // The list is emptied before the loop. Connections closed since their output was held are
    // skipped, and a failed flush counts as a disconnect.
    const QVector<quint64> keys = std::exchange(m_heldOutput, {});
    for (quint64 key : keys) {
        Connection *connection = m_connections.value(key);
        if (connection && !connection->closing && !connection->socket->flush())
            dropConnection(connection, QString());
    }
}

void Server::handshake(Connection *connection, const FrameHeader &header, const QByteArray &frame)
{
    const PeerAuthenticator::Verdict verdict = m_authenticator.handle(connection->key, header, frame);
    // The authenticator's answer frames are delivered before its outcome is acted on.
    for (const QByteArray &answer : verdict.frames)
        deliver(connection, answer);
    switch (verdict.outcome) {
    case PeerAuthenticator::Outcome::Pending: break;
    case PeerAuthenticator::Outcome::Rejected: dropConnection(connection, verdict.reason); break;
    case PeerAuthenticator::Outcome::Controller: welcomeController(connection, verdict.name); break;
    case PeerAuthenticator::Outcome::Hook: welcomeHook(connection, verdict); break;
    }
}

void Server::welcomeController(Connection *connection, const QString &name)
{
    connection->kind = Kind::Controller;
    // A welcome raises the frame limit from the handshake size to the full one.
    connection->decoder.setMaxFrameSize(m_authenticator.frameLimit());
    connection->id = m_router.nextId();
    m_byId.insert(connection->id, connection);
    m_router.addController(connection->id, connection->peer);
    WelcomeData welcome;
    welcome.connectionId = connection->id;
    // A controller's application id is its own connection id.
    welcome.applicationId = connection->id;
    deliver(connection, MessageCodec::encodeWelcome(welcome));
    qCInfo(serverLog).noquote() << "Controller" << connection->id << QStringLiteral("(\"%1\")").arg(name)
                                << "connected from" << connection->peer;
}

void Server::welcomeHook(Connection *connection, const PeerAuthenticator::Verdict &verdict)
{
    connection->kind = Kind::Hook;
    connection->decoder.setMaxFrameSize(m_authenticator.frameLimit());
    connection->id = m_router.nextId();
    m_byId.insert(connection->id, connection);
    // The supervisor picks the application the hook serves from the attach it answers or the
    // application it claims.
    const AutSupervisor::HookBinding binding =
        m_supervisor.bindHook(connection->id, connection->attachFor, verdict.claimedApplication, verdict.name);
    connection->applicationId = binding.applicationId;
    m_router.addHook(connection->id, binding.applicationId, connection->peer);
    WelcomeData welcome;
    welcome.connectionId = connection->id;
    welcome.applicationId = binding.applicationId;
    deliver(connection, MessageCodec::encodeWelcome(welcome));
    qCInfo(serverLog).noquote() << "Application" << binding.applicationId << QStringLiteral("(\"%1\")").arg(verdict.name)
                                << "connected from" << connection->peer;
    // Told only after the welcome frame, with whether the hook came by attach.
    m_supervisor.hookWelcomed(binding, connection->attachFor >= 0);
}

void Server::handleServerMessage(Connection *connection, const FrameHeader &header, const QByteArray &frame)
{
    QString name;
    QVariantList args;
    QString error;
    // A message that does not decode ends the whole connection, not just this request.
    if (!MessageCodec::decodeMessage(frame, &name, &args, &error)) {
        dropConnection(connection, QStringLiteral("malformed message: %1").arg(error));
        return;
    }
    // The request keeps the serial and whether the frame was a Call.
    const PeerRequest request{connection->id, header.serial, header.type == FrameType::Call};
    if (m_options.verbose)
        qCDebug(serverLog).noquote() << describe(connection) << "asks" << name;

    static const QStringList systemRequests{QStringLiteral("run"), QStringLiteral("attach"),
                                            QStringLiteral("killProcesses"), QStringLiteral("config")};
    // With systemRequests off, these four names and every file request get a failure reply.
    if (!m_options.systemRequests && (systemRequests.contains(name) || FileService::handles(name))) {
        m_router.replyFailure(request, QStringLiteral("\"%1\" is disabled in this server").arg(name));
        return;
    }

    if (name == QLatin1String("info")) {
        m_router.answer(request, answerInfo(*m_settingsFile->current(), args));
    } else if (name == QLatin1String("config")) {
        m_router.answer(request, applyServerConfig(m_options.settingsPath, args));
    } else if (name == QLatin1String("run")) {
        m_supervisor.run(request, connection->id, args);
    } else if (name == QLatin1String("attach")) {
        m_supervisor.attach(request, connection->id, args);
    } else if (name == QLatin1String("waitForClient")) {
        m_supervisor.waitForClient(request, connection->id, args);
    } else if (name == QLatin1String("killProcesses")) {
        m_supervisor.killProcesses(request, args);
    } else if (name == QLatin1String("registrationDiagnosis")) {
        m_supervisor.registrationDiagnosis(request, connection->id, args);
    } else if (name == QLatin1String("attachDiagnosis")) {
        m_supervisor.attachDiagnosis(request, connection->id);
    } else if (name == QLatin1String("close")) {
        // close replies true at once.
        m_supervisor.close(connection->id);
        m_router.reply(request, true);
    } else if (FileService::handles(name)) {
        // File jobs run on m_filePool; the QPointer keeps a late callback from answering after the
        // server is gone.
        QPointer<Server> guard(this);
        FileService::handle(name, args, this, &m_filePool, [this, guard, request](const FunctionCallResult<QVariant> &result) {
            if (guard)
                m_router.answer(request, result);
        });
    } else {
        // An unknown name fails only this request; the connection stays open.
        m_router.replyFailure(request, QStringLiteral("Unknown server request \"%1\" from %2").arg(name, describe(connection)));
    }
}

void Server::deliver(int connectionId, const QByteArray &frame)
{
    // The router addresses peers by id; an id not in m_byId, as for a closed connection, is
    // ignored.
    if (Connection *connection = m_byId.value(connectionId))
        deliver(connection, frame);
}

void Server::drop(int connectionId, const QString &reason)
{
    if (Connection *connection = m_byId.value(connectionId))
        dropConnection(connection, reason);
}

void Server::serverMessage(int connectionId, const FrameHeader &header, const QByteArray &frame)
{
    if (Connection *connection = m_byId.value(connectionId))
        handleServerMessage(connection, header, frame);
}

bool Server::answerInPlace(int connectionId, const FrameHeader &header, const QByteArray &frame)
{
    // The supervisor decides whether it answers this frame itself.
    return m_supervisor.answerOutputRequest(connectionId, header, frame);
}

void Server::closeConnection(int connectionId)
{
    drop(connectionId, QString());
}

void Server::readPending(int connectionId)
{
    // Handles data already buffered on the connection now, not at the next readyRead.
    if (Connection *connection = m_byId.value(connectionId))
        onReadyRead(connection);
}

quint64 Server::adoptAttached(int fd, int applicationId, const QByteArray &alreadyRead)
{
    // An attach connection is adopted with its application and the bytes already read; its source
    // is the PeerSource default. closeAttached takes the returned key.
    return adopt(new PeerSocket(fd, this), applicationId, alreadyRead)->key;
}

bool Server::closeAttached(quint64 key, const QString &reason)
{
    Connection *connection = m_connections.value(key);
    // false once the key no longer names an open connection.
    if (!connection)
        return false;
    dropConnection(connection, reason);
    return true;
}

} // namespace Pravik
