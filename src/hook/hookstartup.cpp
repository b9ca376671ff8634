// The library's entry: the dynamic loader runs the constructor below in every process that
// preloads us. It only registers a pre-routine, which Qt runs inside QCoreApplication's
// constructor on the GUI thread; a process without a QCoreApplication never sees the hook.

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
    qAddPreRoutine(startHook);
}

} // namespace
