#pragma once

#include "runner/runnerexport.h"

#include "ipc/argumentlist.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace Pravik {

class IPC;
class RunnerSocket;

// The further server connections a script opens (connectToServer), by handle, and the
// requests that go over them. Handles are never reused within a process, so a stale handle of
// a script cannot reach a newer connection. Owns its connections.
class PRAVIK_RUNNER_EXPORT ScriptServerConnections
{
public:
    // Opens a connection to host:port (the usual port when 0), or says why it cannot.
    using Connector = std::function<RunnerSocket *(const QString &host, quint16 port, QString *error)>;

    explicit ScriptServerConnections(Connector connect);
    ~ScriptServerConnections();
    ScriptServerConnections(const ScriptServerConnections &) = delete;
    ScriptServerConnections &operator=(const ScriptServerConnections &) = delete;

    // The new connection's handle, or -1 with *error set.
    int open(const QString &host, int port, QString *error);
    // 0, or -1 with *error set.
    int close(int handle, QString *error);
    // Asks every open connection's server to let go of what it holds for this runner.
    void sendCloseToAll();
    // The server's answer to a request over the connection; invalid with *error set when there
    // is no such connection or no answer, and an invalid answer sets *error as well.
    QVariant call(int handle, const QString &name, const ArgumentList &args, QString *error) const;
    // The requests of the server's own machine.
    QString environmentVariable(int handle, const QString &name, QString *error) const;
    QString osName(int handle, QString *error) const;
    // Runs a program on the server's machine and answers once it has ended (at once when
    // detached), waiting as long as the command's own limit allows.
    QMap<QString, QVariant> executeCommand(int handle, const QList<QVariant> &command, const QString &workingDirectory,
                                           const QMap<QString, QVariant> &environment, int timeout,
                                           bool mergeStandardError, bool detached, const QString &standardInput,
                                           QString *error) const;

private:
    using Entries = std::vector<std::pair<RunnerSocket *, int>>;
    Entries::const_iterator findEntry(int handle) const;

    Connector m_connect;
    Entries m_connections;
};

} // namespace Pravik
