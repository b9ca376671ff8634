/*
 * Keeps the extra server connections a script opens in a vector of socket and handle pairs that it
 * owns, each handle drawn from one process-wide atomic counter. open() gets a socket from the
 * injected connector and detaches the run's own lost-connection reaction from it. close(), call()
 * and the requests built on call() find the pair by its handle. executeCommand() widens the
 * connection's response timeout for the command's length and restores it afterwards. Failures go
 * through fail(), which fills the optional error text.
 */
#include "runner/scriptserverconnections.h"

#include "ipc/ipc.h"
#include "runner/runnersocket.h"

#include <QAtomicInt>
#include <QPointer>

#include <algorithm>
#include <climits>

namespace Pravik {

namespace {

// This counter is shared by every instance and only ever counts up, so handles start at 0 and are
// not reused within the process; a closed handle finds no entry rather than a newer connection.
QAtomicInt s_nextHandle = 0;

// Sets *error only when the caller passed one, so every method accepts a null error pointer; it
// returns result so that each failure is a single return statement.
template<typename T>
T fail(QString *error, const QString &text, T result)
{
    if (error)
        *error = text;
    return result;
}

} // namespace

ScriptServerConnections::ScriptServerConnections(Connector connect)
    : m_connect(std::move(connect))
{
}

ScriptServerConnections::~ScriptServerConnections()
{
    for (const auto &connection : m_connections)
        delete connection.first;
}

int ScriptServerConnections::open(const QString &host, int port, QString *error)
{
    // Negative ports are not rejected here; they are clamped to 0 below.
    if (port > 65535)
        return fail(error, QStringLiteral("Invalid port specified: %1").arg(port), -1);
    QString failure;
    // A script that names a host but no port (-1) means the server's usual port, as 0 does.
    RunnerSocket *socket = m_connect(host, quint16(qMax(port, 0)), &failure);
    if (!socket)
        return fail(error, failure, -1);
    // Losing a script's own connection is the script's business: its next request says so,
    // the run goes on.
    QObject::disconnect(socket->ipc(), &AsyncIPC::connectionClosed, socket, &RunnerSocket::onConnectionClosed);
    const int handle = s_nextHandle.fetchAndAddRelaxed(1);
    m_connections.emplace_back(socket, handle);
    return handle;
}

int ScriptServerConnections::close(int handle, QString *error)
{
    if (handle < 0)
        return fail(error, QStringLiteral("Invalid handle specified: %1").arg(handle), -1);
    const auto entry = findEntry(handle);
    if (entry == m_connections.cend())
        return fail(error, QStringLiteral("No connection found for handle: %1").arg(handle), -1);
    RunnerSocket *socket = entry->first;
    if (!socket)
        return fail(error, QStringLiteral("Connection already closed for handle: %1").arg(handle), -1);
    // The entry leaves the list before the socket is deleted, so no later lookup can return the
    // deleted pointer.
    m_connections.erase(entry);
    socket->close();
    delete socket;
    return 0;
}

void ScriptServerConnections::sendCloseToAll()
{
    for (const auto &connection : m_connections) {
        if (connection.first)
            connection.first->ipc()->send(QStringLiteral("close"), {});
    }
}

ScriptServerConnections::Entries::const_iterator ScriptServerConnections::findEntry(int handle) const
{
    return std::find_if(m_connections.cbegin(), m_connections.cend(),
                        [handle](const auto &connection) { return connection.second == handle; });
}

QVariant ScriptServerConnections::call(int handle, const QString &name, const ArgumentList &args,
                                       QString *error) const
{
    if (handle < 0)
        return fail(error, QStringLiteral("Invalid handle specified: %1").arg(handle), QVariant());
    const auto entry = findEntry(handle);
    if (entry == m_connections.cend())
        return fail(error, QStringLiteral("No connection found for handle: %1").arg(handle), QVariant());
    RunnerSocket *socket = entry->first;
    if (!socket || !socket->isOpen())
        return fail(error, QStringLiteral("No connection to pravikserver."), QVariant());

    // The request is sent with AsyncIPC::InvalidAddress, and the reply comes back as a list whose
    // first item is the answer.
    const FunctionCallResult<ArgumentList> reply = socket->ipc()->callFunc(AsyncIPC::InvalidAddress, name, args);
    if (reply.failed())
        return fail(error, reply.errorText(), QVariant());
    // An empty reply list gives an invalid QVariant here, which sets the error text but is still
    // returned.
    const QVariant answer = reply.value().toVariantList().value(0);
    if (!answer.isValid() && error)
        *error = QStringLiteral("Invalid return value from remote invocation.");
    return answer;
}

QString ScriptServerConnections::environmentVariable(int handle, const QString &name, QString *error) const
{
    return call(handle, QStringLiteral("getEnvironmentVariable"), {name}, error).toString();
}

QString ScriptServerConnections::osName(int handle, QString *error) const
{
    return call(handle, QStringLiteral("getOSName"), {}, error).toString();
}

QMap<QString, QVariant> ScriptServerConnections::executeCommand(int handle, const QList<QVariant> &command,
                                                                const QString &workingDirectory,
                                                                const QMap<QString, QVariant> &environment,
                                                                int timeout, bool mergeStandardError, bool detached,
                                                                const QString &standardInput, QString *error) const
{
    // The server answers once the command has ended, which may take longer than a reply is
    // normally waited for: the wait covers the command's own limit (60 s when none is given).
    const auto entry = findEntry(handle);
    // Without an entry or a socket, no timeout is touched, and call() below reports the missing
    // connection.
    IPC *ipc = entry != m_connections.cend() && entry->first ? entry->first->ipc() : nullptr;
    int savedTimeout = 0;
    if (ipc) {
        savedTimeout = ipc->responseTimeout();
        // timeout is in milliseconds and is rounded up to whole seconds: 1500 gives 2, and 0 or
        // less gives 60. With a saved wait of 20 s, that makes 22 s or 80 s, while a detached
        // command keeps 20 s.
        const qint64 commandSeconds = timeout > 0 ? (qint64(timeout) + 999) / 1000 : 60;
        // The library counts the wait in int milliseconds.
        const qint64 seconds = qMin<qint64>(savedTimeout + (detached ? 0 : commandSeconds), INT_MAX / 1000);
        ipc->setResponseTimeout(int(seconds));
    }
    // The IPC object may be gone once the blocking call returns, so the old timeout is restored
    // only through the guard.
    const QPointer<IPC> guard(ipc);
    const QVariant answer = call(handle, QStringLiteral("executeCommand"),
                                 {QVariant(command), workingDirectory, QVariant(environment), timeout,
                                  mergeStandardError, detached, standardInput},
                                 error);
    if (guard)
        guard->setResponseTimeout(savedTimeout);
    // A missing answer, or one that is not a map, gives an empty map.
    return answer.toMap();
}

} // namespace Pravik
