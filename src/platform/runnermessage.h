#pragma once

#include "platform/platformexport.h"

#include <QByteArray>
#include <QtGlobal>

namespace Pravik::Platform {

// One line on the runner's message socket: a message name, and for the break request the
// process id of the runner it is meant for ("PRAVIK_BREAK_DEBUGGER 4711").
struct RunnerMessage
{
    enum Kind { Invalid, ExitRunner, CleanExitRunner, BreakDebugger, EndRecording };

    Kind kind = Invalid;
    qint64 processId = 0; // BreakDebugger only
};

// Invalid for anything but the four names (with a positive decimal pid after the break
// request, and nothing after the others); surrounding blanks and a final CR are allowed.
PRAVIK_PLATFORM_EXPORT RunnerMessage parseRunnerMessage(const QByteArray &line);

// The line that parses into the message, without the line feed.
PRAVIK_PLATFORM_EXPORT QByteArray formatRunnerMessage(const RunnerMessage &message);

} // namespace Pravik::Platform
