/*
 * Runs the runner's message socket: the server listens at a path named after the pid and puts that
 * path on the exit-cleanup list. It accepts only peers with the same user id and reads
 * newline-ended lines of bounded length. Each line is parsed and passed to dispatch, which calls
 * the handler, and for the two exit kinds also m_exit. Free functions build the socket path, clear
 * sockets left by dead runners, create the process's server and send a single message from another
 * process.
 */
#include "platform/runnermessageserver.h"

#include "platform/exitcleanup.h"
#include "platform/runnermessagehandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pravik::Platform {

namespace {

Q_LOGGING_CATEGORY(messageLog, "pravik.platform.runnermessages", QtInfoMsg)

// The longest message is the break request with a pid; anything much longer is no message.
constexpr qint64 s_maximumLineLength = 256;
// Bounds each of the three waits in sendRunnerMessage: connect, write and disconnect.
constexpr int s_sendTimeoutMs = 5000;

// SO_PEERCRED gives the peer's credentials as of its connect; a failed or short read counts as
// unknown, and the caller then refuses the peer.
bool peerUserId(QLocalSocket *socket, uid_t *uid)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return false;
    *uid = credentials.uid;
    return true;
}

// The default m_exit: _exit skips atexit handlers and stdio flushing, so the streams are flushed
// and the exit files, this socket among them, are removed by hand first.
void flushAndExit(int exitCode)
{
    std::fflush(nullptr);
    removeExitFiles();
    _exit(exitCode);
}

const QString s_socketPrefix = QStringLiteral("pravikrunner-");

// Falls back to /tmp when XDG_RUNTIME_DIR is unset, empty or not a directory.
QString socketDirectory()
{
    const QString runtimeDir = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    return !runtimeDir.isEmpty() && QFileInfo(runtimeDir).isDir() ? runtimeDir : QStringLiteral("/tmp");
}

} // namespace

RunnerMessageServer::RunnerMessageServer(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
    , m_exit(&flushAndExit)
{
    // The socket is created with the owner's access only, before it gets its name.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &RunnerMessageServer::onNewConnection);
}

// The QLocalServer is deleted with this object as its child and removes its own socket, so the
// path is taken off the exit list.
RunnerMessageServer::~RunnerMessageServer()
{
    // The local server removes its socket as it closes.
    if (m_server->isListening())
        keepOnExit(m_server->fullServerName());
}

bool RunnerMessageServer::listen(const QString &path, QString *error)
{
    // A runner that crashed leaves its socket behind, and pids come round again; but a socket
    // that answers belongs to a live process (another PID namespace sharing /tmp, or this one).
    if (QFileInfo(path).exists() && !QFileInfo(path).isDir()) {
        // Only a connection accepted within a second marks the path as taken; a refused or silent
        // socket counts as stale.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(1000)) {
            *error = QStringLiteral("another process listens at %1").arg(path);
            return false;
        }
        QLocalServer::removeServer(path);
    }
    if (!m_server->listen(path)) {
        *error = m_server->errorString();
        return false;
    }
    // Only a successful listen registers the path; when all exit slots are taken the call returns
    // false and the socket stays behind after an abrupt end.
    removeOnExit(m_server->fullServerName());
    return true;
}

QString RunnerMessageServer::socketPath() const
{
    return m_server->fullServerName();
}

void RunnerMessageServer::setHandler(RunnerMessageHandler *handler)
{
    m_handler = handler;
}

void RunnerMessageServer::setExitFunction(ExitFunction exitFunction)
{
    m_exit = std::move(exitFunction);
}

// The exit kinds call m_exit even with no handler. The default never returns, but a replaced exit
// function may, and readLines then goes on with the next buffered line.
void RunnerMessageServer::dispatch(const RunnerMessage &message)
{
    switch (message.kind) {
    case RunnerMessage::Invalid:
        break;
    case RunnerMessage::ExitRunner:
        if (m_handler)
            m_handler->exitRunner();
        m_exit(0);
        break;
    case RunnerMessage::CleanExitRunner:
        if (m_handler)
            m_handler->cleanExitRunner();
        m_exit(0);
        break;
    case RunnerMessage::BreakDebugger:
        // A request naming another pid is logged and dropped, even with a handler set.
        if (m_handler && message.processId == qint64(getpid()))
            m_handler->breakDebugger();
        else
            qCDebug(messageLog, "break request for process %lld ignored", message.processId);
        break;
    case RunnerMessage::EndRecording:
        if (m_handler)
            m_handler->endRecording();
        break;
    }
}

void RunnerMessageServer::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        uid_t uid = 0;
        // The comparison is against the effective user id; when the credentials can't be read, the
        // warning shows uid 0.
        if (!peerUserId(socket, &uid) || !peerMayControlRunner(uid, geteuid())) {
            qWarning("pravikrunner: refused a runner message connection from user id %ld",
                     static_cast<long>(uid));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Lines may already be buffered by the time the connections are made, so they are read at
        // once.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readLines(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { onDisconnected(socket); });
        readLines(socket);
    }
}

