#pragma once

#include "ipc/argumentlist.h"
#include "ipc/framecodec.h"
#include "ipc/ipcexport.h"
#include "shared/responselistener.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>

#include <map>

class QTcpSocket;

namespace Pravik {
class PeerSocket;
}

namespace Pravik {

class IPCResponseHandlerIface;

// A connection that never opens: sends go nowhere and calls fail at once. For running
// without a server.
struct NullMessageChannel
{
};

// One connection to the server. Incoming messages reach the response handler from the
// event loop of the thread the connection lives in, in the order they arrived; asyncCall's
// listener is answered the same way. Create, use and delete it in one thread.
class PRAVIK_IPC_EXPORT AsyncIPC : public QObject
{
    Q_OBJECT

public:
    // No application; as a hook's destination: its owner.
    static constexpr int InvalidAddress = -1;
    static constexpr int BroadcastAddress = -2;

    struct ClientData
    {
        // AttachingServer is the server introducing itself to a hook it connects to.
        enum Kind { Hook = 1, Controller = 2, AttachingServer = 3 };

        int applicationId = InvalidAddress;
        int connectionId = InvalidAddress;
        int kind = Controller;
        QString name;
        int responseTimeout = 10; // seconds
        // What this side proves it holds when the peer's challenge comes: the server's token
        // for a controller, the launch token (or the server's token) for a hook, the attach key
        // for a hook that an attaching server reached.
        QByteArray secret;
        // Over an adopted connection: what the connecting server must prove before anything
        // else is said.
        QByteArray peerSecret;
        // Where peerSecret came from (a variable's name, a file), named when a peer fails to
        // prove it: keys that differ are then found at once.
        QString peerSecretSource;
    };

    // Answers the listener once, from the event loop: with the open connection, which then
    // belongs to the caller, or with the reason there is none.
    static void connectTo(const QString &host, quint16 port, const ClientData &clientData,
                          ResponseListener<AsyncIPC *> *listener);
    // The same over a socket that a listener accepted from the server (an attachable
    // application); takes ownership of the socket.
    static void adoptConnected(QTcpSocket *socket, const ClientData &clientData,
                               ResponseListener<AsyncIPC *> *listener);

    ~AsyncIPC() override;

    bool isOpen() const;
    // The id the server gave: for a controller the application id of an AUT it starts
    // next, for a hook its application id.
    int appId() const { return m_applicationId; }
    int connectionId() const { return m_connectionId; }
    QHostAddress peerAddress() const;
    quint16 peerPort() const;
    void closeSocket();

    // Changes with every call started on this connection: tells whether anything was asked
    // of the peer since it was last read.
    quint32 nextSerial() const { return m_nextSerial; }

    int responseTimeout() const { return m_responseTimeout; }
    // Seconds; a value below 1 is taken as 1.
    void setResponseTimeout(int seconds);

    IPCResponseHandlerIface *responseHandler() const { return m_handler; }
    void setResponseHandler(IPCResponseHandlerIface *handler) { m_handler = handler; }
    const ClientData &clientData() const { return m_clientData; }

    // To the server (from a hook: to its owner). 1 when the message was queued, else 0.
    int send(const QString &name, const ArgumentList &args);
    // To one application, or to every peer with BroadcastAddress.
    int send(int appId, const QString &name, const ArgumentList &args);
    // One way like send(), but the message may wait for the next one written to this
    // connection or for the next turn of the event loop, and so leave with it: for notices
    // whose only order that matters is the one against later messages.
    int post(int appId, const QString &name, const ArgumentList &args);
    void asyncCall(int appId, const QString &name, const ArgumentList &args,
                   ResponseListener<ArgumentList> *listener);

signals:
    void connectionClosed();

protected:
    AsyncIPC(const ClientData &clientData, IPCResponseHandlerIface *handler, QObject *parent);

    // Starts connecting; connected() and the handshake follow from the event loop or from
    // the socket's blocking waits.
    void startConnecting(const QString &host, quint16 port);
    bool isHandshaking() const { return m_state == State::Connecting || m_state == State::Handshaking; }
    QString connectError() const { return m_connectError; }
    // One blocking step of the handshake, for a caller without an event loop.
    void waitForHandshakeStep(int timeoutMs);

    struct PendingCall
    {
        bool done = false;
        bool failed = false;
        bool timedOut = false;
        QDeadlineTimer deadline;
        ArgumentList values;
        QString errorText;
        ResponseListener<ArgumentList> *listener = nullptr;
    };

    // Writes a call frame and registers pending under its serial; 0 when not open.
    quint32 startCall(int appId, const QString &name, const ArgumentList &args, PendingCall *pending);
    void forgetCall(quint32 serial);
    // Marks the blocking calls whose time is up; the earliest remaining deadline, in ms, or
    // -1 when none is left.
    qint64 expireBlockingCalls();
    void beginHold() { ++m_holdDepth; }
    void endHold();
    // Reads what the socket has buffered and hands every complete message to the handler.
    void pullAndDispatch();
    // Hands out the messages already read, without asking the socket.
    void dispatchPending() { dispatchQueued(); }

private slots:
    void onConnected();
    void onReadyRead();
    void onSocketError();
    void dispatchQueued();

private:
    enum class State { Null, Connecting, Handshaking, Open, Closed };
    // What the handshake waits for next.
    enum class HandshakeStep { PeerProof, Challenge, Welcome };

    struct Incoming
    {
        FrameHeader header;
        QByteArray frame;
    };

    friend class IncomingCallListener;
    void writeFrame(const QByteArray &frame);
    void sendReply(qint32 to, quint32 serial, const FunctionCallResult<ArgumentList> &result);
    void readFrames();
    void peerClosed();
    bool handleHandshakeFrame(const FrameHeader &header, const QByteArray &frame);
    // False, with the connection failed, for an answer that did not decode or is of another
    // protocol version.
    bool acceptHandshakeAnswer(bool decoded, quint32 version);
    bool answerChallenge(const QByteArray &frame);
    bool checkPeerProof(const QByteArray &frame);
    bool handleWelcome(const QByteArray &frame);
    void failConnect(const QString &text);
    void completeCall(const FrameHeader &header, const QByteArray &frame);
    void dispatchOne(const Incoming &incoming);
    void scheduleDispatch();
    void protocolError(const QString &text);
    void markClosed();
    void expireAsyncCall(quint32 serial);

    ClientData m_clientData;
    IPCResponseHandlerIface *m_handler = nullptr;
    // Only while connecting; the connection then runs on m_peer.
    QTcpSocket *m_connector = nullptr;
    PeerSocket *m_peer = nullptr;
    FrameDecoder m_decoder;
    State m_state = State::Null;
    HandshakeStep m_step = HandshakeStep::Challenge;
    QByteArray m_nonce;
    QString m_connectError;
    ResponseListener<AsyncIPC *> *m_connectListener = nullptr;
    QString m_host;
    quint16 m_port = 0;
    int m_applicationId = InvalidAddress;
    int m_connectionId = InvalidAddress;
    int m_responseTimeout = 10;
    quint32 m_nextSerial = 1;
    std::map<quint32, PendingCall *> m_pending;
    std::map<quint32, PendingCall> m_asyncPending;
    QQueue<Incoming> m_incoming;
    QQueue<Incoming> m_held;
    int m_holdDepth = 0;
    bool m_dispatchScheduled = false;
    bool m_closedSignalled = false;
};

} // namespace Pravik
