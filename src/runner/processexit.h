#pragma once

#include "runner/runnerexport.h"

#include <functional>

namespace Pravik::ProcessExit {

using Function = std::function<void(int code)>;

// Ends the process with code through the installed function. The default flushes standard
// output and standard error, removes the process's exit files (platform/exitcleanup.h) and
// leaves without running destructors or atexit handlers.
void exit(int code);
// Installs function (the default when empty) and answers the one installed before.
PRAVIK_RUNNER_EXPORT Function replace(Function function);

} // namespace Pravik::ProcessExit
