#pragma once

#include "scheduler/attemptreport.h"
#include "scheduler/childprocess.h"

#include <functional>
#include <memory>

namespace Pravik {

// One of a suite run's job slots: it runs one test case at a time, in one child runner per
// attempt, and keeps the attempt that runs until the scheduler collects it.
class TestCaseJob
{
public:
    explicit TestCaseJob(int slot) : m_slot(slot) {}
    TestCaseJob(const TestCaseJob &) = delete;
    TestCaseJob &operator=(const TestCaseJob &) = delete;

    int slot() const { return m_slot; }
    bool isIdle() const { return m_testCase < 0; }
    // Index of the test case in the run's order; -1 when idle.
    int testCase() const { return m_testCase; }
    const Attempt &attempt() const { return m_attempt; }

    // Takes test case index; its first attempt follows with startAttempt().
    void assign(int testCase);
    // Starts the next attempt's runner (the first after assign()). ended is called from the
    // event loop when it ends, or at once when it could not start. The job's worker, when it
    // waits for a test case and the launch fits it, takes the attempt; else a runner started
    // ahead with this launch is let go, when it is still there to take it; else a new one
    // starts.
    void startAttempt(const Attempt &attempt, ChildProcess::Launch launch, std::function<void()> ended,
                      std::unique_ptr<ChildProcess> startedAhead = nullptr);
    // The attempt's runner has ended and is not collected yet.
    bool hasEnded() const { return m_ended; }
    // Its runner is a worker that may take the test case after its current one.
    bool hasWorkerToGo() const
    {
        return m_child->mayTakeAnother() || (m_idleWorker && m_idleWorker->mayTakeAnother());
    }
    // How the attempt's runner ended; the job is ready for another attempt or assignment.
    ChildProcess::Outcome collect();
    void release() { m_testCase = -1; }

    // Its result is no longer wanted: TERM now, KILL after the grace period; ends as cancelled.
    void cancel() { m_child->cancel(); }
    // TERM without waiting, so that every job's runner is stopped at once.
    void terminate() { m_child->terminate(); }
    // Stops a running attempt without the event loop (the application is asked to exit).
    // False when its runner had ended on its own meanwhile.
    bool interrupt(int interruptCode);

private:
    int m_slot;
    int m_testCase = -1;
    Attempt m_attempt;
    std::unique_ptr<ChildProcess> m_child = std::make_unique<ChildProcess>();
    // The job's worker while a test case that does not fit it runs in another process.
    std::unique_ptr<ChildProcess> m_idleWorker;
    bool m_ended = false;
    ChildProcess::Outcome m_outcome;
};

} // namespace Pravik
