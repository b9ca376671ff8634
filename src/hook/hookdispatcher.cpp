/*
 * Routes requests by name to handlers: calls answered at once, later calls that keep a reply, and
 * sends that expect no answer. Registering either kind of call removes the other kind for that
 * name, so call() finds at most one handler. The blocking call() wraps the replying one and spins
 * a local event loop until the reply arrives.
 */
#include "hook/hookdispatcher.h"

#include <QEventLoop>

#include <memory>
#include <optional>

namespace Pravik {

void HookDispatcher::registerCall(const QString &name, CallHandler handler)
{
    m_laterCalls.remove(name);
    m_calls.insert(name, std::move(handler));
}

void HookDispatcher::registerLaterCall(const QString &name, LaterCallHandler handler)
{
    m_calls.remove(name);
    m_laterCalls.insert(name, std::move(handler));
}

void HookDispatcher::registerSend(const QString &name, SendHandler handler)
{
    m_sends.insert(name, std::move(handler));
}

void HookDispatcher::call(const HookRequest &request, const Reply &reply) const
{
    const auto later = m_laterCalls.constFind(request.name);
    if (later != m_laterCalls.constEnd()) {
        // A copy: the handler may replace registrations while it runs.
        const LaterCallHandler handler = *later;
        handler(request, reply);
        return;
    }
    const auto it = m_calls.constFind(request.name);
    if (it == m_calls.constEnd()) {
        reply(HookCallResult::failure(QStringLiteral("Unknown function %1").arg(request.name)));
        return;
    }
    reply((*it)(request));
}

HookCallResult HookDispatcher::call(const HookRequest &request) const
{
    struct Answer
    {
        std::optional<HookCallResult> result;
        QEventLoop *loop = nullptr;
    };
    auto answer = std::make_shared<Answer>();
    call(request, [answer](const HookCallResult &result) {
        answer->result = result;
        if (answer->loop)
            answer->loop->quit();
    });
    // A handler that replied synchronously has already set result. The loop runs only while the
    // answer is pending, and the reply lambda quits it through the shared Answer.
    if (!answer->result) {
        QEventLoop loop;
        answer->loop = &loop;
        loop.exec();
        answer->loop = nullptr;
    }
    // If the loop returns without a reply having arrived, the caller gets a failure rather than an
    // empty result.
    return answer->result ? *answer->result : HookCallResult::failure(QStringLiteral("No answer to %1").arg(request.name));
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
