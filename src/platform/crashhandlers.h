#pragma once

#include "platform/platformexport.h"

#include <QtGlobal>

namespace Pravik::Platform {

// The runner's crash handlers: while installed, a fatal signal (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT) has the companion program bin/pravikcrashwatcher write a gdb backtrace of
// the runner before the process ends by that same signal. See docs/runner-signals.md.
//
// True when the handlers are installed, or when there was nothing to do
// (PRAVIK_DISABLE_DUMPFILES is "1", or they are installed already). False when the watcher
// program is missing, does not start or does not report ready within about 2 s; the runner
// then goes on without backtraces.
PRAVIK_PLATFORM_EXPORT bool installCrashHandlers();

// Puts the previous signal handlers back and lets the watcher exit.
PRAVIK_PLATFORM_EXPORT void removeCrashHandlers();

// The running watcher's process id, 0 when none runs.
PRAVIK_PLATFORM_EXPORT qint64 crashWatcherProcessId();

} // namespace Pravik::Platform
