#include "hook/hookdispatcher.h"

namespace Pravik {

void HookDispatcher::registerCall(const QString &name, CallHandler handler)
{
    m_calls.insert(name, std::move(handler));
}

void HookDispatcher::registerSend(const QString &name, SendHandler handler)
{
    m_sends.insert(name, std::move(handler));
}

HookCallResult HookDispatcher::call(const HookRequest &request) const
{
    const auto it = m_calls.constFind(request.name);
    if (it == m_calls.constEnd())
        return HookCallResult::failure(QStringLiteral("Unknown function %1").arg(request.name));
    return (*it)(request);
}

bool HookDispatcher::send(const HookRequest &request) const
{
    const auto it = m_sends.constFind(request.name);
    if (it == m_sends.constEnd())
        return false;
    (*it)(request);
    return true;
}

} // namespace Pravik
