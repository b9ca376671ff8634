#pragma once

#include "runner/runnerexport.h"

#include <QtGlobal>

namespace Pravik {

// The time source and the pause of object waits. The runner's own clock is monotonic and
// pauses through sleepServingEvents(), so events keep flowing; tests put in a clock of their
// own to count attempts instead of measuring time.
class PRAVIK_RUNNER_EXPORT WaitClock
{
public:
    virtual ~WaitClock();
    // Milliseconds from an arbitrary but fixed point; only differences count.
    virtual qint64 nowMs() = 0;
    virtual void sleep(int ms) = 0;
};

// The pause before the next attempt of an object wait that started elapsedMs ago: frequent
// polls while the object is likely to appear soon, then fewer, so that a long wait does not
// flood the AUT.
PRAVIK_RUNNER_EXPORT int objectWaitPollInterval(qint64 elapsedMs);

// Sleeps in an event loop of its own, so that events, socket traffic included, go on being
// served; a negative time sleeps not at all.
PRAVIK_RUNNER_EXPORT void sleepServingEvents(int ms);

} // namespace Pravik
