#pragma once

// Test support: a peer that speaks the real wire protocol on its own thread and plays both
// the server and the AUTs behind it. It welcomes every controller connection, records every
// frame it is sent in arrival order, and answers calls the way the test scripts them, so
// that a test can assert the exact messages, their arguments and their order.

#include "ipc/framecodec.h"
#include "ipc/messagecodec.h"
#include "ipc/peersocket.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTcpServer>
#include <QThread>
#include <QVariantList>

#include <functional>
#include <memory>

namespace Pravik::Testing {

// One frame a runner sent.
struct Received
{
    // The connection's number, which is also the application id the server gives the next
    // AUT started over it.
    int connection = -1;
    FrameType type = FrameType::Send;
    // -1 for the server itself, else an application id.
    int to = -1;
    QString name;
    QVariantList args;
};

// How the scripted server answers one call.
struct Answer
{
    enum Kind { Value, Error, Silence };
    Kind kind = Value;
    QVariant value;
    QString errorText;

    static Answer with(const QVariant &value) { return Answer{Value, value, QString()}; }
    static Answer failure(const QString &text) { return Answer{Error, QVariant(), text}; }
    // No reply at all: the caller runs into its response timeout.
    static Answer silence() { return Answer{Silence, QVariant(), QString()}; }
};

class ScriptedServer : public QThread
{
public:
    // Runs on the server's thread, so it may push() before it answers.
    using CallScript = std::function<Answer(ScriptedServer &server, const Received &call)>;

    ~ScriptedServer() override { stop(); }

    void setCallScript(CallScript script)
    {
        QMutexLocker lock(&m_mutex);
        m_script = std::move(script);
    }

    // What a server says without a script: the response timeout, and the AUT timeout the
    // runner already has.
    static Answer defaultAnswer(const Received &call)
    {
        if (call.to == -1 && call.name == QLatin1String("info")) {
            const QString topic = call.args.value(0).toString();
            if (topic == QLatin1String("responseTimeout"))
                return Answer::with(QStringLiteral("10"));
            if (topic == QLatin1String("AUTTimeout") || topic == QLatin1String("AUTPMTimeout"))
                return Answer::with(call.args.value(1));
        }
        return Answer::failure(QStringLiteral("the scripted server has no answer to \"%1\"").arg(call.name));
    }

    bool startServer()
    {
        start();
        m_ready.acquire();
        return m_port != 0;
    }
    void stop()
    {
        if (isRunning()) {
            quit();
            wait();
        }
    }
    quint16 port() const { return m_port; }

    QList<Received> received() const
    {
        QMutexLocker lock(&m_mutex);
        return m_received;
    }
    // The messages of one name, in arrival order.
    QList<Received> received(const QString &name) const
    {
        QList<Received> matching;
        for (const Received &message : received()) {
            if (message.name == name)
                matching << message;
        }
        return matching;
    }
    // The names of what one connection sent, in order; the response-timeout question every
    // new connection asks is left out.
    QStringList namesOn(int connection) const
    {
        QStringList names;
        for (const Received &message : received()) {
            if (message.connection == connection
                && !(message.name == QLatin1String("info")
                     && message.args.value(0).toString() == QLatin1String("responseTimeout")))
                names << message.name;
        }
        return names;
    }
    // Connections the runner closed.
    int closedConnections() const
    {
        QMutexLocker lock(&m_mutex);
        return m_closedCount;
    }

    // Closes a connection from this side, as a server that went away would.
    void dropConnection(int connection)
    {
        QMetaObject::invokeMethod(
            m_context,
            [this, connection] {
                if (Peer *peer = m_peers.take(connection)) {
                    peer->socket->close();
                    peer->socket->deleteLater();
                    delete peer;
                }
            },
            Qt::BlockingQueuedConnection);
    }

