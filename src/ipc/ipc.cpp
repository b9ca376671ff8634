/*
 * Turns the asynchronous connection into blocking calls. connectTo drives the handshake with
 * socket waits until it ends or the response timeout passes. callFunc starts a call, then runs the
 * event loop until the pending record is answered or timed out, or the object is deleted. One
 * single-shot watchdog timer, shared by all waiting calls, expires overdue calls and re-arms
 * itself for the next deadline.
 */
#include "ipc/ipc.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace Pravik {

IPC::IPC(const ClientData &clientData, QObject *parent)
    : AsyncIPC(clientData, nullptr, parent)
    , m_watchdog(new QTimer(this))
{
    m_watchdog->setSingleShot(true);
    connect(m_watchdog, &QTimer::timeout, this, &IPC::onWatchdog);
}

void IPC::onWatchdog()
{
    // The timer is re-armed with the returned delay only when that delay is non-negative; a
    // negative value leaves it stopped until a later call arms it.
    const qint64 next = expireBlockingCalls();
    if (next >= 0)
        m_watchdog->start(int(next));
}

IPC::IPC(NullMessageChannel, const ClientData &clientData, IPCResponseHandlerIface *handler, QObject *parent)
    : AsyncIPC(clientData, handler, parent)
    , m_watchdog(new QTimer(this))
{
    // The watchdog's timeout is not connected here, so its firing does nothing.
    m_watchdog->setSingleShot(true);
}

FunctionCallResult<IPC *> IPC::connectTo(const SocketAddress &address, const ClientData &clientData)
{
    auto *ipc = new IPC(clientData, nullptr);
    ipc->startConnecting(address.host, address.port);
    QElapsedTimer elapsed;
    elapsed.start();
    // responseTimeout is in seconds, so 5 gives a 5000 ms budget. Each wait gets what is left of
    // it, say 200 ms after 4800 ms have passed.
    const qint64 limit = qint64(ipc->responseTimeout()) * 1000;
    // Blocking waits on the socket drive the handshake; no event loop is needed for it.
    while (ipc->isHandshaking()) {
        const int remaining = int(qMax<qint64>(0, limit - elapsed.elapsed()));
        if (remaining == 0)
            break;
        ipc->waitForHandshakeStep(remaining);
    }
    if (ipc->isHandshaking()) {
        // On either failure the object is deleted, so the caller never receives a half-connected
        // IPC.
        delete ipc;
        return FunctionCallResult<IPC *>::failure(
            ErrorCode::Timeout, QStringLiteral("Timed out connecting to pravikserver at %1:%2").arg(address.host).arg(address.port), nullptr);
    }
    if (!ipc->isOpen()) {
        const QString error = ipc->connectError().isEmpty()
                                  ? QStringLiteral("Connection to pravikserver at %1:%2 was closed")
                                        .arg(address.host)
                                        .arg(address.port)
                                  : ipc->connectError();
        // A peer port means the server took the connection and then refused or dropped it
        // (a missing or wrong token, say); without one nothing answered there at all.
        const ErrorCode code = ipc->peerPort() != 0 ? ErrorCode::ConnectionLost : ErrorCode::Failed;
        delete ipc;
        return FunctionCallResult<IPC *>::failure(code, error, nullptr);
    }
    return FunctionCallResult<IPC *>(ipc);
}

QVariant IPC::call(const QString &name, const ArgumentList &args, bool *error, bool option)
{
    const FunctionCallResult<ArgumentList> result = callFunc(InvalidAddress, name, args, option);
    if (result.failed()) {
        // *error is only ever set to true and never cleared, so the caller must start it at false.
        if (error)
            *error = true;
        return QVariant();
    }
    return result.value().isEmpty() ? QVariant() : result.value().first();
}

QVariant IPC::call(int appId, const QString &name, const ArgumentList &args, bool *error)
{
    const FunctionCallResult<ArgumentList> result = callFunc(appId, name, args, false);
    if (result.failed()) {
        if (error)
            *error = true;
        return QVariant();
    }
    return result.value().isEmpty() ? QVariant() : result.value().first();
}

FunctionCallResult<ArgumentList> IPC::callFunc(int appId, const QString &name, const ArgumentList &args,
                                               bool option)
{
    PendingCall pending;
    const quint32 serial = startCall(appId, name, args, &pending);
    // A serial of 0 means the call was not started; neither the hold nor the watchdog is touched.
    if (serial == 0)
        return FunctionCallResult<ArgumentList>::failure(ErrorCode::ConnectionLost,
                                                         QStringLiteral("Not connected to pravikserver"));
    if (option)
        beginHold();

    // Handlers run inside the loop below and may delete this connection; the QPointer turns that
    // into a check instead of a use of freed memory.
    QPointer<IPC> guard(this);
    QEventLoop loop;
    const int timeoutMs = responseTimeout() * 1000;
    pending.deadline = QDeadlineTimer(timeoutMs);
    // The shared timer is restarted only if it is idle or would fire later than this call's
    // timeout. With 8000 ms left and a 5000 ms call it restarts at 5000; with 3000 ms left it is
    // kept.
    if (!m_watchdog->isActive() || m_watchdog->remainingTime() > timeoutMs)
        m_watchdog->start(timeoutMs);
    // A handler calling from inside a dispatch may have the reply queued already.
    dispatchPending();
    // Each turn returns once something was handled (the reply, another message, the
    // watchdog), so nothing has to interrupt the loop when the reply comes.
    while (guard && !pending.done && !pending.timedOut)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    // This returns before forgetCall and endHold, because once the object is deleted no member may
    // be touched.
    if (!guard) {
        return FunctionCallResult<ArgumentList>::failure(
            ErrorCode::ConnectionLost, QStringLiteral("Connection deleted while waiting for the reply to \"%1\"").arg(name));
    }
    forgetCall(serial);
    if (option)
        endHold();
    if (!pending.done) {
        return FunctionCallResult<ArgumentList>::failure(
            ErrorCode::Timeout, QStringLiteral("No reply to \"%1\" within %2 s").arg(name).arg(responseTimeout()));
    }
    if (pending.failed)
        return FunctionCallResult<ArgumentList>::failure(pending.errorText);
    return FunctionCallResult<ArgumentList>(pending.values);
}

bool IPC::dispatchMessages()
{
    pullAndDispatch();
    return isOpen();
}

} // namespace Pravik
