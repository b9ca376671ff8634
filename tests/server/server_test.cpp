// Routing, owners and the server's defences, with fake controllers and hooks written on the
// IPC library and raw sockets for what a well-behaved client never sends.

#include "../support/serverthread.h"

#include "ipc/handshakeproof.h"
#include "ipc/messagecodec.h"
#include "support/testfile.h"

#include <QTcpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Pravik {
namespace {

using namespace Testing;

// Each test gets a server on its own thread with its settings file in a temporary directory. SetUp
// starts one with no file, so default values apply, such as a ResponseTimeout of 10.
class ServerTest : public ::testing::Test
{
protected:
    void startServer(const QByteArray &settings = QByteArray())
    {
        ASSERT_TRUE(m_dir.isValid());
        Server::Options options;
        options.port = 0;
        options.settingsPath = m_dir.filePath(QStringLiteral("server.ini"));
        // An empty settings argument writes no file at all.
        if (!settings.isEmpty()) {
            QFile file(options.settingsPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        m_server = std::make_unique<ServerThread>(options);
        ASSERT_TRUE(m_server->startServer()) << qPrintable(m_server->error());
    }
    void SetUp() override { startServer(); }

    // On failure this records a test failure and returns nullptr, so callers ASSERT on the
    // pointer. The handler is set before the connection is handed out.
    std::unique_ptr<IPC> connect(const AsyncIPC::ClientData &data, RecordingHandler *handler)
    {
        FunctionCallResult<IPC *> result = IPC::connectTo(SocketAddress{QStringLiteral("127.0.0.1"), m_server->port()}, data);
        EXPECT_TRUE(result.succeeded()) << qPrintable(result.errorText());
        if (result.failed())
            return nullptr;
        result.value()->setResponseHandler(handler);
        return std::unique_ptr<IPC>(result.value());
    }

    // A raw peer: takes the server's challenge, sends what bytes() makes of its nonce and
    // reports whether the server closed the connection afterwards, with what came after the
    // challenge in *answer.
    bool serverClosesAfter(const std::function<QByteArray(const QByteArray &nonce)> &bytes, QByteArray *answer = nullptr)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server->port());
        if (!socket.waitForConnected(10000))
            return false;
        // An empty nonce means no valid challenge came, and the peer gives up without sending
        // anything.
        const QByteArray nonce = readChallenge(&socket);
        if (nonce.isEmpty())
            return false;
        socket.write(bytes(nonce));
        socket.waitForBytesWritten(10000);
        while (socket.state() == QAbstractSocket::ConnectedState)
            socket.waitForReadyRead(20000);
        if (answer)
            *answer = socket.readAll();
        // Reports a close only when the socket ended fully unconnected. *answer holds everything
        // that came after the challenge.
        return socket.state() == QAbstractSocket::UnconnectedState;
    }
    // For fixed bytes that do not depend on the nonce.
    bool serverClosesAfter(const QByteArray &bytes) { return serverClosesAfter([&](const QByteArray &) { return bytes; }); }

    static QByteArray readChallenge(QTcpSocket *socket)
    {
        FrameDecoder decoder;
        QByteArray frame;
        FrameHeader header;
        while (decoder.next(&frame, &header) == FrameDecoder::NeedMore) {
            if (!socket->waitForReadyRead(10000))
                return QByteArray();
            // Each read tops the decoder up to PayloadOffset + 64 bytes at most. For example, with
            // 10 bytes buffered it asks for PayloadOffset + 54 more.
            decoder.append(socket->read(Frame::PayloadOffset + 64 - decoder.bufferedBytes()));
        }
        ChallengeData challenge;
        QString error;
        // Any first frame other than a decodable challenge yields an empty nonce, which the
        // callers treat as failure.
        if (header.type != FrameType::Challenge || !MessageCodec::decodeChallenge(frame, &challenge, &error))
            return QByteArray();
        return challenge.nonce;
    }

