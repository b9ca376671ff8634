#pragma once

#include "ipc/argumentlist.h"
#include "shared/functioncallresult.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>

namespace Pravik {

// One incoming message. from is the sender as the server names it: -1 for the owner
// (through the server), else a controller connection's number.
struct HookRequest
{
    int from = -1;
    QString name;
    ArgumentList args;
};

using HookCallResult = FunctionCallResult<QVariant>;

// Maps message names to the handlers the modules register. A call's failure travels back
// as an error reply, which the runner takes as a broken AUT: handlers answer an expected
// refusal (unknown property, destroyed object) with a value and the last error instead.
class HookDispatcher
{
public:
    using CallHandler = std::function<HookCallResult(const HookRequest &)>;
    using SendHandler = std::function<void(const HookRequest &)>;
    // Takes a call's answer; called exactly once, now or from the event loop later.
    using Reply = std::function<void(const HookCallResult &)>;
    // A handler whose answer depends on what the application does next (an input action's
    // events, an object that must settle) keeps the reply until it knows.
    using LaterCallHandler = std::function<void(const HookRequest &, const Reply &)>;

    // A later registration for the same name replaces the earlier one, of either kind.
    void registerCall(const QString &name, CallHandler handler);
    void registerLaterCall(const QString &name, LaterCallHandler handler);
    void registerSend(const QString &name, SendHandler handler);

    bool hasCall(const QString &name) const { return m_calls.contains(name) || m_laterCalls.contains(name); }
    bool hasSend(const QString &name) const { return m_sends.contains(name); }
    QStringList callNames() const { return m_calls.keys() + m_laterCalls.keys(); }
    // What is registered for a name now (empty when nothing is): a module that extends
    // another module's request wraps it.
    CallHandler callHandler(const QString &name) const { return m_calls.value(name); }
    SendHandler sendHandler(const QString &name) const { return m_sends.value(name); }

    // Answers through reply, now or later; "Unknown function <name>" when nothing handles
    // the name.
    void call(const HookRequest &request, const Reply &reply) const;
    // The answer, waiting in a local event loop when it comes later (for callers that have
    // no loop of their own to return to: tests, the fuzz targets).
    HookCallResult call(const HookRequest &request) const;
    // False when nothing handles the name.
    bool send(const HookRequest &request) const;

private:
    QHash<QString, CallHandler> m_calls;
    QHash<QString, LaterCallHandler> m_laterCalls;
    QHash<QString, SendHandler> m_sends;
};

} // namespace Pravik
