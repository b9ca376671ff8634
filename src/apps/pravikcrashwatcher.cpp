// The crash watcher the runner starts next to itself; it writes a backtrace when the runner
// crashes.

#include "platform/crashwatcher.h"

int main(int argc, char **argv)
{
    return Pravik::Platform::crashWatcherMain(argc, argv);
}
