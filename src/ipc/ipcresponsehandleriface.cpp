/*
 * Default handler behaviour: sends, broadcasts, errors, call notices and closing are ignored, and
 * calls are answered with an invalid value.
 */
#include "ipc/ipcresponsehandleriface.h"

namespace Pravik {

void IPCResponseHandlerIface::handleSend(int, const QString &, const ArgumentList &)
{
}

void IPCResponseHandlerIface::handleBroadcast(int, const QString &, const ArgumentList &)
{
}

void IPCResponseHandlerIface::handleCall(int appId, const QString &name, const ArgumentList &args,
                                         ResponseListener<ArgumentList> *listener)
{
    // Answers at once with a one-value list, so a subclass that overrides only the synchronous
    // form also answers asynchronous calls.
    listener->success(ArgumentList{handleCall(appId, name, args)});
}

QVariant IPCResponseHandlerIface::handleCall(int, const QString &, const ArgumentList &)
{
    return QVariant();
}

void IPCResponseHandlerIface::handleError(const QString &)
{
}

void IPCResponseHandlerIface::callRequest(int, const QString &)
{
}

void IPCResponseHandlerIface::connectionClosed()
{
}

} // namespace Pravik