    // The text of the error reply that bytes() brought, empty when none came.
    QString refusalAfter(const std::function<QByteArray(const QByteArray &nonce)> &bytes)
    {
        QByteArray answer;
        if (!serverClosesAfter(bytes, &answer))
            return QStringLiteral("<not closed>");
        FrameDecoder decoder;
        decoder.append(answer);
        QByteArray frame;
        FrameHeader header;
        QString text;
        QString error;
        // Only the first frame after the challenge is read, and it counts only when it is an
        // ErrorReply.
        if (decoder.next(&frame, &header) != FrameDecoder::Ready || header.type != FrameType::ErrorReply
            || !MessageCodec::decodeError(frame, &text, &error))
            return QString();
        return text;
    }

    // The server still serves well-behaved clients.
    void expectServerAlive()
    {
        RecordingHandler handler;
        auto client = connect(controllerData(), &handler);
        ASSERT_TRUE(client);
        bool error = false;
        // "10" is the default response timeout, since no test that calls this changes the setting.
        EXPECT_EQ(client->call(QStringLiteral("info"), {QStringLiteral("responseTimeout"), QString()}, &error).toString(),
                  QStringLiteral("10"));
        EXPECT_FALSE(error);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ServerThread> m_server;
};

// The defaults give a valid controller hello signed with the test token over the given nonce. Each
// parameter lets a case break one part of it.
QByteArray helloFrame(const QByteArray &nonce, int kind = AsyncIPC::ClientData::Controller,
                      quint32 version = Frame::ProtocolVersion, const QByteArray &secret = ServerThread::testToken())
{
    HelloData hello;
    hello.version = version;
    hello.kind = kind;
    hello.name = QStringLiteral("raw");
    hello.proof = HandshakeProof::sign(secret, nonce);
    return MessageCodec::encodeHello(hello);
}

// The server reads its settings file again only when it changed; an edit while it runs
// still counts from the next request on, in place or by a new file.
TEST_F(ServerTest, AnEditOfTheSettingsFileCountsFromTheNextRequest)
{
    RecordingHandler handler;
    auto client = connect(controllerData(), &handler);
    ASSERT_TRUE(client);
    const QString path = m_dir.filePath(QStringLiteral("server.ini"));
    // Each call is a fresh request, so each shows the setting as it stood when that request came.
    const auto responseTimeout = [&] {
        return client->call(QStringLiteral("info"), {QStringLiteral("responseTimeout"), QString()}).toString();
    };
    EXPECT_EQ(responseTimeout(), QStringLiteral("10"));
    // The file did not exist before; writing it changes the next answer from 10 to 7.
    ASSERT_TRUE(Testing::writeTestFile(path, "[General]\nResponseTimeout = 7\n"));
    EXPECT_EQ(responseTimeout(), QStringLiteral("7"));
    ASSERT_TRUE(Testing::writeTestFile(path, "[General]\nResponseTimeout = 8\n"));
    EXPECT_EQ(responseTimeout(), QStringLiteral("8"));
    const QString replacement = m_dir.filePath(QStringLiteral("server.ini.new"));
    ASSERT_TRUE(Testing::writeTestFile(replacement, "[General]\nResponseTimeout = 9\n"));
    // The file is replaced by a rename, not rewritten in place, and the new value still counts.
    ASSERT_TRUE(QFile::remove(path) && QFile::rename(replacement, path));
    EXPECT_EQ(responseTimeout(), QStringLiteral("9"));
}

TEST_F(ServerTest, RepliesGoToTheCallerEvenWhenTwoCallersUseTheSameSerial)
{
    RecordingHandler hookHandler;
    RecordingHandler aHandler;
    RecordingHandler bHandler;
    auto a = connect(controllerData(), &aHandler);
    auto b = connect(controllerData(), &bHandler);
    auto hook = connect(hookData(), &hookHandler);
    ASSERT_TRUE(a && b && hook);
    // Both controllers are offered the new hook's AUT, and the offer carries its app id as its
    // first argument.
    ASSERT_TRUE(waitUntil([&] { return aHandler.hasSend(QStringLiteral("requestAUTConnection"))
                                       && bHandler.hasSend(QStringLiteral("requestAUTConnection")); }));
    const int appId = hook->appId();
    EXPECT_EQ(aHandler.sends.back().args.at(0).toInt(), appId);
    // The first waitForClient takes the AUT. The second controller is then answered -1.
    EXPECT_EQ(a->call(QStringLiteral("waitForClient"), {appId}).toInt(), appId);
    // A second controller cannot take the AUT over.
    EXPECT_EQ(b->call(QStringLiteral("waitForClient"), {appId}).toInt(), -1);

    // The hook answers every call with the caller's id, as the server hands it over in from.
    hookHandler.onCall = [](int from, const QString &, const ArgumentList &, ResponseListener<ArgumentList> *listener) {
        listener->success({from});
    };
    // Both controllers' first call carries serial 1 on their own connections.
    EXPECT_EQ(a->call(appId, QStringLiteral("who"), {}).toInt(), a->appId());
    EXPECT_EQ(b->call(appId, QStringLiteral("who"), {}).toInt(), b->appId());

    // The hook's sends go to its owner only; a send to a named controller reaches that one.
    hook->send(QStringLiteral("toOwner"), {});
    hook->send(b->appId(), QStringLiteral("toB"), {});
    ASSERT_TRUE(waitUntil([&] { return aHandler.hasSend(QStringLiteral("toOwner")) && bHandler.hasSend(QStringLiteral("toB")); }));
    EXPECT_FALSE(bHandler.hasSend(QStringLiteral("toOwner")));
    EXPECT_FALSE(aHandler.hasSend(QStringLiteral("toB")));
    // Sends reaching a controller carry the hook's app id as their sender.
    EXPECT_EQ(bHandler.sends.back().from, appId);
}

TEST_F(ServerTest, PostedNoticesReachTheApplicationBeforeTheCallThatFollowsThem)
{
    RecordingHandler controllerHandler;
    RecordingHandler hookHandler;
    auto controller = connect(controllerData(), &controllerHandler);
    auto hook = connect(hookData(), &hookHandler);
    ASSERT_TRUE(controller && hook);
    const int appId = hook->appId();
    ASSERT_EQ(controller->call(QStringLiteral("waitForClient"), {appId}).toInt(), appId);
    QStringList seen;
    // Notices are recorded in order of arrival. A call answers with every notice seen so far
    // followed by its own name, so the answer shows what came first.
    hookHandler.onSend = [&seen](int, const QString &name, const ArgumentList &args) {
        seen << name + QLatin1Char(' ') + args.at(0).toString();
    };
    hookHandler.onCall = [&seen](int, const QString &name, const ArgumentList &, ResponseListener<ArgumentList> *listener) {
        listener->success({seen.join(QLatin1Char(',')) + QLatin1Char(',') + name});
    };
    // Traced: seen becomes "setError " (the argument is empty) and "remoteObjectDestroyed 7", and
    // the call adds ",getProperty" to their join.
    controller->post(appId, QStringLiteral("setError"), {QString()});
    controller->post(appId, QStringLiteral("remoteObjectDestroyed"), {7});
    EXPECT_EQ(controller->call(appId, QStringLiteral("getProperty"), {}).toString(),
              QStringLiteral("setError ,remoteObjectDestroyed 7,getProperty"));

    // A notice with no message after it still arrives.
    controller->post(appId, QStringLiteral("remoteObjectDestroyed"), {8});
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen.last(), QStringLiteral("remoteObjectDestroyed 8"));
}

TEST_F(ServerTest, AnAutThatTalksBeforeItHasAnOwnerIsHeardOnceItHasOne)
{
    RecordingHandler controllerHandler;
    RecordingHandler hookHandler;
    auto hook = connect(hookData(), &hookHandler);
    ASSERT_TRUE(hook);
    // The send is held until an owner exists, while a call without an owner fails straight away.
    hook->send(QStringLiteral("applicationRegistered"), {QStringLiteral("early"), hook->appId()});
    bool error = false;
    hook->call(QStringLiteral("noOwnerYet"), {}, &error);
    EXPECT_TRUE(error);

    auto controller = connect(controllerData(), &controllerHandler);
    ASSERT_TRUE(controller);
    // Once the controller has claimed the AUT, the early send arrives with the hook's id as its
    // sender.
    EXPECT_EQ(controller->call(QStringLiteral("waitForClient"), {hook->appId()}, &error, true).toInt(), hook->appId());
    ASSERT_TRUE(waitUntil([&] { return controllerHandler.hasSend(QStringLiteral("applicationRegistered")); }));
    EXPECT_EQ(controllerHandler.sends.back().from, hook->appId());
}

TEST_F(ServerTest, AHookCannotTakeOverAnIdWithoutItsToken)
{
    RecordingHandler controllerHandler;
    auto controller = connect(controllerData(), &controllerHandler);
    ASSERT_TRUE(controller);
    // The controller's own number is the id its next AUT will get. A hook with a guessed token
    // is turned away; one with the server's token that merely claims the id is a new AUT.
    const FunctionCallResult<IPC *> guessed =
        IPC::connectTo(SocketAddress{QStringLiteral("127.0.0.1"), m_server->port()}, hookData(controller->appId(), "guess"));
    ASSERT_TRUE(guessed.failed());
    EXPECT_TRUE(guessed.errorText().contains(QLatin1String("Authentication failed"))) << qPrintable(guessed.errorText());
    RecordingHandler intruderHandler;
    // With the right token, the id the hook asks for is not granted; the hook gets an id of its
    // own, and the controller is offered it.
    auto intruder = connect(hookData(controller->appId()), &intruderHandler);
    ASSERT_TRUE(intruder);
    EXPECT_NE(intruder->appId(), controller->appId());
    ASSERT_TRUE(waitUntil([&] { return controllerHandler.hasSend(QStringLiteral("requestAUTConnection")); }));
}

TEST_F(ServerTest, CallsToAnApplicationThatIsNotConnectedFailAtOnce)
{
    RecordingHandler handler;
    auto controller = connect(controllerData(), &handler);
    ASSERT_TRUE(controller);
    // 4711 is an id no application has. -1 addresses the server itself, which reports names it
    // does not know.
    const FunctionCallResult<ArgumentList> result = controller->callFunc(4711, QStringLiteral("getPID"), {});
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.errorText().contains(QLatin1String("not connected"))) << qPrintable(result.errorText());
    const FunctionCallResult<ArgumentList> unknown = controller->callFunc(-1, QStringLiteral("noSuchRequest"), {});
    EXPECT_TRUE(unknown.errorText().contains(QLatin1String("Unknown server request"))) << qPrintable(unknown.errorText());
}

