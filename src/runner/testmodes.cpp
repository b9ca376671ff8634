#include "runner/testmodes.h"

#include "runner/console.h"
#include "runner/runner.h"
#include "runner/testcaseoptions.h"
#include "runner/testsuiteoptions.h"
#include "testlib/testsuite.h"

#include <QDir>

namespace Pravik {

int runTestSuiteMode(const QStringList &arguments)
{
    TestSuiteOptions options;
    int exitCode = 0;
    if (!readTestSuiteOptions(arguments, &options, &exitCode))
        return exitCode;

    const TestSuite suite(QDir(options.suiteDirectory), Runner::getSettingsGroup());
    if (suite.hasConfigLoadError())
        Console::printError(suite.configLoadErrorMsg());

    // Recording and running a suite come with the test execution; until then the checked
    // command line goes no further and the run counts as failed.
    Console::printError(options.record ? QStringLiteral("recording test suites is not available yet")
                                       : QStringLiteral("running test suites is not available yet"));
    return -1;
}

int runTestCaseMode(const QStringList &arguments)
{
    TestCaseOptions options;
    int exitCode = 0;
    if (!readTestCaseOptions(arguments, &options, &exitCode))
        return exitCode;

    // Running a test case needs Runner::exec(), which comes with the test execution.
    Console::printError(QStringLiteral("running test cases is not available yet"));
    return -1;
}

} // namespace Pravik
