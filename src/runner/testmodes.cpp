#include "runner/testmodes.h"

#include "runner/console.h"
#include "runner/runner.h"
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

} // namespace Pravik
