// The IPC library against a real relay server running on a thread of the test.

#include "../support/serverthread.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace Pravik {
namespace {

using namespace Testing;

// Each test runs a relay server on its own thread, with its settings file in a temporary
// directory, and connects clients to it over loopback.
class IpcTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Server::Options options;
        // Port 0 lets the system pick a free port, and address() reads the real one back from the
        // server thread.
        options.port = 0;
        options.settingsPath = m_dir.filePath(QStringLiteral("server.ini"));
        m_server = std::make_unique<ServerThread>(options);
        ASSERT_TRUE(m_server->startServer()) << qPrintable(m_server->error());
    }

    SocketAddress address() const { return SocketAddress{QStringLiteral("127.0.0.1"), m_server->port()}; }

    // Returns null on failure after a non-fatal expectation, so callers must check the result
    // themselves. The handler is attached before the connection is handed out, and the caller owns
    // it.
    std::unique_ptr<IPC> connect(const AsyncIPC::ClientData &data, RecordingHandler *handler)
    {
        FunctionCallResult<IPC *> result = IPC::connectTo(address(), data);
        EXPECT_TRUE(result.succeeded()) << qPrintable(result.errorText());
        if (result.failed())
            return nullptr;
        result.value()->setResponseHandler(handler);
        return std::unique_ptr<IPC>(result.value());
    }

    // A controller with a hook that connected on its own and that the controller picked up.
    void connectPair()
    {
        m_controller = connect(controllerData(), &m_controllerHandler);
        ASSERT_TRUE(m_controller);
        m_hook = connect(hookData(), &m_hookHandler);
        ASSERT_TRUE(m_hook);
        // The hook's connection makes a requestAUTConnection send reach the controller. Only then
        // does waitForClient with the hook's id pick it up, returning the same id.
        ASSERT_TRUE(waitUntil([&] { return m_controllerHandler.hasSend(QStringLiteral("requestAUTConnection")); }));
        bool error = false;
        const QVariant id = m_controller->call(QStringLiteral("waitForClient"), {m_hook->appId()}, &error, true);
        ASSERT_FALSE(error);
        ASSERT_EQ(id.toInt(), m_hook->appId());
        // m_appId is the hook's id, the address every later controller-to-hook message uses.
        m_appId = m_hook->appId();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ServerThread> m_server;
    RecordingHandler m_controllerHandler;
    RecordingHandler m_hookHandler;
    // The connections are declared after the handlers, so they are destroyed first and never
    // dispatch to a destroyed handler.
    std::unique_ptr<IPC> m_controller;
    std::unique_ptr<IPC> m_hook;
    int m_appId = -1;
};

TEST_F(IpcTest, ConnectionsAreOpenAndNumberedByTheServer)
{
    RecordingHandler h1;
    RecordingHandler h2;
    auto first = connect(controllerData(), &h1);
    auto second = connect(controllerData(), &h2);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->isOpen());
    // Ids are positive and differ for each connection.
    EXPECT_GT(first->appId(), 0);
    EXPECT_NE(first->appId(), second->appId());
    EXPECT_EQ(first->peerPort(), m_server->port());
    EXPECT_TRUE(first->peerAddress().isLoopback());

    bool error = false;
    // A call without a target address is answered by the server, which reports its response
    // timeout as "10" here.
    EXPECT_EQ(first->call(QStringLiteral("info"), {QStringLiteral("responseTimeout"), QString()}, &error).toString(),
              QStringLiteral("10"));
    EXPECT_FALSE(error);
}

