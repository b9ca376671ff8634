#pragma once

#include "runner/autaddress.h"
#include "runner/runnerexport.h"

#include "interpreter/applicationcontext.h"
#include "ipc/argumentlist.h"
#include "shared/functioncallresult.h"
#include "shared/sharedptr.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QObject;
class QTimer;

namespace Pravik {

class ApplicationContexts;
class RunnerSocket;
class RunnerSocketInterface;

// The run's connections to the server and through it to the AUTs: the server connection
// (made on first use), one connection per AUT, sends and blocking calls, and the route table
// of what arrives. While an AUT is being set up, messages of the others are held and
// delivered later, in their order.
class PRAVIK_RUNNER_EXPORT AutConnections
{
public:
    // What the connections cannot settle alone.
    class Events
    {
    public:
        virtual ~Events() = default;
        // Where the server connection goes; the appid is not used.
        virtual AutAddress serverAddress() const = 0;
        // No server connection could be made; the run goes on over one that is never open.
        virtual void serverUnreachable(const QString &text) = 0;
        // A call got no answer while the peer stayed connected: appid's AUT, or the server for -1.
        virtual void notResponding(int appid) = 0;
        // appid's AUT crashed or quit while it had a call: the run goes on without it.
        virtual void lostDuringCall(int appid) = 0;
        virtual void communicationError(const QString &message) = 0;
        virtual void serverConnectionClosed() = 0;
        virtual void broadcastReceived(const AutAddress &address, const QString &name, const ArgumentList &args) = 0;
    };

    // An incoming send as its route's handler sees it.
    struct IncomingSend
    {
        const AutAddress &address;
        const QString &name;
        const ArgumentList &args;
        RunnerSocket *socket;
        // The listed context of the connection; empty for the server connection.
        SharedPtr<ApplicationContext> sender;
    };
    using Handler = std::function<void(const IncomingSend &message)>;

    // Connections are children of socketParent; contexts and events outlive the service.
    AutConnections(ApplicationContexts &contexts, Events &events, QObject *socketParent);
    ~AutConnections();
    AutConnections(const AutConnections &) = delete;
    AutConnections &operator=(const AutConnections &) = delete;

    // What to do with message name. With countWarning, a message with fewer than
    // minArguments or more than maxArguments is not handled and the warning is printed;
    // without it, any number is taken.
    void route(const char *name, int minArguments, int maxArguments, const char *countWarning, Handler handle);
    // From now on the message is not handled.
    void unroute(const char *name);

    // The connection to the server, made on first use.
    RunnerSocket *defaultSocket();
    // Null until defaultSocket() made it.
    RunnerSocket *serverSocket() const { return m_serverSocket; }
    // The server connection ends with its owner, before the AUT connections; that is no lost
    // connection.
    void dropServerSocket();
    // A further connection to a server, a child of the socket parent; null with *error set
    // on failure.
    RunnerSocket *connectToServer(const QString &host, quint16 port, QString *error);
    // The server connection first, then the connection of every listed context.
    QList<RunnerSocketInterface *> activeSockets();
    // Delivers what has arrived on every active connection.
    void dispatchAll();
    // The connection to that AUT, also after its context was removed; null when none.
    RunnerSocketInterface *socket(int appid) const;
    // True once the AUT's context is gone or its connection closed.
    bool connectionLost(int appid) const;

    // Each answers the library's int, 0 when nothing was sent.
    int send(const QString &name, const ArgumentList &args);
    int send(int appid, const QString &name, const ArgumentList &args);
    // A notice that may leave with the next message to that AUT (AsyncIPC::post()).
    int post(int appid, const QString &name, const ArgumentList &args);
    int broadcast(const QString &name, const ArgumentList &args);
    // To the server; a failed call is a peer that does not respond.
    QVariant call(const QString &name, const ArgumentList &args);
    // To that AUT, waiting on when it announces a delayed finish. A failed call sets *error;
    // without error it is a lost connection (the Inspector's last error says so) or an AUT
    // that does not respond.
    QVariant call(int appid, const QString &name, const ArgumentList &args, bool *error = nullptr);
    // The same call, its failure as the result.
    FunctionCallResult<QVariant> callAut(int appid, const QString &name, const ArgumentList &args);
    // Ends the run as for a call that a connected AUT (the server for -1) did not answer.
    void reportNotResponding(int appid) { m_events.notResponding(appid); }
    bool isWaitingForFinish() const { return m_waitingForFinish; }
    // Gives up waiting for a delayed finish.
    void abortWaitForFinish() { m_waitingForFinish = false; }

    // While blocked, incoming messages are queued.
    void blockProcessSend(bool block);
    // While fixated, messages of AUTs other than the current one are queued.
    void fixateCurrentContext(bool fixate);
    void flushProcessSendQueue();
    bool isProcessSendBlocked() const { return m_processSendBlocked; }
    bool isContextFixated() const { return m_contextFixated; }
    int queuedSendCount() const { return m_queuedSends.size(); }

    // What arrives on a connection.
    void processSend(const AutAddress &address, const QString &name, const ArgumentList &args, RunnerSocket *socket);
    // The runner serves no calls: every call is refused.
    FunctionCallResult<QVariant> processCall(const QString &name, const ArgumentList &args);
    void processBroadcast(const AutAddress &address, const QString &name, const ArgumentList &args);
    void processError(const QString &message);
    void processConnectionClosed();

private:
    struct Route
    {
        int minArguments;
        int maxArguments;
        const char *countWarning;
        Handler handle;
    };
    struct QueuedSend
    {
        AutAddress address;
        QString name;
        ArgumentList args;
        QPointer<RunnerSocket> socket;
    };
    // The result of one blocking call to an AUT, owned by the call while it runs. An AUT may
    // finish the work later than its reply: it then sends "waitForFinish" and, once done,
    // "waitForFinishDone" with the real result. Those messages name no call; they belong to
    // the newest call still running, as the AUT answers calls one inside the other.
    struct PendingCallResult
    {
        QVariant value;
        // Set by "waitForFinishDone"; the call's own reply then no longer counts.
        bool replaced = false;
    };

    SharedPtr<ApplicationContext> contextOf(const RunnerSocketInterface *socket) const;
    void finishDelayedCall(const ArgumentList &args);

    ApplicationContexts &m_contexts;
    Events &m_events;
    QObject *m_socketParent;
    RunnerSocket *m_serverSocket = nullptr;
    QHash<QString, Route> m_routes;
    QList<PendingCallResult *> m_runningCalls;
    bool m_waitingForFinish = false;
    std::unique_ptr<QTimer> m_finishTimer;
    bool m_processSendBlocked = false;
    bool m_contextFixated = false;
    QQueue<QueuedSend> m_queuedSends;
};

} // namespace Pravik
