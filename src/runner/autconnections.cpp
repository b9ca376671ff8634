/*
 * Carries the runner's IPC traffic. Sends and posts go to the socket of an appid, found through
 * ApplicationContexts, while calls, unaddressed sends and broadcasts to the server use the default
 * socket. defaultSocket() creates the server socket lazily; when the server cannot be reached, it
 * caches a connection that is never open. Incoming sends reach handlers registered by name with
 * route(). They are held in a queue while sending is blocked, or while current is fixated and they
 * come from another AUT, and they are replayed once both are lifted. A call can run a nested event
 * loop when the AUT sends "waitForFinish", and a value from "waitForFinishDone" replaces the
 * innermost running call's reply.
 */
#include "runner/autconnections.h"

#include "runner/applicationcontexts.h"
#include "runner/controllerconnection.h"
#include "runner/runnersocket.h"

#include "ipc/ipc.h"
#include "shared/startcodes.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(connectionTrace, "pravik.runner.socket", QtWarningMsg)

namespace Pravik {

AutConnections::AutConnections(ApplicationContexts &contexts, Events &events, QObject *socketParent)
    : m_contexts(contexts)
    , m_events(events)
    , m_socketParent(socketParent)
    , m_finishTimer(std::make_unique<QTimer>())
{
    m_finishTimer->setSingleShot(true);
    // The timeout ends a wait that "waitForFinish" started when "waitForFinishDone" never comes.
    QObject::connect(m_finishTimer.get(), &QTimer::timeout, m_finishTimer.get(), [this] { abortWaitForFinish(); });
    // A null warning text turns off the argument-count check, so these two routes take any number
    // of arguments.
    route("waitForFinish", 0, 0, nullptr, [this](const IncomingSend &message) {
        m_waitingForFinish = true;
        // The response timeout is scaled by 1000 for the timer's milliseconds; for example, 20
        // becomes 20000.
        m_finishTimer->start(message.socket->ipc()->responseTimeout() * 1000);
    });
    route("waitForFinishDone", 0, 0, nullptr, [this](const IncomingSend &message) { finishDelayedCall(message.args); });
}

AutConnections::~AutConnections()
{
    dropServerSocket();
}

void AutConnections::route(const char *name, int minArguments, int maxArguments, const char *countWarning,
                           Handler handle)
{
    m_routes.insert(QLatin1String(name), Route{minArguments, maxArguments, countWarning, std::move(handle)});
}

void AutConnections::unroute(const char *name)
{
    m_routes.remove(QLatin1String(name));
}

RunnerSocket *AutConnections::connectToServer(const QString &host, quint16 port, QString *error)
{
    const FunctionCallResult<IPC *> connection = connectController(host, port, QStringLiteral("TestRunner"));
    if (connection.failed()) {
        if (error)
            *error = connection.errorText();
        return nullptr;
    }
    // A port of 0 is recorded on the socket as DefaultServerPort, and the socket is owned by
    // m_socketParent.
    auto *socket = new RunnerSocket(connection.value(), this, host, port == 0 ? DefaultServerPort : port);
    socket->setParent(m_socketParent);
    return socket;
}

RunnerSocket *AutConnections::defaultSocket()
{
    if (m_serverSocket)
        return m_serverSocket;
    const AutAddress server = m_events.serverAddress();
    QString failure;
    m_serverSocket = connectToServer(server.host, server.port, &failure);
    if (m_serverSocket)
        return m_serverSocket;
    // The failure is reported and the placeholder is cached, so later calls neither retry nor
    // report again.
    m_events.serverUnreachable(failure);
    // Without a server the run goes on over a connection that is never open, so that every
    // use of the server socket stays safe.
    AsyncIPC::ClientData data;
    data.name = QStringLiteral("TestRunner");
    auto *ipc = new IPC(NullMessageChannel(), data, nullptr);
    m_serverSocket = new RunnerSocket(ipc, this, server.host, server.port);
    m_serverSocket->setParent(m_socketParent);
    return m_serverSocket;
}

void AutConnections::dropServerSocket()
{
    // Deleting null does nothing, so this also holds when no server socket was ever made.
    delete m_serverSocket;
    m_serverSocket = nullptr;
}

QList<RunnerSocketInterface *> AutConnections::activeSockets()
{
    QList<RunnerSocketInterface *> sockets;
    // This creates the server socket if needed. It is listed first and only once, even when a
    // context shares it, and contexts without a connection are skipped.
    RunnerSocketInterface *server = defaultSocket();
    sockets << server;
    for (const SharedPtr<ApplicationContext> &context : m_contexts.list()) {
        if (context->socket && context->socket != server)
            sockets << context->socket;
    }
    return sockets;
}

void AutConnections::dispatchAll()
{
    const QList<RunnerSocketInterface *> sockets = activeSockets();
    for (RunnerSocketInterface *socket : sockets)
        socket->ipc()->dispatchMessages();
}

RunnerSocketInterface *AutConnections::socket(int appid) const
{
    return m_contexts.socket(appid);
}

bool AutConnections::connectionLost(int appid) const
{
    // An AUT whose context is gone has exited, even while the runner keeps its connection
    // to answer it.
    const RunnerSocketInterface *connection = m_contexts.find(appid)->socket;
    return !connection || !connection->isOpen();
}

int AutConnections::send(const QString &name, const ArgumentList &args)
{
    return defaultSocket()->ipc()->send(name, args);
}

int AutConnections::broadcast(const QString &name, const ArgumentList &args)
{
    return defaultSocket()->ipc()->send(AsyncIPC::BroadcastAddress, name, args);
}

int AutConnections::send(int appid, const QString &name, const ArgumentList &args)
{
    RunnerSocketInterface *connection = socket(appid);
    if (!connection) {
        qCDebug(connectionTrace).noquote() << "send: no connection to application" << appid << "for" << name;
        return 0;
    }
    // Without a connection, the message is logged and 0 is answered; otherwise it goes to that
    // appid over the AUT's own connection.
    return connection->ipc()->send(appid, name, args);
}

int AutConnections::post(int appid, const QString &name, const ArgumentList &args)
{
    RunnerSocketInterface *connection = socket(appid);
    if (!connection) {
        qCDebug(connectionTrace).noquote() << "post: no connection to application" << appid << "for" << name;
        return 0;
    }
    return connection->ipc()->post(appid, name, args);
}

QVariant AutConnections::call(const QString &name, const ArgumentList &args)
{
    bool failed = false;
    const QVariant answer = defaultSocket()->ipc()->call(name, args, &failed);
    if (failed) {
        // A failed call to the server is reported as not responding with appid -1 and answered
        // with an invalid QVariant.
        m_events.notResponding(-1);
        return QVariant();
    }
    return answer;
}

FunctionCallResult<QVariant> AutConnections::callAut(int appid, const QString &name, const ArgumentList &args)
{
    bool failed = false;
    const QVariant answer = call(appid, name, args, &failed);
    // Passing an error flag keeps call() from raising lost or not-responding events; the failure
    // becomes a failed result instead.
    if (failed)
        return FunctionCallResult<QVariant>::failure(QStringLiteral("The call of '%1' failed").arg(name));
    return answer;
}

QVariant AutConnections::call(int appid, const QString &name, const ArgumentList &args, bool *error)
{
    RunnerSocketInterface *connection = socket(appid);
    if (!connection) {
        qCDebug(connectionTrace).noquote() << "call: no connection to application" << appid << "for" << name;
        return QVariant();
    }
    IPC *ipc = connection->ipc();
    // wasWaiting marks a wait that was already running, so only the call during which
    // "waitForFinish" arrived runs the loop below.
    const bool wasWaiting = m_waitingForFinish;
    // Listed before the call: an AUT that finishes at once may send "waitForFinishDone" right
    // behind its reply, and that value must not be lost.
    PendingCallResult pending;
    m_runningCalls.append(&pending);
    bool failed = false;
    const QVariant answer = ipc->call(appid, name, args, &failed);
    // A finish value that arrived during the call itself wins over the reply.
    if (!pending.replaced)
        pending.value = failed ? QVariant() : answer;

    if (m_waitingForFinish && !wasWaiting) {
        // The timer only wakes the event loop up, so that a connection that closed or an
        // aborted wait is noticed even when nothing else arrives.
        QTimer wakeUp;
        wakeUp.start(25);
        // The connection may go away while events are processed.
        QPointer<IPC> guard(ipc);
        while (m_waitingForFinish && guard && guard->isOpen()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (guard)
                guard->dispatchMessages();
        }
        if (m_waitingForFinish) {
            // The connection went away: no "waitForFinishDone" can come any more, and a
            // flag left set would keep every later call from waiting for its finish.
            m_finishTimer->stop();
            m_waitingForFinish = false;
        }
    }

    // The call is taken off the list before its value is read, so a later "waitForFinishDone" goes
    // to the enclosing call, if any.
    m_runningCalls.removeOne(&pending);
    const QVariant result = pending.value;
    // With an error pointer, the caller handles the failure and no event is raised. Otherwise, a
    // missing or closed connection counts as lost, and a live one as not responding.
    if (failed) {
        if (error) {
            *error = true;
        } else if (connectionLost(appid)) {
            // Only an AUT that is there and silent hangs the run.
            m_events.lostDuringCall(appid);
        } else {
            m_events.notResponding(appid);
        }
        return QVariant();
    }
    return result;
}

void AutConnections::finishDelayedCall(const ArgumentList &args)
{
    m_finishTimer->stop();
    // Any report ends the wait, but only one with exactly one argument carries a value; it goes to
    // the innermost call, the last one listed.
    if (args.size() == 1) {
        if (m_runningCalls.isEmpty()) {
            qCWarning(connectionTrace, "Delayed finish return value lost");
        } else {
            m_runningCalls.last()->value = args.at(0);
            m_runningCalls.last()->replaced = true;
        }
    }
    m_waitingForFinish = false;
}

void AutConnections::blockProcessSend(bool block)
{
    m_processSendBlocked = block;
    // The queue is replayed only when neither blocking nor fixation is on.
    if (!m_processSendBlocked && !m_contextFixated)
        flushProcessSendQueue();
}

void AutConnections::fixateCurrentContext(bool fixate)
{
    m_contextFixated = fixate;
    if (!m_processSendBlocked && !m_contextFixated)
        flushProcessSendQueue();
}

void AutConnections::flushProcessSendQueue()
{
    // Each message is tried once: one that is held again goes to the back, behind the others
    // held again, so their order stays.
    for (int remaining = m_queuedSends.size(); remaining > 0 && !m_queuedSends.isEmpty() && !m_processSendBlocked;
         --remaining) {
        const QueuedSend held = m_queuedSends.dequeue();
        // A held message without a connection is dropped instead of being handled.
        if (!held.socket) {
            qCDebug(connectionTrace).noquote() << "dropping held" << held.name << "of a closed connection";
            continue;
        }
        processSend(held.address, held.name, held.args, held.socket);
    }
}

SharedPtr<ApplicationContext> AutConnections::contextOf(const RunnerSocketInterface *socket) const
{
    for (const SharedPtr<ApplicationContext> &context : m_contexts.list()) {
        if (context->socket == socket)
            return context;
    }
    return ApplicationContext::empty();
}

void AutConnections::processSend(const AutAddress &address, const QString &name, const ArgumentList &args,
                                 RunnerSocket *socket)
{
    const SharedPtr<ApplicationContext> sender = contextOf(socket);
    // Messages are held while sending is blocked, or while current is fixated and the sender is an
    // AUT other than the current one; a sender without a listed context (appid -1) passes. For
    // example, with AUT 2 current and fixated, a send from AUT 3 waits in the queue.
    if (m_processSendBlocked
        || (m_contextFixated && sender->appid != -1 && sender->appid != m_contexts.current()->appid)) {
        m_queuedSends.enqueue(QueuedSend{address, name, args, socket});
        return;
    }

    const auto route = m_routes.constFind(name);
    if (route == m_routes.constEnd()) {
        qCDebug(connectionTrace).noquote() << "Unknown function" << name;
        return;
    }
    // The argument count is checked only for routes registered with a warning text; a count out of
    // range logs that text and drops the message.
    if (route->countWarning && (args.size() < route->minArguments || args.size() > route->maxArguments)) {
        qCWarning(connectionTrace, "%s", route->countWarning);
        return;
    }
    // A copy: the handler may register routes or end the service's run while it works.
    const Handler handle = route->handle;
    handle(IncomingSend{address, name, args, socket, sender});
}

// Every incoming call fails, whatever its name: the runner serves sends only.
FunctionCallResult<QVariant> AutConnections::processCall(const QString &name, const ArgumentList &)
{
    qCDebug(connectionTrace).noquote() << "Unknown function" << name;
    return FunctionCallResult<QVariant>::failure(
        QStringLiteral("pravikrunner does not serve calls: unknown function '%1'").arg(name));
}

// Broadcasts, communication errors and a closed server connection are passed on to the events
// interface unchanged.
void AutConnections::processBroadcast(const AutAddress &address, const QString &name, const ArgumentList &args)
{
    m_events.broadcastReceived(address, name, args);
}

void AutConnections::processError(const QString &message)
{
    m_events.communicationError(message);
}

void AutConnections::processConnectionClosed()
{
    m_events.serverConnectionClosed();
}

} // namespace Pravik
