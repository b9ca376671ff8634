#pragma once

#include "ipc/argumentlist.h"
#include "ipc/ipcexport.h"
#include "shared/responselistener.h"

#include <QString>
#include <QVariant>

namespace Pravik {

// What a connection does with what arrives. appId is the sender: an application id, a
// controller connection's number, or -1 for the server itself.
class PRAVIK_IPC_EXPORT IPCResponseHandlerIface
{
public:
    virtual ~IPCResponseHandlerIface() = default;

    virtual void handleSend(int appId, const QString &name, const ArgumentList &args);
    virtual void handleBroadcast(int appId, const QString &name, const ArgumentList &args);
    // The listener must be answered exactly once, now or later. The default answers with
    // the value of the synchronous form.
    virtual void handleCall(int appId, const QString &name, const ArgumentList &args,
                            ResponseListener<ArgumentList> *listener);
    // The default answers every call with an invalid value.
    virtual QVariant handleCall(int appId, const QString &name, const ArgumentList &args);
    // A protocol error on the connection (malformed data from the peer).
    virtual void handleError(const QString &message);
    // Told before an incoming call is handed to handleCall.
    virtual void callRequest(int appId, const QString &name);
    virtual void connectionClosed();
};

} // namespace Pravik