TEST_F(IpcTest, CallsAndSendsTravelBothWaysWithTheirValues)
{
    connectPair();
    // The hook answers "echo" with its own arguments and any other name with an error, both
    // through the listener.
    m_hookHandler.onCall = [](int, const QString &name, const ArgumentList &args, ResponseListener<ArgumentList> *listener) {
        if (name == QLatin1String("echo"))
            listener->success(args);
        else
            listener->error(QStringLiteral("no such function"));
    };
    QVariantMap map;
    map.insert(QStringLiteral("k"), QVariantList{1, QStringLiteral("v")});
    // The arguments mix a string, an int, raw bytes and a nested map holding a list, so the echo
    // checks that each kind round-trips.
    const ArgumentList args{QStringLiteral("text"), 7, QByteArray("\x01\x02", 2), map};

    const FunctionCallResult<ArgumentList> echoed = m_controller->callFunc(m_appId, QStringLiteral("echo"), args);
    ASSERT_TRUE(echoed.succeeded()) << qPrintable(echoed.errorText());
    EXPECT_EQ(echoed.value(), args);
    ASSERT_EQ(m_hookHandler.calls.size(), 1u);
    // The hook sees the controller's id as the caller.
    EXPECT_EQ(m_hookHandler.calls[0].from, m_controller->appId());

    const FunctionCallResult<ArgumentList> failed = m_controller->callFunc(m_appId, QStringLiteral("other"), {});
    EXPECT_EQ(failed.errorText(), QStringLiteral("no such function"));
    bool error = false;
    // call() reports the failure through the flag and an invalid value, while callFunc carries the
    // error text.
    EXPECT_FALSE(m_controller->call(m_appId, QStringLiteral("other"), {}, &error).isValid());
    EXPECT_TRUE(error);

    // A send without a target from the hook reaches the controller, with the hook's id as sender.
    EXPECT_EQ(m_hook->send(QStringLiteral("applicationRegistered"), {QStringLiteral("app"), m_appId}), 1);
    ASSERT_TRUE(waitUntil([&] { return m_controllerHandler.hasSend(QStringLiteral("applicationRegistered")); }));
    const Message &registered = m_controllerHandler.sends.back();
    EXPECT_EQ(registered.from, m_appId);
    EXPECT_EQ(registered.args, (ArgumentList{QStringLiteral("app"), m_appId}));

    EXPECT_EQ(m_controller->send(m_appId, QStringLiteral("initDone"), {}), 1);
    ASSERT_TRUE(waitUntil([&] { return m_hookHandler.hasSend(QStringLiteral("initDone")); }));
}

TEST_F(IpcTest, AnAnswerTooLargeForAFrameArrivesAsAnErrorAndTheConnectionStays)
{
    connectPair();
    // A payload as large as Frame::DefaultMaxSize cannot fit in one frame once the header and
    // encoding are added, so the reply cannot be sent as it is.
    m_hookHandler.onCall = [](int, const QString &name, const ArgumentList &, ResponseListener<ArgumentList> *listener) {
        if (name == QLatin1String("huge"))
            listener->success(ArgumentList{QByteArray(int(Frame::DefaultMaxSize), 'x')});
        else
            listener->success(ArgumentList{QStringLiteral("small")});
    };
    const FunctionCallResult<ArgumentList> huge = m_controller->callFunc(m_appId, QStringLiteral("huge"), {});
    ASSERT_TRUE(huge.failed());
    EXPECT_TRUE(huge.errorText().contains(QLatin1String("more than the 64 MiB"))) << qPrintable(huge.errorText());
    // The failed reply leaves the connection usable for the next call.
    const FunctionCallResult<ArgumentList> next = m_controller->callFunc(m_appId, QStringLiteral("small"), {});
    ASSERT_TRUE(next.succeeded()) << qPrintable(next.errorText());
    EXPECT_EQ(next.value(), ArgumentList{QStringLiteral("small")});
    EXPECT_TRUE(m_controller->isOpen() && m_hook->isOpen());
}

TEST_F(IpcTest, BroadcastsReachEveryOtherPeer)
{
    connectPair();
    RecordingHandler thirdHandler;
    auto third = connect(controllerData(), &thirdHandler);
    ASSERT_TRUE(third);
    // The broadcast reaches the hook and the third client, but never comes back to the controller
    // that sent it.
    EXPECT_EQ(m_controller->send(AsyncIPC::BroadcastAddress, QStringLiteral("log"), {1, QStringLiteral("<b>x</b>")}), 1);
    ASSERT_TRUE(waitUntil([&] { return !thirdHandler.broadcasts.empty() && !m_hookHandler.broadcasts.empty(); }));
    EXPECT_EQ(thirdHandler.broadcasts[0].from, m_controller->appId());
    EXPECT_EQ(thirdHandler.broadcasts[0].name, QStringLiteral("log"));
    EXPECT_TRUE(m_controllerHandler.broadcasts.empty());
}

