/*
 * Runs one client connection to the server. It starts either by connecting to a host (connectTo)
 * or from a socket that is already accepted (adoptConnected). The socket descriptor then moves to
 * a PeerSocket and a handshake follows: an optional proof from the peer, a challenge answered with
 * a Hello, then a Welcome. Once the connection is open, readFrames decodes frames. Replies
 * complete blocking calls (m_pending) or async calls (m_asyncPending); other frames wait in
 * m_incoming until dispatchQueued hands them to the response handler in arrival order, and
 * beginHold/endHold can defer them. Handlers and listeners may delete the connection, so a
 * QPointer guard is checked after each such callback.
 */
#include "ipc/asyncipc.h"

#include "ipc/handshakeproof.h"
#include "ipc/ipcresponsehandleriface.h"
#include "ipc/messagecodec.h"
#include "ipc/peersocket.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <unistd.h>

namespace Pravik {

// Answers one incoming call; deletes itself once answered. Outlives its connection
// harmlessly: a late answer to a closed connection goes nowhere.
class IncomingCallListener : public ResponseListener<ArgumentList>
{
public:
    // to and serial are the caller's application id and call serial; the reply header carries them
    // back so the caller can match the reply to its pending call.
    IncomingCallListener(AsyncIPC *ipc, qint32 to, quint32 serial)
        : m_ipc(ipc)
        , m_to(to)
        , m_serial(serial)
    {
    }

