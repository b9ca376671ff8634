#pragma once

#include <QStringList>

namespace Pravik {

struct ProcessSettings;

// The drivers of --testsuite and --testcase. Each takes the arguments after its switch and
// returns the exit code.
int runTestSuiteMode(const QStringList &arguments, const ProcessSettings &process);
int runTestCaseMode(const QStringList &arguments, const ProcessSettings &process);
// Merges the json reports of a suite's shards into the reports of --reportgen.
int runMergeReportsMode(const QStringList &arguments, const ProcessSettings &process);

} // namespace Pravik
