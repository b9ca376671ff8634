#include "scheduler/testcasejob.h"

#include <QFile>

namespace Pravik {

void TestCaseJob::assign(int testCase)
{
    m_testCase = testCase;
}

void TestCaseJob::startAttempt(const Attempt &attempt, ChildProcess::Launch launch, std::function<void()> ended,
                               std::unique_ptr<ChildProcess> startedAhead)
{
    m_attempt = attempt;
    m_ended = false;
    QFile::remove(attempt.reportPath);
    const auto onEnd = [this, ended = std::move(ended)](const ChildProcess::Outcome &outcome) {
        m_ended = true;
        m_outcome = outcome;
        ended();
    };
    // A worker waits aside while a test case that does not fit it runs in a fresh process;
    // one that may take no more is told to end (the end of its input) as it goes.
    if (m_child->isIdleWorker() && m_child->mayTakeAnother())
        m_idleWorker = std::move(m_child);
    if (m_idleWorker && m_idleWorker->reuse(launch, onEnd)) {
        m_child = std::move(m_idleWorker);
        return;
    }
    if (startedAhead && startedAhead->release(onEnd)) {
        m_child = std::move(startedAhead);
        return;
    }
    m_child = std::make_unique<ChildProcess>();
    m_child->setLaunch(std::move(launch));
    m_child->start(onEnd);
}

ChildProcess::Outcome TestCaseJob::collect()
{
    m_ended = false;
    return m_outcome;
}

bool TestCaseJob::interrupt(int interruptCode)
{
    if (isIdle() || m_ended)
        return true;
    m_outcome = m_child->interrupt(interruptCode);
    m_ended = true;
    return m_outcome.end == ChildProcess::End::Interrupted;
}

} // namespace Pravik
