#pragma once

#include <QByteArray>

namespace Pravik {

// Tells the owner that the application crashed: on a fatal signal (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT) it writes one "appCrashed" frame (application id, a text with the
// signal and a backtrace) straight onto the connection's socket, then lets the signal end
// the process as it would have without us. The handler allocates nothing and calls only
// async-signal-safe functions: the frame's fixed part is encoded beforehand.
namespace CrashReporter {

// (Re)arms the handlers for a connection; socketFd is the connection's descriptor.
void install(int socketFd, int applicationId);
// The connection is gone: a crash is no longer reported (the handlers stay, harmless).
void disarm();
// For tests: the frame a crash with this text would write.
QByteArray frameFor(int applicationId, const QByteArray &text);

} // namespace CrashReporter

} // namespace Pravik
