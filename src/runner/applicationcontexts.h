#pragma once

#include "runner/runnerexport.h"

#include "interpreter/applicationcontext.h"
#include "shared/sharedptr.h"

#include <QList>
#include <QMap>
#include <QString>

namespace Pravik {

class RunnerSocketInterface;

// Which AUTs a runner serves: the listed contexts, the current one (what scripts talk to
// unless they name another), the default and the main one (the AUT of the command line), and
// the connections of AUTs whose context is gone. Lookups answer an empty context (appid -1),
// never null.
class PRAVIK_RUNNER_EXPORT ApplicationContexts
{
public:
    using Context = SharedPtr<ApplicationContext>;

    ApplicationContexts();

    const QList<Context> &list() const { return m_list; }
    void add(const Context &context) { m_list.append(context); }
    Context find(int appid) const;
    Context findByName(const QString &name) const;
    // True when a listed context has the same appid.
    bool contains(const Context &context) const;

    const Context &current() const { return m_current; }
    // Without checks; the runner decides what may become current.
    void setCurrent(const Context &context) { m_current = context; }
    const Context &defaultContext() const { return m_default; }
    void setDefaultContext(const Context &context) { m_default = context; }
    const Context &main() const { return m_main; }
    void setMain(const Context &context) { m_main = context; }

    // Takes the context of appid off the list and answers it (null when it was not listed).
    // Its connection is kept for socket(), so that the AUT can still be answered. When it was
    // current, the first listed AUT becomes current, else the default.
    Context remove(int appid);
    // The connection to that AUT, also after its context was removed; null when none.
    RunnerSocketInterface *socket(int appid) const;
    // Before a connection is deleted: no removed context answers it any more.
    void forgetSocket(const RunnerSocketInterface *socket);

private:
    QList<Context> m_list;
    Context m_current;
    Context m_default;
    Context m_main;
    QMap<int, RunnerSocketInterface *> m_socketsOfRemoved;
};

// Makes a context current for one scope, without processing events, printing or notifying,
// and restores the previous one at its end.
class PRAVIK_RUNNER_EXPORT ScopedApplicationContext
{
public:
    ScopedApplicationContext(ApplicationContexts &contexts, const SharedPtr<ApplicationContext> &context);
    ~ScopedApplicationContext();
    ScopedApplicationContext(const ScopedApplicationContext &) = delete;
    ScopedApplicationContext &operator=(const ScopedApplicationContext &) = delete;

    // False when the context was invalid and the current one stayed.
    bool isActive() const { return m_active; }

private:
    ApplicationContexts &m_contexts;
    SharedPtr<ApplicationContext> m_previous;
    bool m_active;
};

} // namespace Pravik
