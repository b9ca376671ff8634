/*
 * Adapts an AsyncIPC connection to the channel interface. The connection is held through a
 * QPointer, so every call checks it and falls back quietly once it is gone.
 */
#include "video/binarystreamchannel.h"

#include "ipc/asyncipc.h"

namespace Pravik {

AsyncIPCChannel::AsyncIPCChannel(AsyncIPC *connection)
    : m_connection(connection)
{
}

int AsyncIPCChannel::ownApplicationId() const
{
    return m_connection ? m_connection->appId() : AsyncIPC::InvalidAddress;
}

void AsyncIPCChannel::send(int applicationId, const QString &name, const ArgumentList &args)
{
    if (m_connection)
        m_connection->send(applicationId, name, args);
}

void AsyncIPCChannel::asyncCall(int applicationId, const QString &name, const ArgumentList &args,
                                ResponseListener<ArgumentList> *listener)
{
    // Without a connection, the listener still gets its single answer, as an error.
    if (m_connection)
        m_connection->asyncCall(applicationId, name, args, listener);
    else
        listener->error(QStringLiteral("Connection closed"));
}

void AsyncIPCChannel::setMessageHandler(IPCResponseHandlerIface *handler)
{
    if (!m_connection)
        return;
    if (handler) {
        m_connection->setResponseHandler(handler);
    } else if (m_connection->responseHandler() == m_handler) {
        // Only what we installed: the connection may have moved on to another handler.
        m_connection->setResponseHandler(nullptr);
    }
    // Remembered so that a later null only clears the handler this channel installed.
    m_handler = handler;
}

} // namespace Pravik
