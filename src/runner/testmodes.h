#pragma once

#include <QStringList>

namespace Pravik {

// The drivers of --testsuite and --testcase. Each takes the arguments after its switch and
// returns the exit code.
int runTestSuiteMode(const QStringList &arguments);
int runTestCaseMode(const QStringList &arguments);
// Merges the json reports of a suite's shards into the reports of --reportgen.
int runMergeReportsMode(const QStringList &arguments);

} // namespace Pravik