void RunnerMessageServer::readLines(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        // A read capped just above the limit that ends without a line feed means the line is too
        // long; the connection is dropped rather than resumed mid-line.
        const QByteArray line = socket->readLine(s_maximumLineLength + 1);
        if (!line.endsWith('\n')) {
            qCDebug(messageLog, "runner message line too long; connection closed");
            socket->abort();
            return;
        }
        const RunnerMessage message = parseRunnerMessage(line.chopped(1));
        if (message.kind == RunnerMessage::Invalid)
            qCDebug(messageLog, "unknown runner message ignored");
        // Invalid lines still reach dispatch, which does nothing with them.
        dispatch(message);
    }
    // A partial line already longer than the limit can never become a valid line, so the peer
    // cannot keep the buffer growing.
    if (socket->bytesAvailable() > s_maximumLineLength) {
        qCDebug(messageLog, "runner message line too long; connection closed");
        socket->abort();
    }
}

void RunnerMessageServer::onDisconnected(QLocalSocket *socket)
{
    // A last message without a line feed still counts ("printf NAME | socat ...").
    readLines(socket);
    // Whatever follows the last line feed; more than the limit is dropped.
    const QByteArray rest = socket->readAll();
    if (!rest.isEmpty() && rest.size() <= s_maximumLineLength)
        dispatch(parseRunnerMessage(rest));
    socket->deleteLater();
}

// For pid 4711 with XDG_RUNTIME_DIR=/run/user/1000 this gives /run/user/1000/pravikrunner-4711.
QString runnerMessageSocketPath(qint64 runnerPid)
{
    return socketDirectory() + QLatin1Char('/') + s_socketPrefix + QString::number(runnerPid);
}

QStringList removeStaleRunnerSockets(const QString &directory)
{
    QStringList removed;
    // QDir::System is needed for the filter to list socket files.
    const QStringList names = QDir(directory).entryList({s_socketPrefix + QLatin1Char('*')}, QDir::System | QDir::Files);
    for (const QString &name : names) {
        bool isNumber = false;
        // A suffix that is not a base-10 number, pid 0 or 1, and this process's own pid are all
        // skipped.
        const qint64 pid = name.mid(s_socketPrefix.size()).toLongLong(&isNumber, 10);
        if (!isNumber || pid <= 1 || pid == qint64(getpid()))
            continue;
        const QString path = QDir(directory).filePath(name);
        const QByteArray encoded = QFile::encodeName(path);
        struct stat status{};
        // lstat doesn't follow links, so only real sockets owned by this effective user are
        // candidates.
        if (::lstat(encoded.constData(), &status) != 0 || !S_ISSOCK(status.st_mode) || status.st_uid != geteuid())
            continue;
        // kill with signal 0 only probes; any answer but ESRCH, EPERM included, means the pid may
        // be live.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        // The pid is free here, but a runner in another PID namespace sharing the folder may
        // still answer at the socket.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(1000))
            continue;
        if (::unlink(encoded.constData()) == 0)
            removed << path;
    }
    return removed;
}

bool peerMayControlRunner(uid_t peerUid, uid_t ownUid)
{
    return peerUid == ownUid;
}

RunnerMessageServer *registerRunnerMessages()
{
    // A runner killed outright leaves its socket behind; the next one clears it away.
    removeStaleRunnerSockets(socketDirectory());
    // The parent is the application object, so the server lives until it is destroyed; with no
    // application object it has no parent.
    auto *server = new RunnerMessageServer(QCoreApplication::instance());
    QString error;
    if (!server->listen(runnerMessageSocketPath(getpid()), &error)) {
        std::fprintf(stderr, "pravikrunner: Could not create the runner message socket: %s\n", qUtf8Printable(error));
        delete server;
        return nullptr;
    }
    return server;
}

bool sendRunnerMessage(qint64 runnerPid, const RunnerMessage &message, QString *error)
{
    const QByteArray line = formatRunnerMessage(message);
    // Only an Invalid kind formats to an empty line.
    if (line.isEmpty()) {
        *error = QStringLiteral("not a runner message");
        return false;
    }
    const QString path = runnerMessageSocketPath(runnerPid);
    // Checking for the file first gives a plain "no runner" error instead of a socket error.
    if (!QFileInfo::exists(path)) {
        *error = QStringLiteral("no runner with pid %1 listens at %2").arg(runnerPid).arg(path);
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(path, QIODevice::WriteOnly);
    if (!socket.waitForConnected(s_sendTimeoutMs)) {
        *error = QStringLiteral("no runner with pid %1 listens at %2: %3").arg(runnerPid).arg(path, socket.errorString());
        return false;
    }
    socket.write(line + '\n');
    // waitForBytesWritten can return false when everything was already written, so only bytes
    // still pending count as a failure.
    if (!socket.waitForBytesWritten(s_sendTimeoutMs) && socket.bytesToWrite() > 0) {
        *error = QStringLiteral("could not send the message: %1").arg(socket.errorString());
        return false;
    }
    // Waiting for the disconnect lets the line reach the runner before the socket is destroyed at
    // return.
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(s_sendTimeoutMs);
    return true;
}

} // namespace Pravik::Platform