TEST_F(ServerTest, FileRequestsAreAnsweredThroughTheServer)
{
    RecordingHandler handler;
    auto controller = connect(controllerData(), &handler);
    ASSERT_TRUE(controller);
    const QString path = m_dir.filePath(QStringLiteral("made/here"));
    // createPath answers a pair: success and an error text, empty here.
    EXPECT_EQ(controller->call(QStringLiteral("createPath"), {path, true}).toList(), (QVariantList{true, QString()}));
    EXPECT_TRUE(controller->call(QStringLiteral("pathExists"), {path}).toBool());
    EXPECT_EQ(controller->call(QStringLiteral("getOSName"), {}).toString(), QStringLiteral("Linux"));
}

// Only a header is built: PayloadOffset zero bytes, with the length in big-endian in the first
// four and the type in the fifth. No payload follows. For example, lengthAndType(13, 99) announces
// 13 bytes of type 99.
QByteArray lengthAndType(quint32 length, quint8 type)
{
    QByteArray bytes(Frame::PayloadOffset, '\0');
    qToBigEndian<quint32>(length, bytes.data());
    bytes[4] = char(type);
    return bytes;
}

struct BadPeerCase
{
    const char *name;
    // Makes the bytes to send from the server's nonce. Most cases ignore the nonce.
    QByteArray (*bytes)(const QByteArray &nonce);
};

