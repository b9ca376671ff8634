#pragma once

#include "scheduler/schedulerexport.h"
#include "scheduler/suiterunsettings.h"

#include <QString>

namespace Pravik {

class TestSuite;

// Records the suite's test case testCaseName in a pravikrunner process that talks to the user
// on our standard streams, with the settings' server, environment and forwarded options and
// no time limit. Answers its exit code (-1 when it could not start or crashed).
PRAVIK_SCHEDULER_EXPORT int recordTestCase(const TestSuite &suite, const QString &testCaseName,
                                           const SuiteRunSettings &settings);

} // namespace Pravik
