// The runner's connections to the server and the AUTs: sends, calls, and the handling of
// what the AUTs send, including holding their messages while another AUT is being set up.

#include "runner/runner.h"

#include "ipc/ipc.h"
#include "objectmodel/inspector.h"
#include "runner/runnersocket.h"
#include "shared/accesstoken.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>

Q_LOGGING_CATEGORY(socketTrace, "pravik.runner.socket", QtWarningMsg)

namespace Pravik {

QList<Runner::PendingCallResult> Runner::s_pendingCallResults;
bool Runner::s_waitingForFinish = false;

RunnerSocket *Runner::connectToServer(const QString &host, quint16 port, QString *error)
{
    AsyncIPC::ClientData data;
    data.applicationId = AsyncIPC::InvalidAddress;
    data.connectionId = AsyncIPC::InvalidAddress;
    data.kind = AsyncIPC::ClientData::Controller;
    data.name = QStringLiteral("TestRunner");
    data.responseTimeout = 10;
    const quint16 serverPort = port == 0 ? 4322 : port;
    data.secret = AccessToken::forServer(host, serverPort);
    const FunctionCallResult<IPC *> connection = IPC::connectTo(SocketAddress{host, serverPort}, data);
    if (connection.failed()) {
        if (error) {
            *error = connection.errorText();
            if (data.secret.isEmpty())
                *error += QStringLiteral(" (no token for the server was found: PRAVIK_SERVER_TOKEN and --tokenfile "
                                         "were not given, and %1 does not exist)")
                              .arg(AccessToken::serverTokenPath(serverPort));
        }
        return nullptr;
    }
    auto *socket = new RunnerSocket(connection.value(), this, host, serverPort);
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
    for (const SharedPtr<ApplicationContext> &context : m_applicationContextList) {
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
        Runner::error(-17);
        return QVariant();
    }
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
    const bool wasWaiting = s_waitingForFinish;
    // The slot exists before the call: an AUT that finishes at once may send
    // "waitForFinishDone" right behind its reply, and that value must not be lost.
    s_pendingCallResults.append(PendingCallResult());
    const int slot = s_pendingCallResults.size() - 1;
    bool failed = false;
    const QVariant answer = ipc->call(appid, name, args, &failed);
    if (!s_pendingCallResults[slot].replaced)
        s_pendingCallResults[slot].value = failed ? QVariant() : answer;

    if (s_waitingForFinish && !wasWaiting) {
        // The timer only wakes the event loop up, so that a connection that closed or an
        // aborted wait is noticed even when nothing else arrives.
        QTimer wakeUp;
        wakeUp.start(25);
        // The connection may go away while events are processed.
        QPointer<IPC> guard(ipc);
        while (s_waitingForFinish && guard && guard->isOpen()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (guard)
                guard->dispatchMessages();
        }
        if (s_waitingForFinish) {
            // The connection went away: no "waitForFinishDone" can come any more, and a
            // flag left set would keep every later call from waiting for its finish.
            m_finishTimer->stop();
            s_waitingForFinish = false;
        }
    }

    const QVariant result = s_pendingCallResults.takeLast().value;
    if (failed) {
        if (error) {
            *error = true;
        } else if (autConnectionLost(appid)) {
            // The AUT crashed or quit while it had the call: the run goes on without it, as
            // the crash report or the exit said; only an AUT that is there and silent hangs.
            if (Inspector::self()->lastError() != QLatin1String("AUT Crashed"))
                Inspector::self()->setLastError(QStringLiteral("Lost connection to AUT"));
        } else {
            Runner::error(-17, findApplicationContext(appid)->name);
        }
        return QVariant();
    }
    return result;
}

void Runner::abortWaitForFinish()
{
    s_waitingForFinish = false;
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
    for (const SharedPtr<ApplicationContext> &context : m_applicationContextList) {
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

bool argumentCountIs(const ArgumentList &args, int expected, const char *warning)
{
    if (args.size() == expected)
        return true;
    qCWarning(socketTrace, "%s", warning);
    return false;
}

} // namespace

void Runner::processSend(const AutAddress &address, const QString &name, const ArgumentList &args,
                         RunnerSocket *socket)
{
    const SharedPtr<ApplicationContext> sender = findApplicationContext(socket);
    if (m_processSendBlocked
        || (m_contextFixated && sender->appid != -1 && sender->appid != m_currentAppContext->appid)) {
        m_queuedSends.enqueue(QueuedSend{address, name, args, socket});
        return;
    }

    auto withAppid = [&](int appid) { return AutAddress{address.host, address.port, appid}; };

    if (name == QLatin1String("applicationRegistered")) {
        applicationRegistered(argumentAt(args, 0).toString(), argumentAt(args, 1).toInt(), socket);
    } else if (name == QLatin1String("recordEvent")) {
        recordEventData(sender->appid, argumentAt(args, 0).toByteArray());
    } else if (name == QLatin1String("appAboutToExit")) {
        peerConnectionClosed(withAppid(argumentAt(args, 0).toInt()), socket, true);
    } else if (name == QLatin1String("appExited") || name == QLatin1String("peerConnectionClosed")) {
        peerConnectionClosed(withAppid(argumentAt(args, 0).toInt()), socket, false);
    } else if (name == QLatin1String("appCrashed")) {
        appCrashed(withAppid(argumentAt(args, 0).toInt()), argumentAt(args, 1).toString());
    } else if (name == QLatin1String("kill") || name == QLatin1String("ping")) {
        // Nothing to do: the server's own traffic.
    } else if (name == QLatin1String("objectPicked")) {
        objectPicked(argumentAt(args, 0).toString());
    } else if (name == QLatin1String("callBack")) {
        callBack(args);
    } else if (name == QLatin1String("answer")) {
        m_answered = true;
    } else if (name == QLatin1String("pauseExecution")) {
        pauseExecution();
    } else if (name == QLatin1String("requestAUTConnection")) {
        if (argumentCountIs(args, 1, "Runner::processSend: F_RequestAUTConnection: number of arguments wrong!"))
            requestAUTConnection(args);
    } else if (name == QLatin1String("requestDescriptorData")) {
        if (argumentCountIs(args, 2, "Runner::processSend: F_RequestDescriptorData: number of arguments wrong!"))
            sendObjectDescriptorData(args.at(0).toInt(), args.at(1).toString());
    } else if (name == QLatin1String("logResult")) {
        if (args.size() != 2 && args.size() != 3) {
            qCWarning(socketTrace, "Runner::processSend: F_LogResult: number of arguments wrong!");
            return;
        }
        const QString detail = args.at(1).toString();
        logResult(detail, args.size() == 3 ? args.at(2).toString() : detail, args.at(0).toInt());
    } else if (name == QLatin1String("waitForFinish")) {
        s_waitingForFinish = true;
        m_finishTimer->start(socket->ipc()->responseTimeout() * 1000);
    } else if (name == QLatin1String("waitForFinishDone")) {
        m_finishTimer->stop();
        if (args.size() == 1) {
            if (s_pendingCallResults.isEmpty()) {
                qCWarning(socketTrace, "Delayed finish return value lost");
            } else {
                s_pendingCallResults.last().value = args.at(0);
                s_pendingCallResults.last().replaced = true;
            }
        }
        s_waitingForFinish = false;
    } else if (name == QLatin1String("registerClass") || name == QLatin1String("registerNamespace")
               || name == QLatin1String("registerGlobalMethod") || name == QLatin1String("registerClasses")) {
        registerRemoteClasses(name, argumentAt(args, 0).toInt(), argumentAt(args, 1).toByteArray());
    } else if (name == QLatin1String("recordingSubmitted")) {
        if (argumentCountIs(args, 1, "Runner::processSend: F_RecordingSubmitted: number of arguments wrong!"))
            recordingReceived(withAppid(args.at(0).toInt()));
    } else if (name == QLatin1String("sanityCheckFailed")) {
        if (!argumentCountIs(args, 1, "Runner::processSend: F_SanityCheckFailed: number of arguments wrong!"))
            return;
        if (!m_tearingDown && m_runState != 3) {
            m_pendingSanityMessage = args.at(0).toString();
        } else {
            std::printf("sanitycheckfailed:%d:%s\n", address.appid, qPrintable(args.at(0).toString()));
            std::fflush(stdout);
        }
    } else if (name == QLatin1String("uiCoverageData")) {
        if (!argumentCountIs(args, 4, "Runner::processSend: F_UiCoverageData: number of arguments wrong!"))
            return;
        const int streamType = args.at(2).toInt();
        if (streamType == 0) {
            qCWarning(socketTrace, "Runner::processSend: F_UiCoverageData: unknown UIAbstraction::StreamType");
            return;
        }
        if (args.at(1).toInt() != 1) {
            qCWarning(socketTrace, "Runner::processSend: F_UiCoverageData: unsupported UIAbstraction::StreamVersion");
            return;
        }
        uiCoverageDataReceived(args.at(0).toInt(), streamType, args.at(3).toByteArray());
    } else {
        qCDebug(socketTrace).noquote() << "Unknown function" << name;
    }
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

    const SharedPtr<ApplicationContext> previous = m_currentAppContext;
    const bool switched = appid != m_currentAppContext->appid;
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
