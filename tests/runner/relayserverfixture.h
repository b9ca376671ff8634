#pragma once

// Runner tests against peers on the real IPC library: a relay server on its own thread in
// this process, and fake AUTs, each a hook connection that a runner connection has claimed.

#include "runner/runsession.h"
#include "runner/runnersocket.h"

#include "support/messagecapture.h"
#include "support/scopedapplication.h"
#include "support/serverthread.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace Pravik::Testing {

// A fake AUT: its hook connection, what reached the hook, the runner connection that claimed
// it and the context the runner keeps for it.
struct FakeAut
{
    std::unique_ptr<IPC> hook;
    RecordingHandler handler;
    RunnerSocket *socket = nullptr;
    SharedPtr<ApplicationContext> context;
};

// The Qt application object, a temporary directory, and a relay server whose settings live
// there, with the runner's server host and port pointing at it. Fixtures that own a runner
// end it in destroyRunner().
class RelayServerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_application.emplace("runner_tests");
        ASSERT_TRUE(m_dir.isValid());
        Server::Options options;
        options.port = 0;
        options.settingsPath = m_dir.filePath(QStringLiteral("server.ini"));
        // Not the library's default, so that taking it over shows.
        QFile settings(options.settingsPath);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[General]\nResponseTimeout = 7\n");
        settings.close();
        m_server = std::make_unique<ServerThread>(options);
        ASSERT_TRUE(m_server->startServer()) << qPrintable(m_server->error());
    }
    void TearDown() override
    {
        m_auts.clear();
        destroyRunner();
        m_messageCapture.reset();
        if (m_server)
            m_server->stop();
        m_server.reset();
        m_application.reset();
    }
    // The runner goes after the fake AUTs and before the server and the application object.
    virtual void destroyRunner() {}

    // What the entry would hand a runner of this test: the relay server's address.
    ProcessSettings processSettings() const
    {
        ProcessSettings process;
        process.serverHost = QStringLiteral("127.0.0.1");
        process.serverPort = m_server->port();
        return process;
    }

    // Keeps Qt messages for logged() and its kin until the test ends.
    void captureMessages() { m_messageCapture = std::make_unique<MessageCapture>(); }

    // Connects a hook, claims it over a connection of the runner's own (or the runner's server
    // connection) and lists its context with the runner; null, with a test failure, when that
    // fails. The fake AUT lives until the test ends.
    FakeAut *addAut(RunSession &session, const QString &name, bool ownConnection = true)
    {
        return addAut(session.connections(), session.contexts(), name, ownConnection);
    }
    // The same for a service built alone over connections and contexts.
    FakeAut *addAut(AutConnections &connections, ApplicationContexts &contexts, const QString &name,
                    bool ownConnection = true)
    {
        auto aut = std::make_unique<FakeAut>();
        // The runner's connection first: the server announces a hook that connects on its own
        // to every controller, and the runner would pick it up itself before the claim below.
        QString error;
        aut->socket = ownConnection ? connections.connectToServer(QStringLiteral("127.0.0.1"), m_server->port(), &error)
                                    : connections.defaultSocket();
        EXPECT_TRUE(aut->socket) << qPrintable(error);
        if (!aut->socket)
            return nullptr;
        FunctionCallResult<IPC *> hook =
            IPC::connectTo(SocketAddress{QStringLiteral("127.0.0.1"), m_server->port()}, hookData());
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
        contexts.add(aut->context);
        m_auts.push_back(std::move(aut));
        return m_auts.back().get();
    }

    std::optional<ScopedApplication> m_application;
    QTemporaryDir m_dir;
    std::unique_ptr<ServerThread> m_server;
    std::vector<std::unique_ptr<FakeAut>> m_auts;

private:
    std::unique_ptr<MessageCapture> m_messageCapture;
};

// The relay server with a runner of RunnerType made for each test, its Qt messages kept.
template<typename RunnerType>
class RunnerFixture : public RelayServerFixture
{
protected:
    void SetUp() override
    {
        RelayServerFixture::SetUp();
        if (HasFatalFailure())
            return;
        captureMessages();
        m_runner = std::make_unique<RunnerType>(processSettings());
    }
    void destroyRunner() override { m_runner.reset(); }

    using RelayServerFixture::addAut;
    FakeAut *addAut(const QString &name, bool ownConnection = true)
    {
        return RelayServerFixture::addAut(*m_runner, name, ownConnection);
    }

    std::unique_ptr<RunnerType> m_runner;
};

} // namespace Pravik::Testing
