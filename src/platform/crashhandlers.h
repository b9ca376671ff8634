#pragma once

namespace Pravik::Platform {

// The runner's crash handlers: while installed, a fatal signal in the runner has a
// companion process write a backtrace before the process ends.
//
// Nothing is installed yet: until the crash watcher exists both calls return at once and a
// crashing runner dies with the default signal action.
void installCrashHandlers();
void removeCrashHandlers();

} // namespace Pravik::Platform