class ServerDropsBadPeers : public ServerTest, public ::testing::WithParamInterface<BadPeerCase>
{
};

TEST_P(ServerDropsBadPeers, AndKeepsServingOthers)
{
    // The bad peer must be dropped, and a normal client must still be served afterwards.
    EXPECT_TRUE(serverClosesAfter(GetParam().bytes));
    expectServerAlive();
}

// The cases are: a header over DefaultMaxSize, a Hello over HandshakeMaxSize, type 99, a length of
// 5, a Send before any hello, a hello with a garbage payload, two hellos, a valid hello followed
// by a call of seven 0xff bytes, and client kind 9.
INSTANTIATE_TEST_SUITE_P(
    Frames, ServerDropsBadPeers,
    ::testing::Values(
        BadPeerCase{"FrameAboveTheLimit", [](const QByteArray &) { return lengthAndType(Frame::DefaultMaxSize + 1, 3); }},
        BadPeerCase{"HandshakeFrameAboveItsLimit",
                    [](const QByteArray &) { return lengthAndType(Frame::HandshakeMaxSize + 1, quint8(FrameType::Hello)); }},
        BadPeerCase{"UnknownFrameType", [](const QByteArray &) { return lengthAndType(13, 99); }},
        BadPeerCase{"HeaderTooShort", [](const QByteArray &) { return lengthAndType(5, 3); }},
        BadPeerCase{"SendBeforeHello",
                    [](const QByteArray &) {
                        return MessageCodec::encodeMessage(FrameHeader{FrameType::Send, 0, -1, 0}, QStringLiteral("x"), {});
                    }},
        BadPeerCase{"MalformedHello",
                    [](const QByteArray &) { return Frame::encode(FrameHeader{FrameType::Hello, 0, 0, 0}, "garbage"); }},
        BadPeerCase{"SecondHello", [](const QByteArray &nonce) { return helloFrame(nonce) + helloFrame(nonce); }},
        BadPeerCase{"MalformedRequestToTheServer",
                    [](const QByteArray &nonce) {
                        return helloFrame(nonce) + Frame::encode(FrameHeader{FrameType::Call, 0, -1, 1}, QByteArray(7, '\xff'));
                    }},
        BadPeerCase{"UnknownClientKind", [](const QByteArray &nonce) { return helloFrame(nonce, 9); }}),
    [](const ::testing::TestParamInfo<BadPeerCase> &param) { return std::string(param.param.name); });