TEST_F(IpcTest, SendsThatArriveDuringACallReachTheHandlerBeforeItReturns)
{
    connectPair();
    // The hook sends three progress messages to the caller before it answers.
    m_hookHandler.onCall = [this](int from, const QString &, const ArgumentList &, ResponseListener<ArgumentList> *listener) {
        for (int i = 0; i < 3; ++i)
            m_hook->send(from, QStringLiteral("progress"), {i});
        listener->success({QStringLiteral("done")});
    };
    QStringList seenDuringCall;
    // The controller's handler itself calls back into the AUT: a nested call in a dispatch.
    QVariant nested;
    bool nestedOnce = false;
    // Each progress is recorded. On progress1 the handler makes one nested call, and nestedOnce
    // stops the second progress1 from nesting again. Six entries show that both rounds of sends
    // arrive and the nested call still returns "done".
    m_controllerHandler.onSend = [&](int, const QString &name, const ArgumentList &args) {
        seenDuringCall << name + QString::number(args.at(0).toInt());
        if (args.at(0).toInt() == 1 && !nestedOnce) {
            nestedOnce = true;
            nested = m_controller->call(m_appId, QStringLiteral("inner"), {});
        }
    };
    const QVariant result = m_controller->call(m_appId, QStringLiteral("outer"), {});
    EXPECT_EQ(result.toString(), QStringLiteral("done"));
    EXPECT_EQ(seenDuringCall, (QStringList{QStringLiteral("progress0"), QStringLiteral("progress1"),
                                           QStringLiteral("progress2"), QStringLiteral("progress0"),
                                           QStringLiteral("progress1"), QStringLiteral("progress2")}));
    EXPECT_EQ(nested.toString(), QStringLiteral("done"));
}

TEST_F(IpcTest, TheOptionHoldsIncomingSendsUntilTheCallHasReturned)
{
    connectPair();
    m_hookHandler.onCall = [this](int from, const QString &, const ArgumentList &, ResponseListener<ArgumentList> *listener) {
        m_hook->send(from, QStringLiteral("applicationRegistered"), {QStringLiteral("a"), m_appId});
        listener->success({m_appId});
    };
    // With the fourth argument true, sends that arrive during the call are held back, and
    // dispatchMessages delivers them afterwards.
    const FunctionCallResult<ArgumentList> result = m_controller->callFunc(m_appId, QStringLiteral("run"), {}, true);
    ASSERT_TRUE(result.succeeded());
    EXPECT_FALSE(m_controllerHandler.hasSend(QStringLiteral("applicationRegistered")));
    EXPECT_TRUE(m_controller->dispatchMessages());
    EXPECT_TRUE(m_controllerHandler.hasSend(QStringLiteral("applicationRegistered")));

    // Without the option the same send arrives during the call.
    m_controllerHandler.sends.clear();
    m_controller->callFunc(m_appId, QStringLiteral("run"), {}, false);
    EXPECT_TRUE(m_controllerHandler.hasSend(QStringLiteral("applicationRegistered")));
}

TEST_F(IpcTest, ACallWithoutReplyEndsAfterTheResponseTimeout)
{
    connectPair();
    std::vector<ResponseListener<ArgumentList> *> unanswered;
    // Listeners are stored and never answered, so the call can only end by timing out.
    m_hookHandler.onCall = [&](int, const QString &, const ArgumentList &, ResponseListener<ArgumentList> *listener) {
        unanswered.push_back(listener);
    };
    // A timeout of 1 keeps the wait short, and ErrorCode::Timeout marks the way the call ended.
    m_controller->setResponseTimeout(1);
    EXPECT_EQ(m_controller->responseTimeout(), 1);
    const FunctionCallResult<ArgumentList> result = m_controller->callFunc(m_appId, QStringLiteral("silent"), {});
    EXPECT_EQ(result.errorCode(), ErrorCode::Timeout);
    EXPECT_TRUE(result.errorText().contains(QLatin1String("No reply"))) << qPrintable(result.errorText());
    // A late answer goes nowhere, and the connection stays usable.
    unanswered.front()->success({1});
    // With onCall cleared, the handler's default answer lets the next call succeed.
    m_hookHandler.onCall = nullptr;
    bool error = false;
    m_controller->call(m_appId, QStringLiteral("next"), {}, &error);
    EXPECT_FALSE(error);
}

