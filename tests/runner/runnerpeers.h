#pragma once

// Runner tests against peers on the real IPC library: a relay server in this process and
// fake AUTs that a runner connection has claimed.

#include "runner/runner.h"
#include "runner/runnersocket.h"

#include "../support/serverthread.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace Pravik::Testing {

// A fake AUT: a hook connection that one runner connection has claimed, and the context the
// runner keeps for it.
struct FakeAut
{
    std::unique_ptr<IPC> hook;
    RecordingHandler handler;
    RunnerSocket *socket = nullptr;
    SharedPtr<ApplicationContext> context;
};

// A relay server on its own thread whose settings live in directory, with a response
// timeout of 7 s (not the library's default, so that taking it over shows). The runner's
// server host and port point at it; null, with a test failure, when it cannot listen.
inline std::unique_ptr<ServerThread> startRelayServer(const QTemporaryDir &directory)
{
    Server::Options options;
    options.port = 0;
    options.settingsPath = directory.filePath(QStringLiteral("server.ini"));
    QFile settings(options.settingsPath);
    EXPECT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[General]\nResponseTimeout = 7\n");
    settings.close();
    auto server = std::make_unique<ServerThread>(options);
    if (!server->startServer()) {
        ADD_FAILURE() << qPrintable(server->error());
        return nullptr;
    }
    Runner::setServerHost(QStringLiteral("127.0.0.1"));
    Runner::setServerPort(server->port());
    return server;
}

// Connects a hook, claims it over a connection of its own (or the server connection) and
// lists its context with the runner; null, with a test failure, when that fails.
inline std::unique_ptr<FakeAut> addFakeAut(Runner *runner, quint16 port, const QString &name,
                                           bool ownConnection = true)
{
    auto aut = std::make_unique<FakeAut>();
    // The runner's connection first: the server announces a hook that connects on its own to
    // every controller, and the runner would pick it up itself before the claim below.
    QString error;
    aut->socket = ownConnection ? runner->connectToServer(QStringLiteral("127.0.0.1"), port, &error)
                                : runner->defaultSocket();
    EXPECT_TRUE(aut->socket) << qPrintable(error);
    if (!aut->socket)
        return nullptr;
    FunctionCallResult<IPC *> hook = IPC::connectTo(SocketAddress{QStringLiteral("127.0.0.1"), port}, hookData());
    EXPECT_TRUE(hook.succeeded()) << qPrintable(hook.errorText());
    if (hook.failed())
        return nullptr;
    aut->hook.reset(hook.value());
    aut->hook->setResponseHandler(&aut->handler);
    const int appid = aut->hook->appId();
    EXPECT_EQ(aut->socket->ipc()->call(QStringLiteral("waitForClient"), {appid}).toInt(), appid);
    aut->context = SharedPtr<ApplicationContext>(new ApplicationContext(appid, name));
    aut->context->socket = aut->socket;
    aut->context->pid = 1000 + appid;
    aut->context->initialized = true;
    runner->addApplicationContext(aut->context);
    return aut;
}

} // namespace Pravik::Testing