TEST_F(ServerTest, AClientOfAnotherProtocolVersionIsToldWhy)
{
    const QString text = refusalAfter([](const QByteArray &nonce) {
        // Only the version differs from a valid hello, and the reply must name it.
        return helloFrame(nonce, AsyncIPC::ClientData::Controller, 99);
    });
    EXPECT_TRUE(text.contains(QLatin1String("protocol version 99"))) << qPrintable(text);
}

// Whoever cannot sign the challenge with the right secret is told so and let go; nothing it
// says first is read.
TEST_F(ServerTest, APeerWithoutTheRightSecretIsRefused)
{
    struct Case
    {
        const char *name;
        QByteArray (*bytes)(const QByteArray &nonce);
    };
    const Case cases[] = {
        {"controller without a token",
         [](const QByteArray &nonce) { return helloFrame(nonce, AsyncIPC::ClientData::Controller, Frame::ProtocolVersion, ""); }},
        {"controller with a wrong token",
         [](const QByteArray &nonce) { return helloFrame(nonce, AsyncIPC::ClientData::Controller, Frame::ProtocolVersion, "wrong"); }},
        {"controller signing another nonce",
         [](const QByteArray &) { return helloFrame("an old nonce", AsyncIPC::ClientData::Controller); }},
        {"hook with a wrong token",
         [](const QByteArray &nonce) { return helloFrame(nonce, AsyncIPC::ClientData::Hook, Frame::ProtocolVersion, "wrong"); }},
        {"request sent along with a bad hello",
         [](const QByteArray &nonce) {
             return helloFrame(nonce, AsyncIPC::ClientData::Controller, Frame::ProtocolVersion, "wrong")
                 + MessageCodec::encodeMessage(FrameHeader{FrameType::Call, 0, -1, 1}, QStringLiteral("killProcesses"), {1});
         }},
    };
    // Each case uses a fresh socket and must end in the authentication error, and afterwards the
    // server must still serve a normal client.
    for (const Case &c : cases) {
        const QString text = refusalAfter(c.bytes);
        EXPECT_TRUE(text.startsWith(QLatin1String("Authentication failed"))) << c.name << ": " << qPrintable(text);
    }
    expectServerAlive();
}