    void response(FunctionCallResult<ArgumentList> result) override
    {
        // m_ipc is a QPointer, so the reply is dropped when the connection was deleted before the
        // handler answered; sendReply also drops it when the connection is no longer open.
        if (m_ipc)
            m_ipc->sendReply(m_to, m_serial, result);
        // The listener frees itself after its one answer, so it must not be used once response()
        // has run.
        delete this;
    }

private:
    QPointer<AsyncIPC> m_ipc;
    qint32 m_to;
    quint32 m_serial;
};

AsyncIPC::AsyncIPC(const ClientData &clientData, IPCResponseHandlerIface *handler, QObject *parent)
    : QObject(parent)
    , m_clientData(clientData)
    , m_handler(handler)
{
    // Goes through setResponseTimeout, so a configured timeout below 1 second becomes 1; for
    // example, 0 or -5 gives 1.
    setResponseTimeout(clientData.responseTimeout);
}

AsyncIPC::~AsyncIPC()
{
    // Nobody waits for these any more; their listeners still deserve an answer.
    auto asyncPending = std::move(m_asyncPending);
    // The map is moved out first, so a listener that reacts to the error cannot change the map
    // being iterated.
    for (auto &entry : asyncPending) {
        if (entry.second.listener)
            entry.second.listener->error(QStringLiteral("Connection deleted before the reply came"));
    }
    if (m_connectListener) {
        // The pointer is cleared before the listener is told, so no re-entry through failConnect
        // or handleWelcome can answer it a second time.
        ResponseListener<AsyncIPC *> *listener = m_connectListener;
        m_connectListener = nullptr;
        listener->error(QStringLiteral("Connection deleted while connecting"));
    }
    if (m_connector) {
        // Disconnecting first keeps signals emitted during abort() from reaching slots of this
        // object while it is being destroyed.
        m_connector->disconnect(this);
        m_connector->abort();
    }
    if (m_peer) {
        // A handler may delete its connection while the socket notifier is still emitting:
        // the socket closes now and goes away once the emission is over.
        m_peer->disconnect(this);
        m_peer->close();
        // Without a parent, the QObject destructor does not delete the socket together with its
        // children; deleteLater removes it once control is back in the event loop.
        m_peer->setParent(nullptr);
        m_peer->deleteLater();
    }
}

void AsyncIPC::connectTo(const QString &host, quint16 port, const ClientData &clientData,
                         ResponseListener<AsyncIPC *> *listener)
{
    // The connection has no parent. On success the listener receives it; on failure failConnect
    // schedules its deletion.
    auto *ipc = new AsyncIPC(clientData, nullptr, nullptr);
    ipc->m_connectListener = listener;
    ipc->startConnecting(host, port);
    QPointer<AsyncIPC> guard(ipc);
    // Seconds turn into milliseconds (the default of 10 gives 10000). The timer has ipc as its
    // context object and checks the guard, so it never touches a deleted connection, and it does
    // nothing once the handshake has finished.
    const int timeout = ipc->m_responseTimeout * 1000;
    QTimer::singleShot(timeout, ipc, [guard] {
        if (guard && guard->isHandshaking())
            guard->failConnect(QStringLiteral("Timed out connecting to pravikserver at %1:%2")
                                   .arg(guard->m_host)
                                   .arg(guard->m_port));
    });
}

void AsyncIPC::adoptConnected(QTcpSocket *socket, const ClientData &clientData,
                              ResponseListener<AsyncIPC *> *listener)
{
    auto *ipc = new AsyncIPC(clientData, nullptr, nullptr);
    ipc->m_connectListener = listener;
    ipc->m_host = socket->peerAddress().toString();
    ipc->m_port = socket->peerPort();
    // The accepted socket is already connected, so it starts in Connecting as the connector, and
    // onConnected is called directly instead of waiting for a connected() signal.
    ipc->m_state = State::Connecting;
    socket->setParent(ipc);
    ipc->m_connector = socket;
    QPointer<AsyncIPC> guard(ipc);
    // The timer starts before onConnected, so it also covers a handshake step that onConnected
    // starts.
    QTimer::singleShot(ipc->m_responseTimeout * 1000, ipc, [guard] {
        if (guard && guard->isHandshaking())
            guard->failConnect(QStringLiteral("Timed out waiting for the welcome of pravikserver at %1:%2")
                                   .arg(guard->m_host)
                                   .arg(guard->m_port));
    });
    ipc->onConnected();
}

void AsyncIPC::startConnecting(const QString &host, quint16 port)
{
    // m_host and m_port are used only in error texts.
    m_host = host;
    m_port = port;
    m_state = State::Connecting;
    m_connector = new QTcpSocket(this);
    // connected() leads to onConnected, which begins the handshake; errorOccurred leads to
    // onSocketError, which fails the connect.
    connect(m_connector, &QTcpSocket::connected, this, &AsyncIPC::onConnected);
    connect(m_connector, &QTcpSocket::errorOccurred, this, &AsyncIPC::onSocketError);
    m_connector->connectToHost(host, port);
}

void AsyncIPC::waitForHandshakeStep(int timeoutMs)
{
    // In Connecting it blocks for the TCP connect, and in Handshaking for the next readable data,
    // which readFrames decodes. In any other state it does nothing, so a caller can loop on it
    // until isHandshaking() turns false.
    if (m_state == State::Connecting && m_connector) {
        // Emits connected() or errorOccurred(), which move the handshake on.
        m_connector->waitForConnected(timeoutMs);
    } else if (m_state == State::Handshaking && m_peer) {
        if (m_peer->waitForReadable(timeoutMs))
            readFrames();
    }
}

bool AsyncIPC::isOpen() const
{
    // Needs both the Open state and a PeerSocket that is still open, so a send after a local close
    // returns 0.
    return m_state == State::Open && m_peer && m_peer->isOpen();
}

QHostAddress AsyncIPC::peerAddress() const
{
    return m_peer ? m_peer->peerAddress() : QHostAddress();
}

quint16 AsyncIPC::peerPort() const
{
    return m_peer ? m_peer->peerPort() : 0;
}

void AsyncIPC::closeSocket()
{
    // During the handshake a close counts as a failed connect, which answers the connect listener.
    if (isHandshaking()) {
        failConnect(QStringLiteral("Connection closed while connecting"));
        return;
    }
    // A connection that is already closed or was never started is left alone; for an open one,
    // markClosed fails the pending calls and reports the close.
    if (m_state != State::Open)
        return;
    m_peer->close();
    markClosed();
}

void AsyncIPC::setResponseTimeout(int seconds)
{
    m_responseTimeout = qMax(1, seconds);
}

void AsyncIPC::onConnected()
{
    // Ignores a second connected(), or one that arrives after the connect already failed.
    if (m_state != State::Connecting || !m_connector)
        return;
    // The descriptor moves to a PeerSocket; whatever the connector had read moves along.
    const int fd = ::dup(int(m_connector->socketDescriptor()));
    // Read before abort(), after which the socket's buffered data is gone.
    const QByteArray alreadyRead = m_connector->readAll();
    m_connector->disconnect(this);
    m_connector->abort();
    m_connector->deleteLater();
    m_connector = nullptr;
    // dup returns -1 on failure; the state is still Connecting, so failConnect applies.
    if (fd < 0) {
        failConnect(QStringLiteral("Could not take over the connection to pravikserver"));
        return;
    }
    m_peer = new PeerSocket(fd, this);
    connect(m_peer, &PeerSocket::readyRead, this, &AsyncIPC::onReadyRead);
    // A peer that has not proved who it is may not make this side hold much.
    m_decoder.setMaxFrameSize(Frame::HandshakeMaxSize);
    // Bytes the connector already read go into the decoder before any new read, so the frame
    // stream stays in order.
    m_decoder.append(alreadyRead);
    m_state = State::Handshaking;
    // With no peerSecret this side waits for the peer's challenge. With one, it first sends its
    // own nonce and waits for a Hello that proves the peer holds peerSecret; only after that does
    // it wait for the peer's challenge.
    if (m_clientData.peerSecret.isEmpty()) {
        m_step = HandshakeStep::Challenge;
    } else {
        m_step = HandshakeStep::PeerProof;
        m_nonce = HandshakeProof::newNonce();
        ChallengeData challenge;
        challenge.nonce = m_nonce;
        writeFrame(MessageCodec::encodeChallenge(challenge));
    }
    // The peer's challenge may have come with the connection; no readyRead would tell of it.
    if (!alreadyRead.isEmpty())
        readFrames();
}

void AsyncIPC::failConnect(const QString &text)
{
    // Runs at most once: the first call leaves the handshake states, so later calls return here.
    if (!isHandshaking())
        return;
    m_state = State::Closed;
    m_connectError = text;
    if (m_connector) {
        m_connector->disconnect(this);
        m_connector->abort();
    }
    if (m_peer)
        m_peer->close();
    // The object deletes itself only when a connect listener was still waiting, so it was never
    // handed to a caller; otherwise it stays for its owner to delete.
    if (ResponseListener<AsyncIPC *> *listener = m_connectListener) {
        m_connectListener = nullptr;
        listener->error(text);
        deleteLater();
    }
}

void AsyncIPC::onSocketError()
{
    // Only connector errors are connected here; after the handshake they are ignored.
    if (isHandshaking()) {
        failConnect(QStringLiteral("Could not connect to pravikserver at %1:%2: %3")
                        .arg(m_host)
                        .arg(m_port)
                        .arg(m_connector ? m_connector->errorString() : QString()));
    }
    // Once connected, the end of the stream shows on the next read.
}

void AsyncIPC::onReadyRead()
{
    readFrames();
}

void AsyncIPC::readFrames()
{
    // Returns at once before the descriptor has moved to a PeerSocket, and after a close.
    if (!m_peer || m_state == State::Closed || m_state == State::Connecting)
        return;
    QByteArray bytes;
    // readAvailable returns false when the peer ended the stream; the bytes read along with that
    // are still decoded and handled before peerClosed runs at the end.
    const bool open = m_peer->readAvailable(&bytes);
    m_decoder.append(bytes);
    QPointer<AsyncIPC> guard(this);
    QByteArray frame;
    FrameHeader header;
    bool queued = false;
    for (;;) {
        const FrameDecoder::Status status = m_decoder.next(&frame, &header);
        if (status == FrameDecoder::NeedMore)
            break;
        // A frame that fails to decode ends the connection: as a failed connect during the
        // handshake, and as a protocol error reported to the handler afterwards.
        if (status == FrameDecoder::Failed) {
            if (isHandshaking())
                failConnect(QStringLiteral("Invalid answer from pravikserver: %1").arg(m_decoder.errorText()));
            else
                protocolError(m_decoder.errorText());
            return;
        }
        // isHandshaking is checked for each frame, so once handleWelcome opens the connection, the
        // rest of the same read takes the normal path.
        if (isHandshaking()) {
            if (!handleHandshakeFrame(header, frame) || !guard)
                return;
            continue;
        }
        // A reply with nothing queued before it completes its call at once; otherwise it
        // waits its turn, so that whatever the peer sent first is handled first.
        if ((header.type == FrameType::Reply || header.type == FrameType::ErrorReply) && m_incoming.isEmpty()) {
            completeCall(header, frame);
            // Whoever the reply went to may have closed and deleted this connection.
            if (!guard)
                return;
            continue;
        }
        // Everything else waits in m_incoming, including replies that arrived behind queued
        // messages; dispatchQueued completes those replies in turn.
        m_incoming.enqueue(Incoming{header, frame});
        queued = true;
    }
    if (queued) {
        // Handlers may wait in nested event loops: the socket notifier fires again inside
        // them, so this connection keeps being read. Without a handler yet (right after a
        // blocking connect) the messages wait for the event loop.
        if (m_handler)
            dispatchQueued();
        else
            scheduleDispatch();
    }
    // Checked after dispatch, so messages that came with the end of the stream are handed out
    // before the close.
    if (!open && guard)
        peerClosed();
}

void AsyncIPC::peerClosed()
{
    // A second end of stream finds the state Closed and does nothing.
    if (isHandshaking()) {
        failConnect(QStringLiteral("pravikserver at %1:%2 closed the connection during the handshake")
                        .arg(m_host)
                        .arg(m_port));
        return;
    }
    if (m_state == State::Closed)
        return;
    m_peer->close();
    markClosed();
}

bool AsyncIPC::handleHandshakeFrame(const FrameHeader &header, const QByteArray &frame)
{
    // An ErrorReply is a refusal at any step; when its body does not decode, the decoder's own
    // error text is shown instead.
    if (header.type == FrameType::ErrorReply) {
        QString refusal;
        QString error;
        if (!MessageCodec::decodeError(frame, &refusal, &error))
            refusal = error;
        failConnect(QStringLiteral("pravikserver refused the connection: %1").arg(refusal));
        return false;
    }
    // Each step accepts one frame type, and any other type fails the connect. Without peerSecret
    // the order is Challenge, then Welcome; with it, PeerProof, Challenge, Welcome.
    switch (m_step) {
    case HandshakeStep::PeerProof:
        if (header.type == FrameType::Hello)
            return checkPeerProof(frame);
        break;
    case HandshakeStep::Challenge:
        if (header.type == FrameType::Challenge)
            return answerChallenge(frame);
        break;
    case HandshakeStep::Welcome:
        if (header.type == FrameType::Welcome)
            return handleWelcome(frame);
        break;
    }
    failConnect(QStringLiteral("Invalid answer from pravikserver during the handshake"));
    return false;
}

bool AsyncIPC::acceptHandshakeAnswer(bool decoded, quint32 version)
{
    if (!decoded) {
        failConnect(QStringLiteral("Invalid answer from pravikserver during the handshake"));
        return false;
    }
    // The version is checked only after decoding succeeded, and the text names both versions, so a
    // mismatch is seen at once.
    if (version != Frame::ProtocolVersion) {
        failConnect(QStringLiteral("pravikserver speaks protocol version %1, this program %2")
                        .arg(version)
                        .arg(Frame::ProtocolVersion));
        return false;
    }
    return true;
}

bool AsyncIPC::answerChallenge(const QByteArray &frame)
{
    ChallengeData challenge;
    QString error;
    if (!acceptHandshakeAnswer(MessageCodec::decodeChallenge(frame, &challenge, &error), challenge.version))
        return false;
    HelloData hello;
    hello.kind = m_clientData.kind;
    hello.applicationId = m_clientData.applicationId;
    hello.name = m_clientData.name;
    // The proof signs the peer's own nonce; without a secret the Hello goes without a proof.
    if (!m_clientData.secret.isEmpty())
        hello.proof = HandshakeProof::sign(m_clientData.secret, challenge.nonce);
    // The step moves to Welcome before the write, so the next frame is checked against Welcome.
    m_step = HandshakeStep::Welcome;
    writeFrame(MessageCodec::encodeHello(hello));
    return true;
}

bool AsyncIPC::checkPeerProof(const QByteArray &frame)
{
    HelloData hello;
    QString error;
    // All four must hold: the Hello decodes, it speaks this protocol version, it declares itself
    // AttachingServer, and its proof verifies against the nonce this side sent in onConnected.
    const bool proved = MessageCodec::decodeHello(frame, &hello, &error) && hello.version == Frame::ProtocolVersion
        && hello.kind == ClientData::AttachingServer && HandshakeProof::verify(m_clientData.peerSecret, m_nonce, hello.proof);
    if (!proved) {
        QString reason = QStringLiteral("the connecting peer did not prove that it holds the attach key");
        if (!m_clientData.peerSecretSource.isEmpty())
            reason += QStringLiteral(" (the application took its key from %1)").arg(m_clientData.peerSecretSource);
        FrameHeader header;
        header.type = FrameType::ErrorReply;
        // The refusal is written to the peer before failConnect closes the socket.
        writeFrame(MessageCodec::encodeError(header, QStringLiteral("Authentication failed: %1").arg(reason)));
        failConnect(reason);
        return false;
    }
    // Having proved itself, the peer must now send its own challenge, which answerChallenge
    // handles.
    m_step = HandshakeStep::Challenge;
    return true;
}

bool AsyncIPC::handleWelcome(const QByteArray &frame)
{
    QString error;
    WelcomeData welcome;
    if (!acceptHandshakeAnswer(MessageCodec::decodeWelcome(frame, &welcome, &error), welcome.version))
        return false;
    // The ids are stored before the listener is told, so appId() and connectionId() are valid
    // inside its success callback.
    m_connectionId = welcome.connectionId;
    m_applicationId = welcome.applicationId;
    m_state = State::Open;
    // The frame limit rises from HandshakeMaxSize to DefaultMaxSize only here.
    m_decoder.setMaxFrameSize(Frame::DefaultMaxSize);
    if (ResponseListener<AsyncIPC *> *listener = m_connectListener) {
        // Cleared first, so a failConnect or the destructor triggered from inside success() cannot
        // answer the listener again.
        m_connectListener = nullptr;
        listener->success(this);
    }
    return true;
}

void AsyncIPC::protocolError(const QString &text)
{
    const QString message = QStringLiteral("Invalid data from pravikserver: %1").arg(text);
    // The handler hears the error before the close and may delete the connection inside
    // handleError; the guard keeps the close from touching a deleted object.
    QPointer<AsyncIPC> guard(this);
    if (m_handler)
        m_handler->handleError(message);
    if (guard && m_peer)
        m_peer->close();
    if (guard)
        markClosed();
}

void AsyncIPC::markClosed()
{
    // m_closedSignalled, not m_state alone, keeps the close from being reported twice.
    if (m_state == State::Closed && m_closedSignalled)
        return;
    m_state = State::Closed;
    for (auto &entry : m_pending) {
        PendingCall *pending = entry.second;
        // Blocking calls are only marked done and failed here, for their waiting code to notice;
        // async listeners are told at once below.
        if (pending->done)
            continue;
        pending->done = true;
        pending->failed = true;
        pending->errorText = QStringLiteral("Connection to pravikserver was closed");
    }
    QPointer<AsyncIPC> guard(this);
    auto asyncPending = std::move(m_asyncPending);
    // A moved-from std::map is valid but unspecified; clear() makes it empty.
    m_asyncPending.clear();
    for (auto &entry : asyncPending) {
        if (entry.second.listener)
            entry.second.listener->error(QStringLiteral("Connection to pravikserver was closed"));
    }
    // A listener may have deleted the connection, or a nested markClosed inside a listener may
    // already have reported the close.
    if (!guard || m_closedSignalled)
        return;
    m_closedSignalled = true;
    // Messages that arrived before the close still go out before the close is told.
    dispatchQueued();
    if (!guard)
        return;
    emit connectionClosed();
    if (guard && m_handler)
        m_handler->connectionClosed();
}

void AsyncIPC::writeFrame(const QByteArray &frame)
{
    // A failed write shows as the end of the stream on the next read.
    m_peer->write(frame);
}

int AsyncIPC::send(const QString &name, const ArgumentList &args)
{
    return send(InvalidAddress, name, args);
}

int AsyncIPC::send(int appId, const QString &name, const ArgumentList &args)
{
    if (!isOpen())
        return 0;
    FrameHeader header;
    // BroadcastAddress turns the frame into a Broadcast with to set to InvalidAddress. Returning 1
    // means the frame went to the PeerSocket, not that the peer received it.
    header.type = appId == BroadcastAddress ? FrameType::Broadcast : FrameType::Send;
    header.from = m_applicationId;
    header.to = appId == BroadcastAddress ? InvalidAddress : appId;
    writeFrame(MessageCodec::encodeMessage(header, name, args.toVariantList()));
    return 1;
}

int AsyncIPC::post(int appId, const QString &name, const ArgumentList &args)
{
    if (!isOpen())
        return 0;
    FrameHeader header;
    header.type = FrameType::Send;
    header.from = m_applicationId;
    header.to = appId;
    // writeSoon lets the PeerSocket send the frame together with a later write.
    m_peer->writeSoon(MessageCodec::encodeMessage(header, name, args.toVariantList()));
    return 1;
}

quint32 AsyncIPC::startCall(int appId, const QString &name, const ArgumentList &args, PendingCall *pending)
{
    if (!isOpen())
        return 0;
    // Serial 0 is reserved as the "not started" result. When m_nextSerial wraps from 4294967295 to
    // 0, the 0 is skipped and 1 is used, which leaves m_nextSerial at 2.
    quint32 serial = m_nextSerial++;
    if (serial == 0)
        serial = m_nextSerial++;
    FrameHeader header;
    header.type = FrameType::Call;
    header.from = m_applicationId;
    header.to = appId;
    header.serial = serial;
    // The record is not owned: it must stay alive until completeCall or markClosed marks it, or
    // forgetCall removes it.
    m_pending[serial] = pending;
    writeFrame(MessageCodec::encodeMessage(header, name, args.toVariantList()));
    return serial;
}

void AsyncIPC::forgetCall(quint32 serial)
{
    m_pending.erase(serial);
}

qint64 AsyncIPC::expireBlockingCalls()
{
    qint64 earliest = -1;
    for (auto &entry : m_pending) {
        PendingCall *pending = entry.second;
        if (pending->done || pending->timedOut)
            continue;
        const qint64 remaining = pending->deadline.remainingTime();
        // A call whose time is up is only flagged, not removed. For example, remaining times of 0,
        // 300 and 120 ms flag the first call and return 120.
        if (remaining == 0)
            pending->timedOut = true;
        else if (earliest < 0 || remaining < earliest)
            earliest = remaining;
    }
    return earliest;
}

void AsyncIPC::asyncCall(int appId, const QString &name, const ArgumentList &args,
                         ResponseListener<ArgumentList> *listener)
{
    // When not open, the listener is answered before asyncCall returns, unlike any later answer.
    if (!isOpen()) {
        listener->error(QStringLiteral("Not connected to pravikserver"));
        return;
    }
    quint32 serial = 0;
    {
        PendingCall placeholder;
        // The stack placeholder exists only to get a serial and have the frame written; its entry
        // is erased at once, and m_asyncPending then owns the real record.
        serial = startCall(appId, name, args, &placeholder);
        m_pending.erase(serial);
    }
    PendingCall &pending = m_asyncPending[serial];
    pending.listener = listener;
    // With this as the context object, the timer is dropped if the connection is deleted first,
    // and the destructor answers the listener instead. Whichever of the reply and the timer comes
    // first removes the entry, so the listener is answered once.
    QTimer::singleShot(m_responseTimeout * 1000, this, [this, serial] { expireAsyncCall(serial); });
}

void AsyncIPC::expireAsyncCall(quint32 serial)
{
    auto it = m_asyncPending.find(serial);
    if (it == m_asyncPending.end())
        return;
    ResponseListener<ArgumentList> *listener = it->second.listener;
    // Erased before the listener runs, so a late reply or a re-entrant call finds nothing.
    m_asyncPending.erase(it);
    listener->response(FunctionCallResult<ArgumentList>::failure(
        ErrorCode::Timeout, QStringLiteral("No reply within %1 s").arg(m_responseTimeout)));
}

void AsyncIPC::completeCall(const FrameHeader &header, const QByteArray &frame)
{
    QString decodeError;
    FunctionCallResult<ArgumentList> result{ArgumentList()};
    if (header.type == FrameType::Reply) {
        QVariantList values;
        if (MessageCodec::decodeReply(frame, &values, &decodeError))
            result = FunctionCallResult<ArgumentList>(ArgumentList::fromVariantList(values));
        else
            result = FunctionCallResult<ArgumentList>::failure(
                QStringLiteral("Malformed reply: %1").arg(decodeError));
    } else {
        QString text;
        // An error reply with an empty text is also shown as malformed, so a failure always
        // carries a message.
        if (!MessageCodec::decodeError(frame, &text, &decodeError) || text.isEmpty())
            text = QStringLiteral("Malformed error reply");
        result = FunctionCallResult<ArgumentList>::failure(text);
    }

    // The blocking table is searched before the async one; a blocking call only gets the result
    // copied into its record.
    auto blocking = m_pending.find(header.serial);
    if (blocking != m_pending.end()) {
        PendingCall *pending = blocking->second;
        m_pending.erase(blocking);
        pending->done = true;
        pending->failed = result.failed();
        pending->errorText = result.errorText();
        pending->values = result.value();
        return;
    }
    auto async = m_asyncPending.find(header.serial);
    if (async != m_asyncPending.end()) {
        ResponseListener<ArgumentList> *listener = async->second.listener;
        m_asyncPending.erase(async);
        // The listener may delete the connection; the callers check their guard afterwards.
        listener->response(result);
    }
    // Otherwise a reply after its timeout: nobody is waiting any more.
}

void AsyncIPC::scheduleDispatch()
{
    // One queued call covers any number of requests until dispatchQueued starts.
    if (m_dispatchScheduled)
        return;
    m_dispatchScheduled = true;
    // Handlers run outside readyRead, so that a handler that waits (a nested event loop)
    // still sees this socket's later data.
    QMetaObject::invokeMethod(this, &AsyncIPC::dispatchQueued, Qt::QueuedConnection);
}

void AsyncIPC::dispatchQueued()
{
    // Cleared first, so scheduleDispatch can queue another run while this one is inside a handler.
    m_dispatchScheduled = false;
    QPointer<AsyncIPC> guard(this);
    while (guard && !m_incoming.isEmpty()) {
        const Incoming incoming = m_incoming.dequeue();
        const FrameType type = incoming.header.type;
        // Queued replies complete in arrival order, even during a hold.
        if (type == FrameType::Reply || type == FrameType::ErrorReply) {
            completeCall(incoming.header, incoming.frame);
            continue;
        }
        // Between beginHold and the matching endHold, messages move to m_held instead of reaching
        // the handler.
        if (m_holdDepth > 0) {
            m_held.enqueue(incoming);
            continue;
        }
        dispatchOne(incoming);
    }
}

void AsyncIPC::endHold()
{
    // Holds nest, so only the outermost endHold releases the messages.
    if (--m_holdDepth > 0 || m_held.isEmpty())
        return;
    // Held messages go first: they arrived before anything still queued.
    while (!m_held.isEmpty())
        m_incoming.prepend(m_held.takeLast());
    // Dispatch is scheduled, not run, so endHold itself never calls handlers.
    scheduleDispatch();
}

void AsyncIPC::pullAndDispatch()
{
    readFrames();
    // Also hands out messages that readFrames only scheduled because no handler was set.
    dispatchQueued();
}

void AsyncIPC::dispatchOne(const Incoming &incoming)
{
    QString name;
    QVariantList values;
    QString error;
    if (!MessageCodec::decodeMessage(incoming.frame, &name, &values, &error)) {
        // A call that does not decode still gets an error reply, so the caller does not wait for
        // its timeout.
        if (incoming.header.type == FrameType::Call) {
            sendReply(incoming.header.from, incoming.header.serial,
                      FunctionCallResult<ArgumentList>::failure(QStringLiteral("Malformed call: %1").arg(error)));
        }
        if (m_handler)
            m_handler->handleError(QStringLiteral("Malformed %1 from %2: %3")
                                       .arg(Frame::typeName(incoming.header.type))
                                       .arg(incoming.header.from)
                                       .arg(error));
        return;
    }
    const ArgumentList args = ArgumentList::fromVariantList(values);
    const int from = incoming.header.from;
    switch (incoming.header.type) {
    case FrameType::Send:
        if (m_handler)
            m_handler->handleSend(from, name, args);
        break;
    case FrameType::Broadcast:
        if (m_handler)
            m_handler->handleBroadcast(from, name, args);
        break;
    case FrameType::Call: {
        // Each call gets a self-deleting listener, and even without a handler it is answered
        // through it.
        auto *listener = new IncomingCallListener(this, from, incoming.header.serial);
        if (!m_handler) {
            listener->error(QStringLiteral("No handler for calls on this connection"));
            break;
        }
        QPointer<AsyncIPC> guard(this);
        // callRequest runs first and may delete the connection; the call is then answered with an
        // error instead of reaching handleCall.
        m_handler->callRequest(from, name);
        if (!guard) {
            listener->error(QStringLiteral("Connection deleted"));
            break;
        }
        // The handler may answer later; the listener's QPointer covers a connection deleted before
        // then.
        m_handler->handleCall(from, name, args, listener);
        break;
    }
    default:
        if (m_handler)
            m_handler->handleError(QStringLiteral("Unexpected %1 frame").arg(Frame::typeName(incoming.header.type)));
        break;
    }
}

void AsyncIPC::sendReply(qint32 to, quint32 serial, const FunctionCallResult<ArgumentList> &result)
{
    if (!isOpen())
        return;
    FrameHeader header;
    // A failed result goes out as an ErrorReply that carries only its error text.
    header.type = result.failed() ? FrameType::ErrorReply : FrameType::Reply;
    header.from = m_applicationId;
    header.to = to;
    header.serial = serial;
    if (result.failed()) {
        writeFrame(MessageCodec::encodeError(header, result.errorText()));
        return;
    }
    const QByteArray frame = MessageCodec::encodeReply(header, result.value().toVariantList());
    if (!Frame::exceedsDefaultMaxSize(frame)) {
        writeFrame(frame);
        return;
    }
    // Sent, it would close the caller's connection; as an error, the caller's script can catch it.
    header.type = FrameType::ErrorReply;
    writeFrame(MessageCodec::encodeError(header, Frame::oversizedAnswerText(frame.size())));
}

} // namespace Pravik
