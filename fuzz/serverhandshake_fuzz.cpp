// Arbitrary byte streams sent to a real relay server as a new peer's first words, after the
// server's challenge. The server must drop the peer (nothing the input says can sign a fresh
// nonce with the server's token) and go on answering well-behaved clients.

#include "ipc/framecodec.h"
#include "ipc/handshakeproof.h"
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

const QByteArray s_token = QByteArrayLiteral("fuzzing-token");

// The next frame from socket, or an empty array when none comes in time.
QByteArray nextFrame(QTcpSocket &socket, Pravik::FrameDecoder &decoder, Pravik::FrameHeader *header)
{
    QByteArray frame;
    QElapsedTimer timer;
    timer.start();
    while (decoder.next(&frame, header) == Pravik::FrameDecoder::NeedMore) {
        if (timer.elapsed() > 5000)
            return QByteArray();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        decoder.append(socket.readAll());
    }
    return frame;
}

// A client that signs the challenge with the token must be welcomed.
void checkServerAnswers()
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, s_server->serverPort());
    Pravik::FrameDecoder decoder;
    Pravik::FrameHeader header;
    Pravik::ChallengeData challenge;
    QString error;
    const QByteArray challengeFrame = nextFrame(socket, decoder, &header);
    if (header.type != Pravik::FrameType::Challenge
        || !Pravik::MessageCodec::decodeChallenge(challengeFrame, &challenge, &error))
        __builtin_trap();
    Pravik::HelloData hello;
    hello.kind = 2;
    hello.proof = Pravik::HandshakeProof::sign(s_token, challenge.nonce);
    socket.write(Pravik::MessageCodec::encodeHello(hello));
    nextFrame(socket, decoder, &header);
    if (header.type != Pravik::FrameType::Welcome)
        __builtin_trap();
}

// No input may get in: nothing in it can sign the nonce of this connection.
void checkNotWelcomed(QTcpSocket &socket)
{
    Pravik::FrameDecoder decoder;
    decoder.append(socket.readAll());
    QByteArray frame;
    Pravik::FrameHeader header;
    while (decoder.next(&frame, &header) == Pravik::FrameDecoder::Ready) {
        if (header.type == Pravik::FrameType::Welcome)
            __builtin_trap();
    }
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
    options.token = s_token;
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
        checkNotWelcomed(socket);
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
