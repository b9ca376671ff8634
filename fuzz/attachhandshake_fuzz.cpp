// Arbitrary byte streams sent to an attachable AUT's listening connection by whoever connects
// to its port, as the hook's attach listener takes them: through AsyncIPC with the attach key
// that the peer must prove. The handshake must fail without crashing, and never let the peer
// in: nothing in the input can sign the fresh nonce of the connection.

#include "ipc/asyncipc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstddef>
#include <cstdint>

namespace {

QCoreApplication *s_application = nullptr;
QTcpServer *s_listener = nullptr;

void discardMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
}

class Outcome : public Pravik::ResponseListener<Pravik::AsyncIPC *>
{
public:
    void response(Pravik::FunctionCallResult<Pravik::AsyncIPC *> result) override
    {
        answered = true;
        if (result.succeeded())
            __builtin_trap();
    }
    bool answered = false;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(&discardMessage);
    s_application = new QCoreApplication(*argc, *argv);
    s_listener = new QTcpServer;
    if (!s_listener->listen(QHostAddress::LocalHost))
        __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, s_listener->serverPort());
    if (!peer.waitForConnected(5000) || !s_listener->waitForNewConnection(5000))
        __builtin_trap();
    Outcome outcome;
    Pravik::AsyncIPC::ClientData client;
    client.kind = Pravik::AsyncIPC::ClientData::Hook;
    client.name = QStringLiteral("fuzzed");
    client.secret = QByteArrayLiteral("attach-key");
    client.peerSecret = client.secret;
    client.responseTimeout = 1;
    Pravik::AsyncIPC::adoptConnected(s_listener->nextPendingConnection(), client, &outcome);
    peer.write(reinterpret_cast<const char *>(data), qint64(size));
    peer.flush();
    // The input was read once the handshake has failed, or the peer has nothing left to say.
    QElapsedTimer timer;
    timer.start();
    while (!outcome.answered && timer.elapsed() < 20)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    peer.abort();
    while (!outcome.answered && timer.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (!outcome.answered)
        __builtin_trap();
    // The failed connection deletes itself from the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
