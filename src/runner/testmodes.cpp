#include "runner/testmodes.h"

#include "platform/consolesignalhandler.h"
#include "runner/console.h"
#include "runner/processsettings.h"
#include "runner/resultlog.h"
#include "runner/serverlauncher.h"
#include "runner/testsuiteoptions.h"
#include "scheduler/suiterecording.h"
#include "scheduler/suitescheduler.h"
#include "shared/accesstoken.h"
#include "testlib/testreportgeneratorfactory.h"
#include "testlib/testresult.h"
#include "testlib/testsuite.h"

#include <QDir>

namespace Pravik {

int runTestSuiteMode(const QStringList &arguments, const ProcessSettings &process)
{
    TestSuiteOptions options;
    int exitCode = 0;
    if (!readTestSuiteOptions(arguments, &options, &exitCode))
        return exitCode;
    const auto fail = [&options](const QString &message) {
        Console::printError(message);
        return options.failureCode;
    };

    TestSuite suite(QDir(options.suiteDirectory), process.settingsGroup);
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
    suite.setSkippedTestCases(options.skippedTestCases);
    suite.setTags(options.tags);

    SuiteRunSettings settings;
    settings.serverHost = process.host();
    settings.serverPort = process.port();
    settings.environmentEntries = options.environmentVariables;
    settings.trailingArguments = options.forwardedRest;

    // Declared before everything that may return, so a started server stops on every path.
    ServerLauncher launcher;
    if (options.local) {
        const ServerLauncher::StartResult started = launcher.start();
        if (!started.error.isEmpty())
            return fail(started.error);
        settings.serverHost = started.host;
        settings.serverPort = started.port;
        // The test-case runners inherit it; an environment is not shown to other users. For this
        // server it comes before a token file that some other server left for the same port.
        AccessToken::holdForServer(started.token, started.port);
        // Removed by the server should this process die without stopping it.
        settings.scratchDirectory = launcher.runDirectory();
    }

    if (options.record) {
        // "suite/tst_new" is where the user is; a bare name is a test case of the suite.
        const QString testCase = options.recordTestCase.contains(QLatin1Char('/'))
                                     ? QDir::current().absoluteFilePath(options.recordTestCase)
                                     : QDir(options.suiteDirectory).absoluteFilePath(options.recordTestCase);
        QDir::setCurrent(options.suiteDirectory);
        // The recording runner's own exit code: a recording that failed must not look done.
        settings.forwardedArguments = options.forwardedToRecording;
        return recordTestCase(suite, testCase, settings);
    }

    QString error;
    const FunctionCallResult<TestReportGenerator *> generator =
        TestReportGeneratorFactory::create(options.reportGenerators, &error, TestType::TestSuite);
    if (!error.isEmpty())
        return fail(error);

    TestResult result;
    result.setReportGenerator(generator.value());
    SuiteRunStatus status;
    {
        const Platform::ConsoleSignalHandler consoleSignals;
        QDir::setCurrent(options.suiteDirectory);
        suite.setShard(options.shardIndex, options.shardCount, options.shardDurations);
        settings.testCases = options.testCases;
        settings.timeoutSeconds = options.timeout;
        settings.abortOnFail = options.abortOnFail;
        settings.retry = options.retry;
        settings.randomSeed = options.randomSeed;
        settings.interactive = options.interactive;
        settings.forwardedArguments = options.forwardedToTestCases;
        settings.jobs = options.jobs;
        settings.jobDisplays = options.jobDisplays;
        status = runSuite(suite, settings, &result);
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
