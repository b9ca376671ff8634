#pragma once

#include "hook/hookcontext.h"
#include "hook/hookenvironment.h"
#include "hook/hookpeer.h"
#include "ipc/ipcresponsehandleriface.h"

#include <QObject>
#include <QPointer>

class QTcpServer;

namespace Pravik {

class AsyncIPC;

// The hook inside one application: its connection to the server (made, or accepted in the
// listening mode), its registration, and the dispatch of every message to the handler
// modules. Lives on the GUI thread from QCoreApplication's constructor to its destructor.
class HookAgent : public QObject, public IPCResponseHandlerIface, public HookPeer
{
    Q_OBJECT

public:
    explicit HookAgent(const HookEnvironment &environment, QObject *parent = nullptr);
    ~HookAgent() override;

    // Connects, or starts listening; failures are written to standard error, and the
    // application runs on without the hook.
    void start();

    HookContext &context() { return m_context; }

    // HookPeer
    int applicationId() const override;
    bool isConnected() const override;
    bool sendToOwner(const QString &name, const ArgumentList &args) override;
    bool sendTo(int connectionId, const QString &name, const ArgumentList &args) override;

    // IPCResponseHandlerIface
    void handleSend(int appId, const QString &name, const ArgumentList &args) override;
    void handleCall(int appId, const QString &name, const ArgumentList &args,
                    ResponseListener<ArgumentList> *listener) override;
    void handleError(const QString &message) override;
    void connectionClosed() override;

    // Milliseconds the application waits for "exitDone" after "appAboutToExit".
    static constexpr int ExitDoneTimeoutMs = 5000;
    // Milliseconds an abandoned application has to end on TERM before it is killed.
    static constexpr int AbandonedKillGraceMs = 3000;

signals:
    void exitDoneReceived();

private:
    void connectToServer();
    void listen();
    void onNewConnection();
    void adopt(AsyncIPC *ipc);
    void onAboutToQuit();
    // The connection the server gave this process is gone without the test letting go of it.
    void endAbandonedApplication();

    HookEnvironment m_environment;
    HookContext m_context;
    AsyncIPC *m_ipc = nullptr;
    QTcpServer *m_listener = nullptr;
    bool m_exitDone = false;
    bool m_quitting = false;
    // The server said the test lets the application go before it closed the connection.
    bool m_detachAnnounced = false;
};

} // namespace Pravik
