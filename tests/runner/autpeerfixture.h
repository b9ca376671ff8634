#pragma once

// A relay server in this process and fake AUTs written on the IPC library, each claimed by
// a connection of the runner under test, with the context the runner keeps for it.

#include "runner/runner.h"
#include "runner/runnersocket.h"

#include "../support/serverthread.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Pravik::Testing {

struct FakeAut
{
    std::unique_ptr<IPC> hook;
    RecordingHandler handler;
    RunnerSocket *socket = nullptr;
    SharedPtr<ApplicationContext> context;
};

class AutPeerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test programs have no Qt main of their own.
        if (!QCoreApplication::instance())
            m_application = std::make_unique<QCoreApplication>(m_argc, m_argv);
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
        Runner::setServerHost(QStringLiteral("127.0.0.1"));
        Runner::setServerPort(m_server->port());
    }
    void TearDown() override
    {
        m_auts.clear();
        destroyRunner();
        Runner::setServerPort(0);
        Runner::setServerHost(QString());
        m_server->stop();
        m_server.reset();
        m_application.reset();
    }
    // The runner goes before the server and the application object.
    virtual void destroyRunner() = 0;

    // Connects a hook, claims it over a connection of the runner's own (or the runner's
    // server connection) and lists its context.
    FakeAut *addAut(Runner &runner, const QString &name, bool ownConnection = true)
    {
        auto aut = std::make_unique<FakeAut>();
        // The runner's connection first: the server announces a hook that connects on its own
        // to every controller, and the runner would pick it up itself before the claim below.
        QString error;
        aut->socket = ownConnection ? runner.connectToServer(QStringLiteral("127.0.0.1"), m_server->port(), &error)
                                    : runner.defaultSocket();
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
        runner.addApplicationContext(aut->context);
        m_auts.push_back(std::move(aut));
        return m_auts.back().get();
    }

    int m_argc = 1;
    char m_name[16] = "runner_tests";
    char *m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_application;
    QTemporaryDir m_dir;
    std::unique_ptr<ServerThread> m_server;
    std::vector<std::unique_ptr<FakeAut>> m_auts;
};

} // namespace Pravik::Testing
