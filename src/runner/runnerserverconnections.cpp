// Further server connections that scripts open, by handle, for file and process work on the
// server's machine, and the requests that go over them.

#include "runner/runner.h"

#include "ipc/ipc.h"
#include "runner/runnersocket.h"

#include <QDebug>

#include <algorithm>
#include <climits>

namespace Pravik {

namespace {

// Handles are never reused within a process, so a stale handle of a script cannot reach a
// newer connection.
int s_nextServerConnectionHandle = 0;

} // namespace

int Runner::connectToPravikServer(const QString &host, int port, QString *error)
{
    if (port > 65535) {
        if (error)
            *error = QStringLiteral("Invalid port specified: %1").arg(port);
        return -1;
    }
    QString failure;
    // A script that names a host but no port (-1) means the server's usual port, as 0 does.
    RunnerSocket *socket = connectToServer(host, quint16(qMax(port, 0)), &failure);
    if (!socket) {
        if (error)
            *error = failure;
        return -1;
    }
    // Losing a script's own connection is the script's business: its next request says so,
    // the run goes on.
    disconnect(socket->ipc(), &AsyncIPC::connectionClosed, socket, &RunnerSocket::onConnectionClosed);
    const int handle = s_nextServerConnectionHandle++;
    m_serverConnections.emplace_back(socket, handle);
    return handle;
}

int Runner::connectToDefaultPravikServer(QString *error)
{
    return connectToPravikServer(getServerHost(), getServerPort(), error);
}

int Runner::closePravikServerConnection(int handle, QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return -1;
    };
    if (handle < 0)
        return fail(QStringLiteral("Invalid handle specified: %1").arg(handle));
    const auto entry = std::find_if(m_serverConnections.begin(), m_serverConnections.end(),
                                    [handle](const auto &connection) { return connection.second == handle; });
    if (entry == m_serverConnections.end())
        return fail(QStringLiteral("No connection found for handle: %1").arg(handle));
    RunnerSocket *socket = entry->first;
    if (!socket)
        return fail(QStringLiteral("Connection already closed for handle: %1").arg(handle));
    m_serverConnections.erase(entry);
    socket->close();
    delete socket;
    return 0;
}

QVariant Runner::remoteFileSystemFunctionCall(int handle, const QString &name, const ArgumentList &args,
                                              QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return QVariant();
    };
    if (handle < 0)
        return fail(QStringLiteral("Invalid handle specified: %1").arg(handle));
    const auto entry = std::find_if(m_serverConnections.cbegin(), m_serverConnections.cend(),
                                    [handle](const auto &connection) { return connection.second == handle; });
    if (entry == m_serverConnections.cend())
        return fail(QStringLiteral("No connection found for handle: %1").arg(handle));
    RunnerSocket *socket = entry->first;
    if (!socket || !socket->isOpen())
        return fail(QStringLiteral("No connection to pravikserver."));

    const FunctionCallResult<ArgumentList> reply = socket->ipc()->callFunc(AsyncIPC::InvalidAddress, name, args);
    if (reply.failed())
        return fail(reply.errorText());
    const QVariant answer = reply.value().toVariantList().value(0);
    if (!answer.isValid() && error)
        *error = QStringLiteral("Invalid return value from remote invocation.");
    return answer;
}

QString Runner::getRemoteEnvironmentVariable(int handle, const QString &name, QString *error)
{
    return remoteFileSystemFunctionCall(handle, QStringLiteral("getEnvironmentVariable"), {name}, error).toString();
}

QString Runner::getRemoteOsName(int handle, QString *error)
{
    return remoteFileSystemFunctionCall(handle, QStringLiteral("getOSName"), {}, error).toString();
}

QMap<QString, QVariant> Runner::executeCommand(int handle, const QList<QVariant> &command,
                                               const QString &workingDirectory,
                                               const QMap<QString, QVariant> &environment, int timeout,
                                               bool mergeStandardError, bool detached, const QString &standardInput,
                                               QString *error)
{
    // The server answers once the command has ended, which may take longer than a reply is
    // normally waited for: the wait covers the command's own limit (60 s when none is given).
    IPC *ipc = nullptr;
    int savedTimeout = 0;
    for (const auto &connection : m_serverConnections) {
        if (connection.second == handle && connection.first) {
            ipc = connection.first->ipc();
            savedTimeout = ipc->responseTimeout();
            const qint64 commandSeconds = timeout > 0 ? (qint64(timeout) + 999) / 1000 : 60;
            // The library counts the wait in int milliseconds.
            const qint64 seconds = qMin<qint64>(savedTimeout + (detached ? 0 : commandSeconds), INT_MAX / 1000);
            ipc->setResponseTimeout(int(seconds));
        }
    }
    const QPointer<IPC> guard(ipc);
    const QVariant answer = remoteFileSystemFunctionCall(
        handle, QStringLiteral("executeCommand"),
        {QVariant(command), workingDirectory, QVariant(environment), timeout, mergeStandardError, detached,
         standardInput},
        error);
    if (guard)
        guard->setResponseTimeout(savedTimeout);
    return answer.toMap();
}

} // namespace Pravik
