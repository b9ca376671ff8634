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

    // A later registration for the same name replaces the earlier one.
    void registerCall(const QString &name, CallHandler handler);
    void registerSend(const QString &name, SendHandler handler);

    bool hasCall(const QString &name) const { return m_calls.contains(name); }
    bool hasSend(const QString &name) const { return m_sends.contains(name); }
    QStringList callNames() const { return m_calls.keys(); }
    // What is registered for a name now (empty when nothing is): a module that extends
    // another module's request wraps it.
    CallHandler callHandler(const QString &name) const { return m_calls.value(name); }
    SendHandler sendHandler(const QString &name) const { return m_sends.value(name); }

    // Fails with "Unknown function <name>" when nothing handles the name.
    HookCallResult call(const HookRequest &request) const;
    // False when nothing handles the name.
    bool send(const HookRequest &request) const;

private:
    QHash<QString, CallHandler> m_calls;
    QHash<QString, SendHandler> m_sends;
};

} // namespace Pravik
