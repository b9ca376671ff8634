#pragma once

#include "interpreter/runnertestrun.h"

#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace Pravik {

// A test run whose snooze returns at once, after running onSnooze when one is set, and which
// keeps the steps it is given.
class FakeTestRun : public RunnerTestRun
{
public:
    explicit FakeTestRun(QStringList &calls)
        : m_calls(calls)
    {
    }

    std::function<void()> onSnooze;

    void snooze(double seconds) override
    {
        m_calls.append(QStringLiteral("snooze %1").arg(seconds));
        if (onSnooze)
            onSnooze();
    }

    // The steps, kept here as a runner keeps them in its result.
    std::vector<TestStep> steps;
    void addStep(TestStep step) override { steps.push_back(std::move(step)); }

private:
    QStringList &m_calls;
};

} // namespace Pravik
