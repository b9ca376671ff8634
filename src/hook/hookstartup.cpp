// The library's entries. Loaded by the bootstrap from inside QCoreApplication's constructor,
// the hook is started by the bootstrap through pravikHookStart() once the dynamic loader has
// run every initialiser of the library. Preloaded itself, the constructor below registers a
// pre-routine, which Qt runs inside QCoreApplication's constructor on the GUI thread; a
// process without a QCoreApplication never sees the hook.

#include "hook/hookagent.h"
#include "hook/hookenvironment.h"

#include <QCoreApplication>

namespace {

Pravik::HookAgent *s_agent = nullptr;

void stopHook()
{
    delete s_agent;
    s_agent = nullptr;
}

void startHook()
{
    if (s_agent || !QCoreApplication::instance())
        return;
    const Pravik::HookEnvironment environment = Pravik::HookEnvironment::fromProcess();
    if (!environment.hookSubprocesses)
        Pravik::HookEnvironment::removeFromChildEnvironment();
    if (!environment.wanted())
        return;
    s_agent = new Pravik::HookAgent(environment);
    // Deleted in QCoreApplication's destructor, while Qt is still there.
    qAddPostRoutine(stopHook);
    s_agent->start();
}

__attribute__((constructor)) void registerHook()
{
    // With an application object there already, qAddPreRoutine would start the hook at once,
    // before the library's other initialisers have run: the bootstrap starts it instead.
    if (!QCoreApplication::instance())
        qAddPreRoutine(startHook);
}

} // namespace

extern "C" __attribute__((visibility("default"))) void pravikHookStart()
{
    startHook();
}
