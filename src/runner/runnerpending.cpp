/*
 * Hands back the runner's current test result, read from its results holder.
 */
#include "runner/runner.h"

namespace Pravik {

TestResult *Runner::currentTestResult()
{
    return m_results.result();
}

} // namespace Pravik
