#pragma once

// A Runner against a real relay server in this process, with fake AUTs written on the IPC
// library: each fake AUT is a hook connection that one runner connection has claimed, and
// the context the runner keeps for it. Qt messages are captured so tests can look for them.

#include "runner/runner.h"
#include "runner/runnersocket.h"

#include "../support/serverthread.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Pravik::Testing {

inline QMutex s_logMutex;
inline QStringList s_log;

inline void captureMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&s_logMutex);
    s_log << message;
}

inline bool logged(const QString &message)
{
    QMutexLocker lock(&s_logMutex);
    return s_log.contains(message);
}

inline bool loggedPart(const QString &part)
{
    QMutexLocker lock(&s_logMutex);
    for (const QString &line : qAsConst(s_log)) {
        if (line.contains(part))
            return true;
    }
    return false;
}

inline void clearLog()
{
    QMutexLocker lock(&s_logMutex);
    s_log.clear();
}

inline QString logText()
{
    QMutexLocker lock(&s_logMutex);
    return s_log.join(QLatin1Char('\n'));
}

struct FakeAut
{
    std::unique_ptr<IPC> hook;
    RecordingHandler handler;
    RunnerSocket *socket = nullptr;
    SharedPtr<ApplicationContext> context;
};

template<typename RunnerType>
class AutPeerTest : public ::testing::Test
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
        clearLog();
        m_previousHandler = qInstallMessageHandler(captureMessages);
        m_runner = std::make_unique<RunnerType>();
    }
    void TearDown() override
    {
        m_auts.clear();
        m_runner.reset();
        qInstallMessageHandler(m_previousHandler);
        Runner::setServerPort(0);
        Runner::setServerHost(QString());
        m_server->stop();
        m_server.reset();
        m_application.reset();
    }

    // Connects a hook, claims it over a connection of its own and lists its context.
    FakeAut *addAut(const QString &name, bool ownConnection = true)
    {
        auto aut = std::make_unique<FakeAut>();
        // The runner's connection first: the server announces a hook that connects on its own
        // to every controller, and the runner would pick it up itself before the claim below.
        QString error;
        aut->socket = ownConnection ? m_runner->connectToServer(QStringLiteral("127.0.0.1"), m_server->port(), &error)
                                    : m_runner->defaultSocket();
        EXPECT_TRUE(aut->socket) << qPrintable(error);
        if (!aut->socket)
            return nullptr;
        FunctionCallResult<IPC *> hook = IPC::connectTo(SocketAddress{QStringLiteral("127.0.0.1"), m_server->port()},
                                                        hookData());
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
        m_runner->addApplicationContext(aut->context);
        m_auts.push_back(std::move(aut));
        return m_auts.back().get();
    }

    int m_argc = 1;
    char m_name[16] = "runner_tests";
    char *m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_application;
    QTemporaryDir m_dir;
    std::unique_ptr<ServerThread> m_server;
    std::unique_ptr<RunnerType> m_runner;
    std::vector<std::unique_ptr<FakeAut>> m_auts;
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace Pravik::Testing
