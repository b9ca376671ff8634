#pragma once

#include "interpreter/interpreterexport.h"

namespace Pravik {

// The pace of the test run as scripts set it.
class PRAVIK_INTERPRETER_EXPORT RunnerTestRun
{
public:
    virtual ~RunnerTestRun();

    // Sleeps while events keep flowing; scaled by the run's snooze factor.
    virtual void snooze(double seconds) = 0;
};

} // namespace Pravik
