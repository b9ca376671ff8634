#pragma once

#include <QStringList>

namespace Pravik {

// The drivers of --testsuite and --testcase. Each takes the arguments after its switch and
// returns the exit code.
int runTestSuiteMode(const QStringList &arguments);
int runTestCaseMode(const QStringList &arguments);

} // namespace Pravik
