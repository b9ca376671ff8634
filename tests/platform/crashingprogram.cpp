// Installs the runner's crash handlers and then does what its argument says:
//   segv, abort, fpe   crash in pravikTestCrashHere() with that signal
//   exit               print the watcher's pid and end normally, handlers still installed
//   remove             remove the handlers, print whether the watcher is gone, end normally
// Exit code 3: the handlers could not be installed.

#include "platform/crashhandlers.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

extern "C" __attribute__((noinline)) int pravikTestCrashHere(const char *how)
{
    if (std::strcmp(how, "segv") == 0) {
        volatile int *nowhere = nullptr;
        *nowhere = 1;
    } else if (std::strcmp(how, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(how, "fpe") == 0) {
        // Both volatile: a constant numerator lets the compiler replace 1/x by a comparison.
        volatile int zero = 0;
        volatile int numerator = 7;
        return numerator / zero;
    }
    return 0;
}

int main(int argc, char **argv)
{
    // The crash is on purpose: no core file.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (argc != 2)
        return 2;
    const bool installed = Pravik::Platform::installCrashHandlers();
    std::printf("installed=%d watcher=%lld\n", installed ? 1 : 0,
                static_cast<long long>(Pravik::Platform::crashWatcherProcessId()));
    std::fflush(stdout);
    if (!installed)
        return 3;
    if (std::strcmp(argv[1], "exit") == 0)
        return 0;
    if (std::strcmp(argv[1], "remove") == 0) {
        Pravik::Platform::removeCrashHandlers();
        return 0;
    }
    pravikTestCrashHere(argv[1]);
    return 4; // did not crash
}
