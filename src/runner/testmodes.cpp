#include "runner/testmodes.h"

#include "platform/consolesignalhandler.h"
#include "runner/console.h"
#include "runner/resultlog.h"
#include "runner/runner.h"
#include "runner/serverlauncher.h"
#include "runner/testsuiteoptions.h"
#include "shared/accesstoken.h"
#include "testlib/testreportgeneratorfactory.h"
#include "testlib/testresult.h"
#include "testlib/testsuite.h"

#include <QDir>

namespace Pravik {

int runTestSuiteMode(const QStringList &arguments)
{
    TestSuiteOptions options;
    int exitCode = 0;
    if (!readTestSuiteOptions(arguments, &options, &exitCode))
        return exitCode;
    const auto fail = [&options](const QString &message) {
        Console::printError(message);
        return options.failureCode;
    };

    TestSuite suite(QDir(options.suiteDirectory), Runner::getSettingsGroup());
    if (suite.hasConfigLoadError())
        Console::printError(suite.configLoadErrorMsg());
    if (!options.autOverride.isEmpty())
        suite.setAutOverride(options.autOverride);
    suite.setApplicationLauncher(options.applicationLauncher);
    suite.setApplicationLauncherArgs(options.applicationLauncherArgs);
    // Given relative to where the user is; the run changes into the suite directory.
    suite.setEnvVarFileName(options.environmentFile.isEmpty()
                                ? QString()
                                : QDir::cleanPath(QDir::current().absoluteFilePath(options.environmentFile)));
    suite.setScriptArguments(options.scriptArguments);
    suite.setSkippedTestCases(options.skippedTestCases);
    suite.setTags(options.tags);

    // Declared before everything that may return, so a started server stops on every path.
    ServerLauncher launcher;
    if (options.local) {
        const ServerLauncher::StartResult started = launcher.start();
        if (!started.error.isEmpty())
            return fail(started.error);
        Runner::setServerHost(started.host);
        Runner::setServerPort(started.port);
        // The test-case runners inherit it; an environment is not shown to other users.
        qputenv(AccessToken::ServerTokenVariable, started.token);
        // Removed by the server should this process die without stopping it.
        suite.setScratchDirectory(launcher.runDirectory());
    }

    if (options.record) {
        // "suite/tst_new" is where the user is; a bare name is a test case of the suite.
        const QString testCase = options.recordTestCase.contains(QLatin1Char('/'))
                                     ? QDir::current().absoluteFilePath(options.recordTestCase)
                                     : QDir(options.suiteDirectory).absoluteFilePath(options.recordTestCase);
        QDir::setCurrent(options.suiteDirectory);
        // The recording runner's own exit code: a recording that failed must not look done.
        return suite.record(options.disableEventCompression, options.useWaitFor, options.useScriptedObjectMap,
                            testCase, options.testData, Runner::getServerHost(),
                            Runner::getServerPort(), options.environmentVariables);
    }

    QString error;
    const FunctionCallResult<TestReportGenerator *> generator =
        TestReportGeneratorFactory::create(options.reportGenerators, &error, TestType::TestSuite);
    if (!error.isEmpty())
        return fail(error);

    TestResult result;
    result.setReportGenerator(generator.value());
    TestSuite::RunStatus status;
    {
        const Platform::ConsoleSignalHandler consoleSignals;
        QDir::setCurrent(options.suiteDirectory);
        suite.setVideoCapture(options.videoCapture);
        suite.setKeepPassingVideos(options.keepPassingVideos);
        suite.setFailureScreenshots(!options.noFailureScreenshots);
        suite.setUiCoverage(options.uiCoverage);
        suite.setUiCoverageImages(options.uiCoverageImages);
        suite.setJobs(options.jobs);
        suite.setJobDisplays(options.jobDisplays);
        suite.setShard(options.shardIndex, options.shardCount, options.shardDurations);
        status = suite.run(Runner::getServerHost(), Runner::getServerPort(), &result, options.testCases,
                           options.resultDirectory, options.snoozeFactor, options.timeout, options.abortOnFail,
                           options.retry, options.randomSeed, options.environmentVariables, options.interactive);
    }
    // The reasons were printed as the writes failed; a run whose report is missing or out of
    // date must not look like one that went well.
    if (!result.finish())
        return ResultLog::s_reportNotWrittenExitCode;
    if (status.interrupted)
        return status.interruptCode;
    if (options.exitCodeOnFailGiven && result.hasFailure() && !result.isSuccessfulRetry())
        return options.failureCode;
    return 0;
}

} // namespace Pravik
