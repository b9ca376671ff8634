/*
 * Serves as the runner's end of one server connection: the constructor makes the IPC a Qt child,
 * becomes its response handler and adopts the response timeout the server reports. Each send,
 * broadcast, call, error and unasked close that arrives is passed on to AutConnections, with sends
 * and broadcasts tagged by peer host, port and application id. Closing and destruction first cut
 * the closed-signal link.
 */
#include "runner/runnersocket.h"

#include "ipc/ipc.h"
#include "runner/autaddress.h"
#include "runner/autconnections.h"

namespace Pravik {

RunnerSocket::RunnerSocket(IPC *ipc, AutConnections *connections, const QString &peerHost, quint16 peerPort)
    : m_peerHost(peerHost)
    , m_peerPort(peerPort)
    , m_ipc(ipc)
    , m_connections(connections)
{
    m_ipc->setParent(this);
    m_ipc->setResponseHandler(this);
    // Only an open connection is asked; the reply is applied only if the call did not fail and
    // gave an integer, otherwise the IPC keeps its own timeout.
    if (m_ipc->isOpen()) {
        connect(m_ipc, &AsyncIPC::connectionClosed, this, &RunnerSocket::onConnectionClosed);
        bool failed = false;
        const QVariant timeout = m_ipc->call(QStringLiteral("info"),
                                             {QStringLiteral("responseTimeout"), QString()}, &failed);
        bool isNumber = false;
        const int seconds = timeout.toInt(&isNumber);
        if (!failed && timeout.isValid() && isNumber)
            m_ipc->setResponseTimeout(seconds);
    }
}

RunnerSocket::~RunnerSocket()
{
    // Going away on purpose is no lost connection.
    disconnect(m_ipc, nullptr, this, nullptr);
    // The IPC is a child and is deleted only afterwards, by ~QObject, so it must not call back
    // into this half-destroyed object.
    m_ipc->setResponseHandler(nullptr);
}

bool RunnerSocket::isOpen() const
{
    return m_ipc->isOpen();
}

void RunnerSocket::close()
{
    // Closing on purpose is no lost connection.
    disconnect(m_ipc, &AsyncIPC::connectionClosed, this, &RunnerSocket::onConnectionClosed);
    m_ipc->closeSocket();
}

void RunnerSocket::handleSend(int appId, const QString &name, const ArgumentList &args)
{
    m_connections->processSend(AutAddress{m_peerHost, m_peerPort, appId}, name, args, this);
}

void RunnerSocket::handleBroadcast(int appId, const QString &name, const ArgumentList &args)
{
    m_connections->processBroadcast(AutAddress{m_peerHost, m_peerPort, appId}, name, args);
}

void RunnerSocket::handleCall(int, const QString &name, const ArgumentList &args,
                              ResponseListener<ArgumentList> *listener)
{
    // The app id is ignored; a failed answer becomes an error reply to the caller.
    const FunctionCallResult<QVariant> answer = m_connections->processCall(name, args);
    if (answer.failed())
        listener->error(answer.errorText());
    else
        listener->success(ArgumentList{answer.value()});
}

void RunnerSocket::handleError(const QString &message)
{
    m_connections->processError(message);
}

void RunnerSocket::onConnectionClosed()
{
    m_connections->processConnectionClosed();
}

} // namespace Pravik
