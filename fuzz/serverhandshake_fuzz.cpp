// Arbitrary byte streams sent to a real relay server as a new peer's first words. The server
// must drop or serve the peer and go on answering well-behaved clients.

#include "ipc/framecodec.h"
#include "ipc/messagecodec.h"
#include "server/server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QCoreApplication *s_application = nullptr;
QTemporaryDir *s_dir = nullptr;
Pravik::Server *s_server = nullptr;
int s_runs = 0;

void discardMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
}

void pump(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// A hello that must be welcomed.
void checkServerAnswers()
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, s_server->serverPort());
    Pravik::HelloData hello;
    hello.kind = 2;
    socket.write(Pravik::MessageCodec::encodeHello(hello));
    QElapsedTimer timer;
    timer.start();
    while (socket.bytesAvailable() < Pravik::Frame::PayloadOffset && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const QByteArray answer = socket.readAll();
    if (answer.size() < Pravik::Frame::PayloadOffset || answer.at(4) != char(Pravik::FrameType::Welcome))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(&discardMessage);
    s_application = new QCoreApplication(*argc, *argv);
    s_dir = new QTemporaryDir;
    Pravik::Server::Options options;
    options.port = 0;
    options.settingsPath = s_dir->filePath(QStringLiteral("server.ini"));
    options.prefix = s_dir->path();
    options.maxFrameSize = 64 * 1024;
    // Mutated input must never start programs or touch files.
    options.systemRequests = false;
    s_server = new Pravik::Server(options);
    QString error;
    if (!s_server->listen(&error))
        __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, s_server->serverPort());
        socket.write(reinterpret_cast<const char *>(data), qint64(size));
        socket.flush();
        pump(2);
        socket.abort();
    }
    pump(1);
    if (++s_runs % 256 == 0) {
        checkServerAnswers();
        // Dropped peers are forgotten, so a long run cannot pile them up.
        pump(5);
        if (s_server->connectionCount() > 8)
            __builtin_trap();
    }
    return 0;
}
