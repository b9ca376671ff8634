#pragma once

// Test support: a relay server on its own thread (so that blocking clients in the test
// thread can talk to it), and small peers written on the IPC library.

#include "ipc/ipc.h"
#include "ipc/ipcresponsehandleriface.h"
#include "server/server.h"

#include "support/waituntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <vector>

namespace Pravik::Testing {

class ServerThread : public QThread
{
public:
    // A server without secrets of its own gets testToken() and testAttachKey(), which the peers
    // below present.
    explicit ServerThread(Server::Options options)
        : m_options(std::move(options))
    {
        if (m_options.token.isEmpty())
            m_options.token = testToken();
        if (m_options.attachKey.isEmpty())
            m_options.attachKey = testAttachKey();
    }

    static QByteArray testToken() { return QByteArrayLiteral("0123456789abcdef0123456789abcdef"); }
    static QByteArray testAttachKey() { return QByteArrayLiteral("fedcba9876543210fedcba9876543210"); }
    ~ServerThread() override { stop(); }

    // false when the server could not listen; error() says why. The runners of the test
    // process, and the programs it starts, find the token where users put it.
    bool startServer()
    {
        qputenv("PRAVIK_SERVER_TOKEN", m_options.token);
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
    QString error() const { return m_error; }
    // Runs f on the server's thread and waits for it.
    void onServer(const std::function<void(Server &)> &f)
    {
        QSemaphore done;
        QMetaObject::invokeMethod(m_context, [&] {
            f(*m_server);
            done.release();
        });
        done.acquire();
    }

protected:
    void run() override
    {
        Server server(m_options);
        QObject context;
        m_server = &server;
        m_context = &context;
        if (server.listen(&m_error))
            m_port = server.serverPort();
        m_ready.release();
        if (m_port != 0)
            exec();
        m_server = nullptr;
    }

private:
    Server::Options m_options;
    Server *m_server = nullptr;
    QObject *m_context = nullptr;
    QSemaphore m_ready;
    quint16 m_port = 0;
    QString m_error;
};

struct Message
{
    int from = 0;
    QString name;
    ArgumentList args;
};

// Records what arrives; answers calls through a function the test sets.
class RecordingHandler : public IPCResponseHandlerIface
{
public:
    void handleSend(int appId, const QString &name, const ArgumentList &args) override
    {
        sends.push_back({appId, name, args});
        if (onSend)
            onSend(appId, name, args);
    }
    void handleBroadcast(int appId, const QString &name, const ArgumentList &args) override
    {
        broadcasts.push_back({appId, name, args});
    }
    void handleCall(int appId, const QString &name, const ArgumentList &args,
                    ResponseListener<ArgumentList> *listener) override
    {
        calls.push_back({appId, name, args});
        if (onCall)
            onCall(appId, name, args, listener);
        else
            listener->success(ArgumentList{QVariant()});
    }
    void handleError(const QString &message) override { errors << message; }
    void connectionClosed() override { ++closed; }

    bool hasSend(const QString &name) const
    {
        for (const Message &message : sends) {
            if (message.name == name)
                return true;
        }
        return false;
    }

    std::vector<Message> sends;
    std::vector<Message> broadcasts;
    std::vector<Message> calls;
    QStringList errors;
    int closed = 0;
    std::function<void(int, const QString &, const ArgumentList &)> onSend;
    std::function<void(int, const QString &, const ArgumentList &, ResponseListener<ArgumentList> *)> onCall;
};

inline AsyncIPC::ClientData controllerData(const QString &name = QStringLiteral("TestRunner"))
{
    AsyncIPC::ClientData data;
    data.name = name;
    data.secret = ServerThread::testToken();
    return data;
}

// Without a launch token the hook comes in with the server's token, as an AUT started by hand.
inline AsyncIPC::ClientData hookData(int applicationId = -1, const QByteArray &launchToken = QByteArray())
{
    AsyncIPC::ClientData data;
    data.kind = AsyncIPC::ClientData::Hook;
    data.name = QStringLiteral("fakehook");
    data.applicationId = applicationId;
    data.secret = launchToken.isEmpty() ? ServerThread::testToken() : launchToken;
    return data;
}

} // namespace Pravik::Testing
