#pragma once

#include "interpreter/interpreterexport.h"
#include "testlib/teststep.h"

namespace Pravik {

// The pace of the test run as scripts set it, and the record of what they did.
class PRAVIK_INTERPRETER_EXPORT RunnerTestRun
{
public:
    virtual ~RunnerTestRun();

    // Sleeps while events keep flowing; scaled by the run's snooze factor.
    virtual void snooze(double seconds) = 0;
    // A step the script made; kept in the result of the test case that runs, dropped when
    // none does (the run is ending).
    virtual void addStep(TestStep step) = 0;
};

} // namespace Pravik
