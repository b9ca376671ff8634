#pragma once

#include "platform/platformexport.h"

#include <QString>

namespace Pravik::Platform {

// Files that must not outlive this process however it ends. Destructors remove them on an
// orderly end; the ends that skip destructors (_exit after a fatal error, a crash, exit(),
// a signal whose default action ends the process: SIGPIPE, SIGHUP, SIGINT, SIGTERM, SIGQUIT)
// call removeExitFiles(). Only the process that registered a file removes it, not a child
// forked from it. Nothing removes it after SIGKILL.

// False when the path is too long or every slot is taken.
bool removeOnExit(const QString &path);
// The file's owner removes it itself from now on.
void keepOnExit(const QString &path);
// Async-signal-safe.
PRAVIK_PLATFORM_EXPORT void removeExitFiles();
// From a signal handler: removes the files, then lets the signal take its default action once
// the handler returns, so that whoever waits for this process sees the same end. errno is
// put back to savedErrno first. Async-signal-safe.
void removeExitFilesAndDieOf(int signalNumber, int savedErrno);

} // namespace Pravik::Platform
