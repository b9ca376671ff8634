#include "runner/runner.h"

namespace Pravik {

TestResult *Runner::currentTestResult()
{
    return m_testResult;
}

} // namespace Pravik