TEST_F(IpcTest, APeerThatClosesMidCallEndsTheCallWithAnError)
{
    connectPair();
    // The hook drops the listener unanswered and closes its socket. The controller's call fails,
    // its own connection stays open, and it later receives appExited.
    m_hookHandler.onCall = [this](int, const QString &, const ArgumentList &, ResponseListener<ArgumentList> *listener) {
        delete listener;
        m_hook->closeSocket();
    };
    const FunctionCallResult<ArgumentList> result = m_controller->callFunc(m_appId, QStringLiteral("die"), {});
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.errorText().contains(QLatin1String("closed its connection"))) << qPrintable(result.errorText());
    EXPECT_TRUE(m_controller->isOpen());
    ASSERT_TRUE(waitUntil([&] { return m_controllerHandler.hasSend(QStringLiteral("appExited")); }));
}

TEST_F(IpcTest, TheServerGoingAwayMidCallClosesTheConnection)
{
    connectPair();
    int closedSignals = 0;
    QObject::connect(m_controller.get(), &AsyncIPC::connectionClosed, [&] { ++closedSignals; });
    // Stopping the server in the middle of a call closes the controller's connection.
    // connectionClosed fires once, the handler counts one close, and later dispatches and calls
    // fail.
    m_hookHandler.onCall = [this](int, const QString &, const ArgumentList &, ResponseListener<ArgumentList> *listener) {
        delete listener;
        m_server->stop();
    };
    const FunctionCallResult<ArgumentList> result = m_controller->callFunc(m_appId, QStringLiteral("x"), {});
    EXPECT_TRUE(result.failed());
    ASSERT_TRUE(waitUntil([&] { return closedSignals == 1; }));
    EXPECT_EQ(m_controllerHandler.closed, 1);
    EXPECT_FALSE(m_controller->isOpen());
    EXPECT_FALSE(m_controller->dispatchMessages());
    bool error = false;
    EXPECT_FALSE(m_controller->call(QStringLiteral("info"), {QStringLiteral("javaPath")}, &error).isValid());
    EXPECT_TRUE(error);
}

TEST_F(IpcTest, AHandlerMayDeleteItsOwnConnection)
{
    connectPair();
    // The connection is deleted from inside its own dispatch, and the send that follows must not
    // reach it.
    m_controllerHandler.onSend = [this](int, const QString &name, const ArgumentList &) {
        if (name == QLatin1String("bye"))
            m_controller.reset();
    };
    m_hook->send(QStringLiteral("bye"), {});
    m_hook->send(QStringLiteral("afterBye"), {});
    ASSERT_TRUE(waitUntil([&] { return !m_controller; }));
    // The rest of what arrived is dropped with the connection, and the hook learns its
    // owner has gone once it asks.
    ASSERT_TRUE(waitUntil([&] {
        // The hook keeps calling until a call fails, because the controller's departure reaches it
        // only after some delay.
        bool error = false;
        m_hook->call(QStringLiteral("ping"), {}, &error);
        return error;
    }));
}

TEST_F(IpcTest, ANullChannelIsNeverOpen)
{
    RecordingHandler handler;
    // With a null channel the IPC has no connection. It is not open, has an invalid id and sends
    // to no one, its calls fail, and closeSocket may still be called.
    IPC ipc(NullMessageChannel(), controllerData(), &handler);
    EXPECT_FALSE(ipc.isOpen());
    EXPECT_EQ(ipc.appId(), AsyncIPC::InvalidAddress);
    EXPECT_EQ(ipc.send(QStringLiteral("x"), {}), 0);
    bool error = false;
    EXPECT_FALSE(ipc.call(QStringLiteral("info"), {}, &error).isValid());
    EXPECT_TRUE(error);
    EXPECT_FALSE(ipc.dispatchMessages());
    ipc.closeSocket();
}

TEST_F(IpcTest, ConnectingToNoServerSaysWhy)
{
    // Listening and then closing gives a local port nothing listens on any more, so the connection
    // is refused.
    QTcpServer unused;
    ASSERT_TRUE(unused.listen(QHostAddress::LocalHost));
    const quint16 port = unused.serverPort();
    unused.close();
    const FunctionCallResult<IPC *> result = IPC::connectTo(SocketAddress{QStringLiteral("127.0.0.1"), port}, controllerData());
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(result.value(), nullptr);
    EXPECT_EQ(result.errorCode(), ErrorCode::Failed);
    EXPECT_TRUE(result.errorText().contains(QLatin1String("Could not connect"))) << qPrintable(result.errorText());
    // A refused connection says how to get a server there.
    EXPECT_TRUE(result.errorText().contains(
        QStringLiteral("no server listens there: start one with \"pravikserver --port %1\", or let a suite run start its "
                       "own with --local")
            .arg(port)))
        << qPrintable(result.errorText());
}