TEST_F(ServerTest, AnAuthenticatedPeerMaySendMoreThanAHandshake)
{
    RecordingHandler handler;
    auto controller = connect(controllerData(), &handler);
    ASSERT_TRUE(controller);
    // Longer than HandshakeMaxSize characters, so the request exceeds the handshake limit. After
    // authentication it is answered normally, here with false.
    const QString longPath = QStringLiteral("/nonexistent/") + QString(int(Frame::HandshakeMaxSize), QLatin1Char('x'));
    bool error = false;
    EXPECT_FALSE(controller->call(QStringLiteral("pathExists"), {longPath}, &error).toBool());
    EXPECT_FALSE(error);
}

// A newcomer is always taken on: the peer that waited longest makes room and is told that the
// server is busy, and a client that loses its place that way says so.
TEST_F(ServerTest, PeersWaitingToAuthenticateHaveABudget)
{
    // The default server is replaced by one with tighter limits.
    m_server.reset();
    Server::Options options;
    options.port = 0;
    options.settingsPath = m_dir.filePath(QStringLiteral("server.ini"));
    options.maxUnauthenticated = 2;
    // The two must still be waiting when the third comes, however slow this machine is.
    options.helloTimeoutMs = 600000;
    m_server = std::make_unique<ServerThread>(options);
    ASSERT_TRUE(m_server->startServer()) << qPrintable(m_server->error());

    QTcpSocket waiting[3];
    // Three peers take their challenges while at most two may wait, so the third must push out
    // waiting[0], the one that waited longest.
    for (QTcpSocket &socket : waiting) {
        socket.connectToHost(QHostAddress::LocalHost, m_server->port());
        ASSERT_TRUE(socket.waitForConnected(10000));
        // Its challenge shows that the server has taken it on.
        ASSERT_FALSE(readChallenge(&socket).isEmpty());
    }
    ASSERT_TRUE(waitUntil([&] {
        // Each pass waits briefly for the close, so the state change is seen.
        waiting[0].waitForReadyRead(100);
        return waiting[0].state() == QAbstractSocket::UnconnectedState;
    }));
    FrameDecoder decoder;
    decoder.append(waiting[0].readAll());
    QByteArray frame;
    FrameHeader header;
    QString text;
    QString error;
    ASSERT_EQ(decoder.next(&frame, &header), FrameDecoder::Ready);
    ASSERT_EQ(header.type, FrameType::ErrorReply);
    ASSERT_TRUE(MessageCodec::decodeError(frame, &text, &error)) << qPrintable(error);
    EXPECT_EQ(text, QStringLiteral("The server is busy: 2 connections are waiting to authenticate, and this one waited longest"));
    // Only the oldest was dropped; the second still waits.
    EXPECT_EQ(waiting[1].state(), QAbstractSocket::ConnectedState);

    // A controller gets in past the two that still wait, and one that had taken the
    // place of a controller still waiting would make it say why it failed.
    RecordingHandler handler;
    auto controller = connect(controllerData(), &handler);
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->isOpen());
}

