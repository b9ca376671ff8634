// The runner's connections to the server and the AUTs: sends, calls, and the handling of
// what the AUTs send, including holding their messages while another AUT is being set up.

#include "runner/runner.h"

#include "ipc/ipc.h"
#include "objectmodel/inspector.h"
#include "runner/controllerconnection.h"
#include "runner/runnersocket.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>

Q_LOGGING_CATEGORY(socketTrace, "pravik.runner.socket", QtWarningMsg)

namespace Pravik {


RunnerSocket *Runner::connectToServer(const QString &host, quint16 port, QString *error)
{
    const FunctionCallResult<IPC *> connection = connectController(host, port, QStringLiteral("TestRunner"));
    if (connection.failed()) {
        if (error)
            *error = connection.errorText();
        return nullptr;
    }
    auto *socket = new RunnerSocket(connection.value(), this, host, port == 0 ? DefaultServerPort : port);
    socket->setParent(this);
    return socket;
}

RunnerSocket *Runner::defaultSocket()
{
    if (m_serverSocket)
        return m_serverSocket;
    QString failure;
    m_serverSocket = connectToServer(getServerHost(), getServerPort(), &failure);
    if (m_serverSocket)
        return m_serverSocket;
    if (m_runnerMode != EmbeddedMode) {
        error(failure, QStringLiteral("Connecting to Pravik server"));
    } else {
        std::fprintf(stderr, "Warning: %s\nYou won't be able to interact with your application.\n",
                     qPrintable(failure));
        std::fflush(stderr);
    }
    // Without a server the runner goes on over a connection that is never open, so that
    // every use of the server socket stays safe.
    AsyncIPC::ClientData data;
    data.name = QStringLiteral("TestRunner");
    auto *ipc = new IPC(NullMessageChannel(), data, nullptr);
    m_serverSocket = new RunnerSocket(ipc, this, getServerHost(), getServerPort());
    m_serverSocket->setParent(this);
    return m_serverSocket;
}

QList<RunnerSocketInterface *> Runner::activeSockets()
{
    QList<RunnerSocketInterface *> sockets;
    RunnerSocketInterface *server = defaultSocket();
    sockets << server;
    for (const SharedPtr<ApplicationContext> &context : m_contexts.list()) {
        if (context->socket && context->socket != server)
            sockets << context->socket;
    }
    return sockets;
}

void Runner::readDataFromSocket()
{
    const QList<RunnerSocketInterface *> sockets = activeSockets();
    for (RunnerSocketInterface *socket : sockets)
        socket->ipc()->dispatchMessages();
}

int Runner::send(const QString &name, const ArgumentList &args)
{
    return defaultSocket()->ipc()->send(name, args);
}

int Runner::broadcast(const QString &name, const ArgumentList &args)
{
    return defaultSocket()->ipc()->send(AsyncIPC::BroadcastAddress, name, args);
}

int Runner::send(int appid, const QString &name, const ArgumentList &args)
{
    RunnerSocketInterface *connection = socket(appid);
    if (!connection) {
        qCDebug(socketTrace).noquote() << "send: no connection to application" << appid << "for" << name;
        return 0;
    }
    return connection->ipc()->send(appid, name, args);
}

int Runner::post(int appid, const QString &name, const ArgumentList &args)
{
    RunnerSocketInterface *connection = socket(appid);
    if (!connection) {
        qCDebug(socketTrace).noquote() << "post: no connection to application" << appid << "for" << name;
        return 0;
    }
    return connection->ipc()->post(appid, name, args);
}

QVariant Runner::call(const QString &name, const ArgumentList &args)
{
    bool failed = false;
    const QVariant answer = defaultSocket()->ipc()->call(name, args, &failed);
    if (failed) {
        Runner::error(StartError::AutNotResponding);
        return QVariant();
    }
    return answer;
}

FunctionCallResult<QVariant> Runner::callAut(int appid, const QString &name, const ArgumentList &args)
{
    bool failed = false;
    const QVariant answer = call(appid, name, args, &failed);
    if (failed)
        return FunctionCallResult<QVariant>::failure(QStringLiteral("The call of '%1' failed").arg(name));
    return answer;
}

QVariant Runner::call(int appid, const QString &name, const ArgumentList &args, bool *error)
{
    RunnerSocketInterface *connection = socket(appid);
    if (!connection) {
        qCDebug(socketTrace).noquote() << "call: no connection to application" << appid << "for" << name;
        return QVariant();
    }
    IPC *ipc = connection->ipc();
    const bool wasWaiting = m_waitingForFinish;
    // Listed before the call: an AUT that finishes at once may send "waitForFinishDone" right
    // behind its reply, and that value must not be lost.
    PendingCallResult pending;
    m_runningCalls.append(&pending);
    bool failed = false;
    const QVariant answer = ipc->call(appid, name, args, &failed);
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

    m_runningCalls.removeOne(&pending);
    const QVariant result = pending.value;
    if (failed) {
        if (error) {
            *error = true;
        } else if (autConnectionLost(appid)) {
            // The AUT crashed or quit while it had the call: the run goes on without it, as
            // the crash report or the exit said; only an AUT that is there and silent hangs.
            if (Inspector::self()->lastError() != QLatin1String("AUT Crashed"))
                Inspector::self()->setLastError(QStringLiteral("Lost connection to AUT"));
        } else {
            Runner::error(StartError::AutNotResponding, findApplicationContext(appid)->name);
        }
        return QVariant();
    }
    return result;
}

void Runner::abortWaitForFinish()
{
    m_waitingForFinish = false;
}

void Runner::blockProcessSend(bool block)
{
    m_processSendBlocked = block;
    if (!m_processSendBlocked && !m_contextFixated)
        flushProcessSendQueue();
}

void Runner::fixateCurrentContext(bool fixate)
{
    m_contextFixated = fixate;
    if (!m_processSendBlocked && !m_contextFixated)
        flushProcessSendQueue();
}

void Runner::flushProcessSendQueue()
{
    // Each message is tried once: one that is held again goes to the back, behind the others
    // held again, so their order stays.
    for (int remaining = m_queuedSends.size(); remaining > 0 && !m_queuedSends.isEmpty() && !m_processSendBlocked;
         --remaining) {
        const QueuedSend held = m_queuedSends.dequeue();
        if (!held.socket) {
            qCDebug(socketTrace).noquote() << "dropping held" << held.name << "of a closed connection";
            continue;
        }
        processSend(held.address, held.name, held.args, held.socket);
    }
}

SharedPtr<ApplicationContext> Runner::findApplicationContext(const RunnerSocketInterface *socket) const
{
    for (const SharedPtr<ApplicationContext> &context : m_contexts.list()) {
        if (context->socket == socket)
            return context;
    }
    return ApplicationContext::empty();
}

namespace {

QVariant argumentAt(const ArgumentList &args, int index)
{
    return index < args.size() ? args.at(index) : QVariant();
}

} // namespace

void Runner::processSend(const AutAddress &address, const QString &name, const ArgumentList &args,
                         RunnerSocket *socket)
{
    const SharedPtr<ApplicationContext> sender = findApplicationContext(socket);
    if (m_processSendBlocked
        || (m_contextFixated && sender->appid != -1 && sender->appid != m_contexts.current()->appid)) {
        m_queuedSends.enqueue(QueuedSend{address, name, args, socket});
        return;
    }

    const SendRoute *route = sendRoutes().value(name);
    if (!route) {
        qCDebug(socketTrace).noquote() << "Unknown function" << name;
        return;
    }
    if (route->countWarning && (args.size() < route->minArguments || args.size() > route->maxArguments)) {
        qCWarning(socketTrace, "%s", route->countWarning);
        return;
    }
    route->handle(*this, IncomingSend{address, name, args, socket, sender});
}

// Every message an AUT or the server may send to the runner: its name, the argument counts it
// must have (checked only where a warning is given), and what the runner does with it.
const QHash<QString, const Runner::SendRoute *> &Runner::sendRoutes()
{
    static const auto appidOf = [](const IncomingSend &message, int index) {
        return AutAddress{message.address.host, message.address.port, argumentAt(message.args, index).toInt()};
    };
    static const SendRoute routes[] = {
        {"applicationRegistered", 0, 0, nullptr,
         [](Runner &r, const IncomingSend &m) {
             r.applicationRegistered(argumentAt(m.args, 0).toString(), argumentAt(m.args, 1).toInt(), m.socket);
         }},
        {"recordEvent", 0, 0, nullptr,
         [](Runner &r, const IncomingSend &m) { r.recordEventData(m.sender->appid, argumentAt(m.args, 0).toByteArray()); }},
        {"appAboutToExit", 0, 0, nullptr,
         [](Runner &r, const IncomingSend &m) { r.peerConnectionClosed(appidOf(m, 0), m.socket, true); }},
        {"appExited", 0, 0, nullptr,
         [](Runner &r, const IncomingSend &m) { r.peerConnectionClosed(appidOf(m, 0), m.socket, false); }},
        {"appStartFailed", 0, 0, nullptr,
         [](Runner &r, const IncomingSend &m) {
             r.noteEarlyExit(appidOf(m, 0).appid, argumentAt(m.args, 1).toString());
         }},
        {"peerConnectionClosed", 0, 0, nullptr,
         [](Runner &r, const IncomingSend &m) { r.peerConnectionClosed(appidOf(m, 0), m.socket, false); }},
        {"appCrashed", 0, 0, nullptr,
         [](Runner &r, const IncomingSend &m) { r.appCrashed(appidOf(m, 0), argumentAt(m.args, 1).toString()); }},
        // The server's own traffic: nothing to do.
        {"kill", 0, 0, nullptr, [](Runner &, const IncomingSend &) {}},
        {"ping", 0, 0, nullptr, [](Runner &, const IncomingSend &) {}},
        {"objectPicked", 0, 0, nullptr,
         [](Runner &r, const IncomingSend &m) { r.objectPicked(argumentAt(m.args, 0).toString()); }},
        {"callBack", 0, 0, nullptr, [](Runner &r, const IncomingSend &m) { r.callBack(m.args); }},
        {"answer", 0, 0, nullptr, [](Runner &r, const IncomingSend &) { r.m_answered = true; }},
        {"pauseExecution", 0, 0, nullptr, [](Runner &r, const IncomingSend &) { r.pauseExecution(); }},
        {"requestAUTConnection", 1, 1, "Runner::processSend: F_RequestAUTConnection: number of arguments wrong!",
         [](Runner &r, const IncomingSend &m) { r.requestAUTConnection(m.args); }},
        {"requestDescriptorData", 2, 2, "Runner::processSend: F_RequestDescriptorData: number of arguments wrong!",
         [](Runner &r, const IncomingSend &m) { r.sendObjectDescriptorData(m.args.at(0).toInt(), m.args.at(1).toString()); }},
        {"logResult", 2, 3, "Runner::processSend: F_LogResult: number of arguments wrong!",
         [](Runner &r, const IncomingSend &m) {
             const QString detail = m.args.at(1).toString();
             r.logResult(detail, m.args.size() == 3 ? m.args.at(2).toString() : detail, m.args.at(0).toInt());
         }},
        {"waitForFinish", 0, 0, nullptr,
         [](Runner &r, const IncomingSend &m) {
             r.m_waitingForFinish = true;
             r.m_finishTimer->start(m.socket->ipc()->responseTimeout() * 1000);
         }},
        {"waitForFinishDone", 0, 0, nullptr, [](Runner &r, const IncomingSend &m) { r.finishDelayedCall(m.args); }},
        {"registerClass", 0, 0, nullptr, &Runner::routeClassRegistration},
        {"registerNamespace", 0, 0, nullptr, &Runner::routeClassRegistration},
        {"registerGlobalMethod", 0, 0, nullptr, &Runner::routeClassRegistration},
        {"registerClasses", 0, 0, nullptr, &Runner::routeClassRegistration},
        {"recordingSubmitted", 1, 1, "Runner::processSend: F_RecordingSubmitted: number of arguments wrong!",
         [](Runner &r, const IncomingSend &m) { r.recordingReceived(appidOf(m, 0)); }},
        {"sanityCheckFailed", 1, 1, "Runner::processSend: F_SanityCheckFailed: number of arguments wrong!",
         [](Runner &r, const IncomingSend &m) { r.sanityCheckFailed(m.address.appid, m.args.at(0).toString()); }},
        {"uiCoverageData", 4, 4, "Runner::processSend: F_UiCoverageData: number of arguments wrong!",
         [](Runner &r, const IncomingSend &m) { r.routeUiCoverageData(m.args); }},
    };
    static const QHash<QString, const SendRoute *> byName = [] {
        QHash<QString, const SendRoute *> table;
        for (const SendRoute &route : routes)
            table.insert(QLatin1String(route.name), &route);
        return table;
    }();
    return byName;
}

void Runner::routeClassRegistration(Runner &runner, const IncomingSend &message)
{
    runner.registerRemoteClasses(message.name, argumentAt(message.args, 0).toInt(), argumentAt(message.args, 1).toByteArray());
}

void Runner::finishDelayedCall(const ArgumentList &args)
{
    m_finishTimer->stop();
    if (args.size() == 1) {
        if (m_runningCalls.isEmpty()) {
            qCWarning(socketTrace, "Delayed finish return value lost");
        } else {
            m_runningCalls.last()->value = args.at(0);
            m_runningCalls.last()->replaced = true;
        }
    }
    m_waitingForFinish = false;
}

void Runner::sanityCheckFailed(int appid, const QString &text)
{
    if (!m_tearingDown && m_runState != RunState::ClosingAfterTimeout) {
        m_pendingSanityMessage = text;
    } else {
        std::printf("sanitycheckfailed:%d:%s\n", appid, qPrintable(text));
        std::fflush(stdout);
    }
}

void Runner::routeUiCoverageData(const ArgumentList &args)
{
    const int streamType = args.at(2).toInt();
    if (streamType == 0) {
        qCWarning(socketTrace, "Runner::processSend: F_UiCoverageData: unknown UIAbstraction::StreamType");
        return;
    }
    if (args.at(1).toInt() != 1) {
        qCWarning(socketTrace, "Runner::processSend: F_UiCoverageData: unsupported UIAbstraction::StreamVersion");
        return;
    }
    m_artifacts.receiveCoverage(args.at(0).toInt(), static_cast<UIAbstraction::StreamType>(streamType),
                                args.at(3).toByteArray());
}

FunctionCallResult<QVariant> Runner::processCall(const QString &name, const ArgumentList &, RunnerSocket *)
{
    qCDebug(socketTrace).noquote() << "Unknown function" << name;
    return FunctionCallResult<QVariant>::failure(
        QStringLiteral("pravikrunner does not serve calls: unknown function '%1'").arg(name));
}

void Runner::handleBroadcastMessage(const AutAddress &, const QString &, const ArgumentList &)
{
    // Broadcasts are for the other peers; the runner has nothing to do with them.
}

bool Runner::scriptTestCaseRunning() const
{
    return m_scriptTestCase != nullptr;
}

void Runner::callBack(const ArgumentList &args)
{
    if (args.size() < 3) {
        qCWarning(socketTrace, "Runner::callBack: number of arguments wrong!");
        return;
    }
    const QString function = args.at(0).toString();
    const int appid = args.at(args.size() - 2).toInt();
    const QVariant callbackId = args.last();

    if (m_runnerMode != EmbeddedMode && !scriptTestCaseRunning()) {
        qCDebug(socketTrace).noquote() << "Suppressing script callback" << function;
        send(appid, QStringLiteral("callBackCompleted"), {callbackId});
        return;
    }

    const SharedPtr<ApplicationContext> previous = m_contexts.current();
    const bool switched = appid != m_contexts.current()->appid;
    if (switched)
        setApplicationContext(findApplicationContext(appid));
    ArgumentList references;
    for (int i = 1; i < args.size() - 2; ++i)
        references << args.at(i);
    runScriptCallback(function, references, appid);
    // The AUT waits for this answer whatever became of the script function.
    send(appid, QStringLiteral("callBackCompleted"), {callbackId});
    if (switched)
        setApplicationContext(previous);
}

} // namespace Pravik
