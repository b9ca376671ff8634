#pragma once

#include "video/videoexport.h"

#include "ipc/argumentlist.h"
#include "shared/responselistener.h"

#include <QPointer>
#include <QString>

namespace Pravik {

class AsyncIPC;
class IPCResponseHandlerIface;

// What the stream proxy needs of a connection: its own id, one-way messages, calls, and
// every incoming message. AsyncIPCChannel is the real one; tests put a fake in its place.
class PRAVIK_VIDEO_EXPORT BinaryStreamChannel
{
public:
    virtual ~BinaryStreamChannel() = default;
    virtual int ownApplicationId() const = 0;
    virtual void send(int applicationId, const QString &name, const ArgumentList &args) = 0;
    // The listener is answered exactly once.
    virtual void asyncCall(int applicationId, const QString &name, const ArgumentList &args,
                           ResponseListener<ArgumentList> *listener) = 0;
    // Null gives the incoming messages back.
    virtual void setMessageHandler(IPCResponseHandlerIface *handler) = 0;
};

// A BinaryStreamChannel over an AsyncIPC connection, which it does not own.
class PRAVIK_VIDEO_EXPORT AsyncIPCChannel : public BinaryStreamChannel
{
public:
    explicit AsyncIPCChannel(AsyncIPC *connection);

    int ownApplicationId() const override;
    void send(int applicationId, const QString &name, const ArgumentList &args) override;
    void asyncCall(int applicationId, const QString &name, const ArgumentList &args,
                   ResponseListener<ArgumentList> *listener) override;
    void setMessageHandler(IPCResponseHandlerIface *handler) override;

private:
    QPointer<AsyncIPC> m_connection;
    IPCResponseHandlerIface *m_handler = nullptr;
};

} // namespace Pravik
