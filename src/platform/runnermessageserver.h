#pragma once

#include "platform/platformexport.h"
#include "platform/runnermessage.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

namespace Pravik::Platform {

class RunnerMessageHandler;

// The runner's message socket: other processes of the same user tell a running runner to
// exit, exit cleanly, break into the script debugger or end a recording by writing one line
// per message to a local socket named after the runner's pid. See docs/runner-signals.md.
class PRAVIK_PLATFORM_EXPORT RunnerMessageServer : public QObject
{
    Q_OBJECT

public:
    using ExitFunction = std::function<void(int exitCode)>;

    explicit RunnerMessageServer(QObject *parent = nullptr);
    ~RunnerMessageServer() override;

    // Listens at path, replacing a stale socket of an ended process; only the owner may
    // connect.
    bool listen(const QString &path, QString *error);
    QString socketPath() const;

    // Null while there is no runner to act on: the messages are then ignored, except that the
    // two exit messages still end the process.
    void setHandler(RunnerMessageHandler *handler);
    // How the exit messages end the process; by default the standard streams are flushed and
    // the process ends at once.
    void setExitFunction(ExitFunction exitFunction);

    void dispatch(const RunnerMessage &message);

private:
    void onNewConnection();
    void readLines(QLocalSocket *socket);
    void onDisconnected(QLocalSocket *socket);

    QLocalServer *m_server;
    RunnerMessageHandler *m_handler = nullptr;
    ExitFunction m_exit;
};

// Where the runner with that pid listens: $XDG_RUNTIME_DIR (or /tmp when it is unset or no
// directory) + "/pravikrunner-<pid>".
PRAVIK_PLATFORM_EXPORT QString runnerMessageSocketPath(qint64 runnerPid);

// Removes from directory the runner sockets of this user whose processes have ended and
// which nobody answers at; gives their paths.
PRAVIK_PLATFORM_EXPORT QStringList removeStaleRunnerSockets(const QString &directory);

// Whether a peer with this user id may send messages to a runner running as ownUid.
PRAVIK_PLATFORM_EXPORT bool peerMayControlRunner(uid_t peerUid, uid_t ownUid);

// Creates the process's message server at runnerMessageSocketPath(own pid), owned by the
// application object, after removing the stale sockets of runners that died. When the socket cannot be created, says so on standard error and
// returns null: the runner then goes on without it.
PRAVIK_PLATFORM_EXPORT RunnerMessageServer *registerRunnerMessages();

// Sends one message to the runner with that pid; false with the reason in error.
PRAVIK_PLATFORM_EXPORT bool sendRunnerMessage(qint64 runnerPid, const RunnerMessage &message, QString *error);

} // namespace Pravik::Platform