TEST_F(ServerTest, AHalfFrameDoesNotStallOtherPeers)
{
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, m_server->port());
    ASSERT_TRUE(slow.waitForConnected(10000));
    // Ten bytes of a hello never make a whole frame. The check below requires that others are
    // served meanwhile.
    slow.write(helloFrame("nonce").left(10));
    ASSERT_TRUE(slow.waitForBytesWritten(10000));
    expectServerAlive();
}

class AllowListServerTest : public ServerTest
{
protected:
    // Empty, so each test starts its own server with the allow-list it needs.
    void SetUp() override {}

    // Every peer is taken to come from 10.1.2.3, as if it connected over the network.
    void pretendRemotePeers()
    {
        // The override makes every peer appear to come from 10.1.2.3. DirectConnection appends
        // rejections on the thread that emits peerRejected.
        m_server->onServer([this](Server &server) {
            server.setPeerAddressOverride([](const QHostAddress &) { return QHostAddress(QStringLiteral("10.1.2.3")); });
            QObject::connect(&server, &Server::peerRejected, &server, [this](const QString &reason) { m_rejections << reason; },
                             Qt::DirectConnection);
        });
    }

    QStringList m_rejections;
};

TEST_F(AllowListServerTest, AHostNotOnTheListIsRefusedWithALoggedReason)
{
    startServer("[General]\nAllowedHosts = \"192.168.0.0/16\"\n");
    pretendRemotePeers();
    const FunctionCallResult<IPC *> result =
        IPC::connectTo(SocketAddress{QStringLiteral("127.0.0.1"), m_server->port()}, controllerData());
    EXPECT_TRUE(result.failed());
    // An empty call through onServer before m_rejections is read.
    m_server->onServer([](Server &) {});
    ASSERT_EQ(m_rejections.size(), 1);
    EXPECT_TRUE(m_rejections.at(0).contains(QLatin1String("10.1.2.3 is not on the allow-list"))) << qPrintable(m_rejections.at(0));
}

TEST_F(AllowListServerTest, AHostOnTheListIsServed)
{
    startServer("[General]\nAllowedHosts = \"10.0.0.0/8\"\n");
    pretendRemotePeers();
    RecordingHandler handler;
    auto client = connect(controllerData(), &handler);
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->isOpen());
}

TEST(ServerSystemRequests, CanBeSwitchedOffForUntrustedInput)
{
    QTemporaryDir dir;
    Server::Options options;
    options.port = 0;
    options.settingsPath = dir.filePath(QStringLiteral("server.ini"));
    options.systemRequests = false;
    ServerThread server(options);
    ASSERT_TRUE(server.startServer());
    auto result = IPC::connectTo(SocketAddress{QStringLiteral("127.0.0.1"), server.port()}, controllerData());
    ASSERT_TRUE(result.succeeded());
    std::unique_ptr<IPC> client(result.value());
    // Each of these four requests must answer an error mentioning "disabled", whatever its
    // argument, while info below still works.
    for (const char *name : {"run", "deletePath", "executeCommand", "config"}) {
        const FunctionCallResult<ArgumentList> answer = client->callFunc(-1, QString::fromLatin1(name), {QStringLiteral("/")});
        EXPECT_TRUE(answer.errorText().contains(QLatin1String("disabled"))) << name;
    }
    EXPECT_EQ(client->call(QStringLiteral("info"), {QStringLiteral("responseTimeout"), QString()}).toString(), QStringLiteral("10"));
}

TEST(ServerListen, ANonLoopbackAddressWithoutAllowListIsRefused)
{
    QTemporaryDir dir;
    Server::Options options;
    options.port = 0;
    options.listenAddress = QHostAddress::Any;
    options.settingsPath = dir.filePath(QStringLiteral("server.ini"));
    // A plain Server without a thread is enough, since only listen is called and it must fail,
    // naming AllowedHosts.
    Server server(options);
    QString error;
    EXPECT_FALSE(server.listen(&error));
    EXPECT_TRUE(error.contains(QLatin1String("AllowedHosts"))) << qPrintable(error);
}

} // namespace
} // namespace Pravik
