#pragma once

#include "scheduler/suiterunsettings.h"

#include <QString>
#include <QStringList>

namespace Pravik {

class TestSuite;

// The installation's runner unless the settings name one.
QString runnerProgram(const SuiteRunSettings &settings);

// The options that put a test case's runner on the suite's test case testCaseName: server,
// test case and suite, the AUT's environment and launcher.
QStringList testCaseRunnerArguments(const TestSuite &suite, const SuiteRunSettings &settings,
                                    const QString &testCaseName, const QStringList &environmentEntries);

// Writes a progress line where the settings send them.
void writeProgress(const SuiteRunSettings &settings, const QString &line);

// "signal 11, Segmentation fault".
QString signalName(int signalNumber);

} // namespace Pravik
