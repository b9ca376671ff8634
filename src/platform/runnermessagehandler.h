#pragma once

#include <QtGlobal>

namespace Pravik::Platform {

// What the runner does on the four messages of its message socket. The message server only
// calls it with a request that is meant for this runner.
class RunnerMessageHandler
{
public:
    virtual ~RunnerMessageHandler() = default;

    // Closes the runner; the server ends the process with status 0 afterwards.
    virtual void exitRunner() = 0;
    // Closes the runner after its cleanup; the process then ends with status 0.
    virtual void cleanExitRunner() = 0;
    // Asks the script debugger, when one exists, to break into the running script.
    virtual void breakDebugger() = 0;
    virtual void endRecording() = 0;
};

} // namespace Pravik::Platform
