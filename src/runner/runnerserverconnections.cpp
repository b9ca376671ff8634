// Further server connections that scripts open, by handle, for file and process work on the
// server's machine, and the requests that go over them.

#include "runner/runner.h"

#include "ipc/ipc.h"
#include "runner/runnersocket.h"

#include <QPointer>

#include <climits>

namespace Pravik {

int Runner::connectToPravikServer(const QString &host, int port, QString *error)
{
    return m_scriptServers.open(host, port, error);
}

int Runner::connectToDefaultPravikServer(QString *error)
{
    return connectToPravikServer(getServerHost(), getServerPort(), error);
}

int Runner::closePravikServerConnection(int handle, QString *error)
{
    return m_scriptServers.close(handle, error);
}

QVariant Runner::remoteFileSystemFunctionCall(int handle, const QString &name, const ArgumentList &args,
                                              QString *error)
{
    return m_scriptServers.call(handle, name, args, error);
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
    IPC *ipc = m_scriptServers.ipc(handle);
    int savedTimeout = 0;
    if (ipc) {
        savedTimeout = ipc->responseTimeout();
        const qint64 commandSeconds = timeout > 0 ? (qint64(timeout) + 999) / 1000 : 60;
        // The library counts the wait in int milliseconds.
        const qint64 seconds = qMin<qint64>(savedTimeout + (detached ? 0 : commandSeconds), INT_MAX / 1000);
        ipc->setResponseTimeout(int(seconds));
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
