#pragma once

#include "interpreter/runnertestrun.h"

#include <QStringList>

#include <functional>

namespace Pravik {

// A test run whose snooze returns at once, after running onSnooze when one is set.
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

private:
    QStringList &m_calls;
};

} // namespace Pravik
