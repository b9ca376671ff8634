#include "platform/runnermessage.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Lines from the runner's message socket: whatever parses must format back into a line
// that parses into the same message, and only the four names ever parse.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const Pravik::Platform::RunnerMessage message = Pravik::Platform::parseRunnerMessage(line);
    if (message.kind == Pravik::Platform::RunnerMessage::Invalid) {
        if (message.processId != 0)
            __builtin_trap();
        return 0;
    }
    if (!line.contains("PRAVIK_"))
        __builtin_trap();
    if (message.kind == Pravik::Platform::RunnerMessage::BreakDebugger ? message.processId <= 0
                                                                        : message.processId != 0)
        __builtin_trap();
    const QByteArray formatted = Pravik::Platform::formatRunnerMessage(message);
    // A pid may come with leading zeros; everything else is spelt exactly one way.
    if (message.kind != Pravik::Platform::RunnerMessage::BreakDebugger && formatted != line.simplified())
        __builtin_trap();
    const Pravik::Platform::RunnerMessage again = Pravik::Platform::parseRunnerMessage(formatted);
    if (again.kind != message.kind || again.processId != message.processId)
        __builtin_trap();
    return 0;
}
