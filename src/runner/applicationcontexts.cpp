/*
 * Keeps the AUT contexts a runner serves, with the current, default and main ones; lookups by
 * appid or name fall back to the shared empty context instead of null. Removing a context resets
 * the default if it matched and moves current to another AUT. It also keeps the removed context's
 * connection in a map keyed by appid, so socket() still reaches that AUT until forgetSocket()
 * drops the connection. ScopedApplicationContext sets a context as current for one scope and puts
 * the previous one back in its destructor.
 */
#include "runner/applicationcontexts.h"

namespace Pravik {

// One empty context stands for all three until AUTs come: scripts compare them by identity.
ApplicationContexts::ApplicationContexts()
    : m_current(ApplicationContext::empty())
    , m_default(m_current)
    , m_main(m_current)
{
}

ApplicationContexts::Context ApplicationContexts::find(int appid) const
{
    for (const Context &context : m_list) {
        if (context->appid == appid)
            return context;
    }
    return ApplicationContext::empty();
}

ApplicationContexts::Context ApplicationContexts::findByName(const QString &name) const
{
    for (const Context &context : m_list) {
        if (context->name == name)
            return context;
    }
    return ApplicationContext::empty();
}

bool ApplicationContexts::contains(const Context &context) const
{
    // A null context is never contained; otherwise listed contexts are compared by appid, not by
    // identity, so a different object with a listed appid counts.
    if (!context)
        return false;
    for (const Context &listed : m_list) {
        if (listed->appid == context->appid)
            return true;
    }
    return false;
}

ApplicationContexts::Context ApplicationContexts::remove(int appid)
{
    // The default is reset before the list is searched, so this happens even when appid is not
    // listed.
    if (m_default && m_default->appid == appid)
        m_default = ApplicationContext::empty();
    int at = -1;
    for (int i = 0; i < m_list.size(); ++i) {
        if (m_list.at(i)->appid == appid) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return nullptr;

    // The connection is kept under the appid, for socket() to answer after the context is gone.
    const Context context = m_list.takeAt(at);
    m_socketsOfRemoved[appid] = context->socket;
    // Identity decides whether the removed context was current. For example, with appids 3 and 5
    // listed and 3 current, removing 3 makes 5 current. When only appids of 0 or below remain,
    // current falls back to the default, which may just have been reset.
    if (m_current.get() == context.get()) {
        m_current = m_default;
        // Only an AUT that the server has given an id takes over.
        for (const Context &remaining : m_list) {
            if (remaining->appid > 0) {
                m_current = remaining;
                break;
            }
        }
    }
    return context;
}

RunnerSocketInterface *ApplicationContexts::socket(int appid) const
{
    const Context context = find(appid);
    // find() never answers null, so its result can be read directly; a context without a
    // connection falls back to the one kept for a removed AUT.
    if (context->socket)
        return context->socket;
    return m_socketsOfRemoved.value(appid, nullptr);
}

void ApplicationContexts::forgetSocket(const RunnerSocketInterface *socket)
{
    // Every kept entry of that connection is erased, since several removed appids may share one
    // connection.
    for (auto it = m_socketsOfRemoved.begin(); it != m_socketsOfRemoved.end();) {
        if (it.value() == socket)
            it = m_socketsOfRemoved.erase(it);
        else
            ++it;
    }
}

ScopedApplicationContext::ScopedApplicationContext(ApplicationContexts &contexts,
                                                   const SharedPtr<ApplicationContext> &context)
    : m_contexts(contexts)
    , m_previous(contexts.current())
    , m_active(context && context->isValid())
{
    // A null or invalid context leaves current as it is, and the destructor then restores nothing
    // either.
    if (m_active)
        m_contexts.setCurrent(context);
}

ScopedApplicationContext::~ScopedApplicationContext()
{
    if (m_active)
        m_contexts.setCurrent(m_previous);
}

} // namespace Pravik
