#pragma once

#include "ipc/asyncipc.h"
#include "ipc/ipcexport.h"
#include "ipc/socketaddress.h"
#include "shared/functioncallresult.h"

#include <QVariant>

class QTimer;

namespace Pravik {

// A connection with blocking calls. While a call waits, the thread's event loop keeps
// running, so incoming messages on this and every other connection keep reaching their
// handlers; with the option flag, messages arriving on this connection are held until the
// call has returned instead.
class PRAVIK_IPC_EXPORT IPC : public AsyncIPC
{
    Q_OBJECT

public:
    // Blocks until the server has welcomed the connection or refused it, or the response
    // timeout of clientData has passed.
    static FunctionCallResult<IPC *> connectTo(const SocketAddress &address, const ClientData &clientData);

    // A connection that is never open.
    IPC(NullMessageChannel, const ClientData &clientData, IPCResponseHandlerIface *handler,
        QObject *parent = nullptr);

    // To the server. The reply's first value, invalid when it has none; *error is set when
    // no reply came (timeout, closed connection, an error reply).
    QVariant call(const QString &name, const ArgumentList &args, bool *error = nullptr,
                  bool option = false);
    QVariant call(int appId, const QString &name, const ArgumentList &args, bool *error = nullptr);
    // The reply's values, or the reason there are none.
    FunctionCallResult<ArgumentList> callFunc(int appId, const QString &name, const ArgumentList &args,
                                              bool option = false);

    // Hands every message that has arrived to the handler, then returns; false once the
    // connection is closed.
    bool dispatchMessages();

private:
    IPC(const ClientData &clientData, QObject *parent);
    void onWatchdog();

    // One timer for all blocking calls, left running between them: arming a timer for every
    // call would cost more than the call's own work.
    QTimer *m_watchdog = nullptr;
};

} // namespace Pravik
