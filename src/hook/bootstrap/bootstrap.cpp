// The library the server and pravikstartaut preload into an application: it links no Qt, so
// that it loads into any program, and it loads the hook built for the Qt major version the
// program turns out to use once that Qt starts. Qt's QCoreApplication set-up calls
// qt_startup_hook() through the dynamic symbol table (Qt 5 and Qt 6 alike); the definition
// here comes first in the lookup order and so is the one called, whether the program links
// Qt itself or loads it later (python3 importing PyQt, a plugin). The hook starts there, inside
// QCoreApplication's constructor, as it does from its pre-routine when it is preloaded itself.
//
// The bootstrap uses no C++ library, so that it adds nothing but itself to a program that
// never starts Qt.

#include "shared/hookvariables.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

bool s_qtStarted = false;
// The loaded hook's entry, called for every QCoreApplication made.
using HookStart = void (*)();
HookStart s_hookStart = nullptr;

// The Qt major version of the library file name path (libQt6Core.so.6: 6), 0 when path names
// no Qt Core library.
int qtMajorOf(const char *path)
{
    const char *slash = strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    if (strncmp(name, "libQt", 5) != 0)
        return 0;
    char *end = nullptr;
    const long major = strtol(name + 5, &end, 10);
    return end != name + 5 && strncmp(end, "Core", 4) == 0 && major > 0 && major < 100 ? int(major) : 0;
}

// Whether the server started this very process: an application that cannot be hooked is of
// no use to its test and ends at once, with a reason, instead of letting the test wait.
bool startedByServer()
{
    const char *parent = getenv(Pravik::HookVariable::LauncherPid);
    return parent && atol(parent) == long(getppid());
}

void cannotHook(const char *reason)
{
    fprintf(stderr, "pravikhook: cannot hook this program: %s\n", reason);
    if (startedByServer()) {
        fflush(stderr);
        _exit(127);
    }
}

void loadHook(const char *qtCorePath)
{
    char text[4200];
    const int major = qtMajorOf(qtCorePath);
    const char *hookFile = major == 5 ? "libpravikhook.so" : major == 6 ? "libpravikhook-qt6.so" : nullptr;
    if (!hookFile) {
        snprintf(text, sizeof text, "it uses Qt %d (%s), and Pravik has hooks for Qt 5 and Qt 6 only", major, qtCorePath);
        cannotHook(text);
        return;
    }
    // The hooks lie beside the bootstrap.
    Dl_info self;
    if (!dladdr(reinterpret_cast<void *>(&loadHook), &self) || !self.dli_fname) {
        cannotHook("the folder of the hook is unknown");
        return;
    }
    const char *slash = strrchr(self.dli_fname, '/');
    char path[4096];
    if (slash)
        snprintf(path, sizeof path, "%.*s/%s", int(slash - self.dli_fname), self.dli_fname, hookFile);
    else
        snprintf(path, sizeof path, "%s", hookFile);
    void *hook = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (hook)
        s_hookStart = reinterpret_cast<HookStart>(dlsym(hook, "pravikHookStart"));
    if (!s_hookStart) {
        snprintf(text, sizeof text, "the hook for Qt %d is missing or cannot be loaded: %s", major, dlerror());
        cannotHook(text);
    }
}

// At the exit of a process the server started, which never started Qt: a program that is not
// a Qt program, has its Qt linked statically or ended before it made its QCoreApplication.
__attribute__((destructor)) void noteExitWithoutQt()
{
    if (!s_qtStarted && startedByServer())
        fprintf(stderr, "pravikhook: the program ended before it started Qt: it is not a Qt program, "
                        "its Qt is linked statically, or it ended before it made its QCoreApplication\n");
}

} // namespace

extern "C" __attribute__((visibility("default"))) void qt_startup_hook()
{
    if (!s_qtStarted) {
        s_qtStarted = true;
        // The caller is the Qt Core library that starts: it says which hook fits.
        Dl_info caller;
        if (dladdr(__builtin_return_address(0), &caller) && caller.dli_fname)
            loadHook(caller.dli_fname);
        else
            cannotHook("the Qt library that starts is unknown");
    }
    if (s_hookStart)
        s_hookStart();
    // Anyone else who overrides the hook (and Qt's own, empty one) still gets the call.
    using StartupHook = void (*)();
    if (auto next = reinterpret_cast<StartupHook>(dlsym(RTLD_NEXT, "qt_startup_hook")))
        next();
}