    // Sends a message to the runner on a connection, as if application from had sent it.
    // From any thread; in order with the replies the server writes.
    void push(int connection, int from, const QString &name, const QVariantList &args)
    {
        if (QThread::currentThread() == this) {
            write(connection, MessageCodec::encodeMessage(FrameHeader{FrameType::Send, from, connection, 0}, name, args));
            return;
        }
        QMetaObject::invokeMethod(
            m_context, [this, connection, from, name, args] { push(connection, from, name, args); },
            Qt::BlockingQueuedConnection);
    }

protected:
    void run() override
    {
        Listener listener(this);
        QObject context;
        m_context = &context;
        if (listener.listen(QHostAddress::LocalHost, 0))
            m_port = listener.serverPort();
        m_ready.release();
        if (m_port != 0)
            exec();
        const QList<Peer *> peers = m_peers.values() + m_pendingPeers;
        for (Peer *peer : peers) {
            delete peer->socket;
            delete peer;
        }
        m_peers.clear();
        m_pendingPeers.clear();
        m_context = nullptr;
    }

private:
    struct Peer
    {
        int id = -1;
        PeerSocket *socket = nullptr;
        FrameDecoder decoder;
    };

    class Listener : public QTcpServer
    {
    public:
        explicit Listener(ScriptedServer *server)
            : m_server(server)
        {
        }

    protected:
        void incomingConnection(qintptr descriptor) override { m_server->adopt(int(descriptor)); }

    private:
        ScriptedServer *m_server;
    };

    void adopt(int descriptor)
    {
        auto *peer = new Peer;
        peer->socket = new PeerSocket(descriptor);
        m_pendingPeers << peer;
        QObject::connect(peer->socket, &PeerSocket::readyRead, peer->socket, [this, peer] { read(peer); });
        // Clients wait for a challenge before they say hello; this server takes any proof.
        ChallengeData challenge;
        challenge.nonce = QByteArrayLiteral("scripted-server-nonce");
        peer->socket->write(MessageCodec::encodeChallenge(challenge));
    }

    void read(Peer *peer)
    {
        QByteArray bytes;
        const bool open = peer->socket->readAvailable(&bytes);
        peer->decoder.append(bytes);
        QByteArray frame;
        FrameHeader header;
        while (peer->decoder.next(&frame, &header) == FrameDecoder::Ready)
            handle(peer, header, frame);
        if (!open) {
            {
                QMutexLocker lock(&m_mutex);
                ++m_closedCount;
            }
            m_peers.remove(peer->id);
            m_pendingPeers.removeAll(peer);
            peer->socket->deleteLater();
            delete peer;
        }
    }

    void handle(Peer *peer, const FrameHeader &header, const QByteArray &frame)
    {
        if (header.type == FrameType::Hello) {
            peer->id = m_nextId++;
            m_pendingPeers.removeAll(peer);
            m_peers.insert(peer->id, peer);
            WelcomeData welcome;
            welcome.connectionId = peer->id;
            welcome.applicationId = peer->id;
            peer->socket->write(MessageCodec::encodeWelcome(welcome));
            return;
        }
        Received message;
        message.connection = peer->id;
        message.type = header.type;
        message.to = header.to;
        QString error;
        if (!MessageCodec::decodeMessage(frame, &message.name, &message.args, &error))
            message.name = QStringLiteral("<malformed: %1>").arg(error);
        CallScript script;
        {
            QMutexLocker lock(&m_mutex);
            m_received << message;
            script = m_script;
        }
        if (header.type != FrameType::Call)
            return;
        const Answer answer = script ? script(*this, message) : defaultAnswer(message);
        FrameHeader reply{FrameType::Reply, header.to, peer->id, header.serial};
        if (answer.kind == Answer::Value) {
            write(peer->id, MessageCodec::encodeReply(reply, {answer.value}));
        } else if (answer.kind == Answer::Error) {
            reply.type = FrameType::ErrorReply;
            write(peer->id, MessageCodec::encodeError(reply, answer.errorText));
        }
    }

    void write(int connection, const QByteArray &frame)
    {
        if (Peer *peer = m_peers.value(connection))
            peer->socket->write(frame);
    }

    mutable QMutex m_mutex;
    QList<Received> m_received;
    int m_closedCount = 0;
    CallScript m_script;

    // Only on the server's thread.
    QMap<int, Peer *> m_peers;
    QList<Peer *> m_pendingPeers;
    int m_nextId = 1;
    QObject *m_context = nullptr;
    QSemaphore m_ready;
    quint16 m_port = 0;
};

} // namespace Pravik::Testing