// A server that answered and turned the connection away is told apart from no server: only
// then can a missing or wrong token be the cause.
TEST_F(IpcTest, AConnectionTheServerTurnsAwayIsLostNotRefused)
{
    // Both an empty secret and a wrong one are rejected with ConnectionLost and "Authentication
    // failed", unlike the Failed code of a refused connection.
    for (const QByteArray &secret : {QByteArray(), QByteArray("guessed")}) {
        AsyncIPC::ClientData data = controllerData();
        data.secret = secret;
        const FunctionCallResult<IPC *> result = IPC::connectTo(address(), data);
        ASSERT_TRUE(result.failed()) << secret.constData();
        EXPECT_EQ(result.errorCode(), ErrorCode::ConnectionLost) << qPrintable(result.errorText());
        EXPECT_TRUE(result.errorText().contains(QLatin1String("Authentication failed"))) << qPrintable(result.errorText());
    }
}

// Worker-thread use: connect and call asynchronously from a thread with its own loop.
class AsyncClient : public QObject, public ResponseListener<AsyncIPC *>, public ResponseListener<ArgumentList>
{
public:
    // The first callback gets the connection result. On failure it records the text and releases
    // the semaphore. On success it takes ownership of the connection and starts an asynchronous
    // info call, with itself as listener.
    void response(FunctionCallResult<AsyncIPC *> result) override
    {
        if (result.failed()) {
            error = result.errorText();
            finished.release();
            return;
        }
        ipc.reset(result.value());
        connectionAppId = ipc->appId();
        ipc->asyncCall(AsyncIPC::InvalidAddress, QStringLiteral("info"), {QStringLiteral("AUTTimeout"), QString(), QString()}, this);
    }
    // The second callback records the answer or error and the thread it ran on, then drops the
    // connection before releasing. The main thread reads the fields only after the worker is done
    // with them.
    void response(FunctionCallResult<ArgumentList> result) override
    {
        if (result.failed())
            error = result.errorText();
        else
            answer = result.value().first().toString();
        answerThread = QThread::currentThread();
        ipc.reset();
        finished.release();
    }

    std::unique_ptr<AsyncIPC> ipc;
    int connectionAppId = -1;
    QString answer;
    QString error;
    QThread *answerThread = nullptr;
    // Released exactly once per run, by whichever callback ends it.
    QSemaphore finished;
};

TEST_F(IpcTest, AsyncConnectAndCallWorkFromAWorkerThread)
{
    QThread worker;
    worker.start();
    AsyncClient client;
    // Moving the client to the worker makes invokeMethod run the lambda on the worker's loop, so
    // the connection is created and used on that thread.
    client.moveToThread(&worker);
    const quint16 port = m_server->port();
    QMetaObject::invokeMethod(&client, [&client, port] {
        AsyncIPC::connectTo(QStringLiteral("127.0.0.1"), port, controllerData(QStringLiteral("VideoCapture")),
                            static_cast<ResponseListener<AsyncIPC *> *>(&client));
    });
    // Waits up to 30000 ms for the single release before checking the results.
    ASSERT_TRUE(client.finished.tryAcquire(1, 30000));
    worker.quit();
    worker.wait();
    EXPECT_TRUE(client.error.isEmpty()) << qPrintable(client.error);
    EXPECT_GT(client.connectionAppId, 0);
    // The server answers AUTTimeout with "20", and the answer must arrive on the worker thread.
    EXPECT_EQ(client.answer, QStringLiteral("20"));
    EXPECT_EQ(client.answerThread, &worker);
}

TEST_F(IpcTest, AsyncConnectToNoServerAnswersWithAnError)
{
    QTcpServer unused;
    ASSERT_TRUE(unused.listen(QHostAddress::LocalHost));
    const quint16 port = unused.serverPort();
    unused.close();
    AsyncClient client;
    // A refused connection reaches the first callback, which sets error and releases the semaphore
    // that waitUntil watches.
    AsyncIPC::connectTo(QStringLiteral("127.0.0.1"), port, controllerData(), static_cast<ResponseListener<AsyncIPC *> *>(&client));
    ASSERT_TRUE(waitUntil([&] { return client.finished.available() > 0; }));
    EXPECT_TRUE(client.error.contains(QLatin1String("Could not connect"))) << qPrintable(client.error);
}

} // namespace
} // namespace Pravik
