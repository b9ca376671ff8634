#pragma once

#include "ipc/ipcresponsehandleriface.h"
#include "runner/runnerexport.h"
#include "runner/runnersocketinterface.h"

#include <QObject>
#include <QString>

namespace Pravik {

class IPC;
class AutConnections;

// One connection of the runner to the server. Everything that arrives on it goes to the
// run's AutConnections; the runner itself serves no calls.
class PRAVIK_RUNNER_EXPORT RunnerSocket : public QObject, public IPCResponseHandlerIface, public RunnerSocketInterface
{
    Q_OBJECT

public:
    // Takes ownership of ipc and asks the server for the response timeout to use on it.
    RunnerSocket(IPC *ipc, AutConnections *connections, const QString &peerHost, quint16 peerPort);
    ~RunnerSocket() override;

    // RunnerSocketInterface
    QString peerHost() const override { return m_peerHost; }
    quint16 peerPort() const override { return m_peerPort; }
    bool isOpen() const override;
    IPC *ipc() const override { return m_ipc; }
    void close() override;

    // IPCResponseHandlerIface. Calls are answered through the listener, so that a call the
    // runner cannot serve gets an error reply rather than an empty answer.
    using IPCResponseHandlerIface::handleCall;
    void handleSend(int appId, const QString &name, const ArgumentList &args) override;
    void handleBroadcast(int appId, const QString &name, const ArgumentList &args) override;
    void handleCall(int appId, const QString &name, const ArgumentList &args,
                    ResponseListener<ArgumentList> *listener) override;
    void handleError(const QString &message) override;

public slots:
    void onConnectionClosed();

private:
    QString m_peerHost;
    quint16 m_peerPort;
    IPC *m_ipc;
    AutConnections *m_connections;
};

} // namespace Pravik
