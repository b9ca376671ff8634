#include "runner/testsuiteoptions.h"

#include "runner/autoverride.h"
#include "runner/console.h"
#include "runner/launcherarguments.h"
#include "runner/optionvalues.h"
#include "runner/reportgeneratorlist.h"
#include "shared/getopt.h"

#include <QDir>
#include <QFileInfo>

namespace Pravik {

namespace {

QString absoluteCleanPath(const QDir &base, const QString &path)
{
    return QDir::cleanPath(base.absoluteFilePath(path));
}

} // namespace

bool readTestSuiteOptions(const QStringList &arguments, TestSuiteOptions *options, int *exitCode)
{
    QString suite, appLauncher, device, envVars, launcherArgs, random, record, resultDir, retry,
        snoozeFactor, timeout, webBrowser, webBrowserArgs, exitCodeOnFail;
    QStringList envVar, reportGen, skipTestCase, tags, testCase, testData, aut, scriptArgs;
    bool abortOnFail = false, disableEventCompression = false, disableTimeSync = false, interactive = false,
         local = false, useScriptedObjectMap = false, useWaitFor = false, videoCapture = false;

    GetOpt parser(arguments);
    parser.addArgument(QStringLiteral("testsuite"), &suite);
    parser.addOption(QStringLiteral("applauncher"), &appLauncher);
    parser.addOption(QStringLiteral("device"), &device);
    parser.addOption(QStringLiteral("envvars"), &envVars);
    parser.addOption(QStringLiteral("launcherargs"), &launcherArgs);
    parser.addOptionalOption(QStringLiteral("random"), &random, QStringLiteral("0"));
    parser.addOption(QStringLiteral("record"), &record);
    parser.addOption(QStringLiteral("resultdir"), &resultDir);
    parser.addOption(QStringLiteral("retry"), &retry);
    parser.addOption(QStringLiteral("snoozeFactor"), &snoozeFactor);
    parser.addOption(QStringLiteral("timeout"), &timeout);
    parser.addOption(QStringLiteral("webbrowser"), &webBrowser);
    parser.addOption(QStringLiteral("webbrowserargs"), &webBrowserArgs);
    parser.addOption(QStringLiteral("exitCodeOnFail"), &exitCodeOnFail);
    parser.addRepeatableOption(QStringLiteral("envvar"), &envVar);
    parser.addRepeatableOption(QStringLiteral("reportgen"), &reportGen);
    parser.addRepeatableOption(QStringLiteral("skip-testcase"), &skipTestCase);
    parser.addRepeatableOption(QStringLiteral("tags"), &tags);
    parser.addRepeatableOption(QStringLiteral("testcase"), &testCase);
    parser.addRepeatableOption(QStringLiteral("testdata"), &testData);
    parser.addSwitch(QStringLiteral("abortOnFail"), &abortOnFail);
    parser.addSwitch(QStringLiteral("disableEventCompression"), &disableEventCompression);
    parser.addSwitch(QStringLiteral("disableTimeSync"), &disableTimeSync);
    parser.addSwitch(QStringLiteral("interactive"), &interactive);
    parser.addSwitch(QStringLiteral("local"), &local);
    parser.addSwitch(QStringLiteral("useScriptedObjectMap"), &useScriptedObjectMap);
    parser.addSwitch(QStringLiteral("useWaitFor"), &useWaitFor);
    parser.addSwitch(QStringLiteral("enable-video-capture"), &videoCapture);
    parser.addVarLengthOption(QStringLiteral("aut"), &aut);
    parser.addVarLengthOption(QStringLiteral("scriptargs"), &scriptArgs);

    if (!parser.parse()) {
        *exitCode = 1;
        return false;
    }

    TestSuiteOptions result;
    if (!takeExitCodeOnFail(parser, exitCodeOnFail, &result.failureCode, &result.exitCodeOnFailGiven)) {
        *exitCode = 1;
        return false;
    }
    const auto fail = [&](const QString &message) {
        Console::printError(message);
        *exitCode = result.failureCode;
        return false;
    };

    if (parser.isSet(QStringLiteral("retry")) && abortOnFail)
        return fail(QStringLiteral("Invalid combination of <retry> and <abortOnFail> options."));
    if (parser.isSet(QStringLiteral("snoozeFactor"))) {
        const QString message = readSnoozeFactor(snoozeFactor, &result.snoozeFactor);
        if (!message.isEmpty())
            return fail(message);
    }
    if (parser.isSet(QStringLiteral("timeout"))) {
        const QString message = readTimeout(timeout, &result.timeout);
        if (!message.isEmpty())
            return fail(message);
    }
    if (parser.isSet(QStringLiteral("retry"))) {
        const QString message = readRetryCount(retry, &result.retry);
        if (!message.isEmpty())
            return fail(message);
    }
    if (parser.isSet(QStringLiteral("random"))) {
        const QString message = readRandomSeed(random, &result.randomSeed);
        if (!message.isEmpty())
            return fail(message);
    }
    if (!testCase.isEmpty() && !skipTestCase.isEmpty())
        return fail(QStringLiteral("Invalid use of testcase and skip-testcase. "
                                   "Expected usage of either testcase or skip-testcase."));

    const QDir current = QDir::current();
    result.suiteDirectory = absoluteCleanPath(current, suite);
    // A plain file is no suite either, though the message only speaks of existence.
    if (!QFileInfo(result.suiteDirectory).isDir())
        return fail(QStringLiteral("Test Suite ") + suite + QStringLiteral(" does not exist, tried path ")
                    + result.suiteDirectory);
    if (!resultDir.isEmpty())
        result.resultDirectory = absoluteCleanPath(current, resultDir);

    result.record = parser.isSet(QStringLiteral("record"));
    if (result.record) {
        if (!reportGen.isEmpty())
            return fail(QStringLiteral("Specified --reportgen with --record"));
        if (!testCase.isEmpty())
            return fail(QStringLiteral("Specified --testcase with --record"));
    } else if (!testData.isEmpty()) {
        return fail(QStringLiteral("Specified --testdata without --record"));
    }

    const QDir suiteDir(result.suiteDirectory);
    for (const QString &entry : qAsConst(testCase)) {
        const QString path = absoluteCleanPath(suiteDir, entry);
        const QFileInfo info(path);
        if (!info.isDir())
            return fail(QStringLiteral("Test Case ") + entry + QStringLiteral(" does not exist, tried path ") + path);
        result.testCases << info.fileName();
    }

    result.reportGenerators = reportGeneratorsForResultDirectory(reportGen, result.resultDirectory);

    result.recordTestCase = record;
    result.skippedTestCases = skipTestCase;
    result.tags = tags;
    result.testData = testData;
    result.environmentVariables = envVar;
    result.environmentFile = envVars;
    result.autOverride = autOverrideText(aut);
    result.applicationLauncher = applicationLauncher(webBrowser, appLauncher);
    result.applicationLauncherArgs = applicationLauncherArguments(launcherArgs, webBrowserArgs, device);
    result.scriptArguments = scriptArgs;
    result.abortOnFail = abortOnFail;
    result.disableEventCompression = disableEventCompression;
    result.interactive = interactive;
    result.local = local;
    result.useScriptedObjectMap = useScriptedObjectMap;
    result.useWaitFor = useWaitFor;
    result.videoCapture = videoCapture;
    *options = result;
    return true;
}

} // namespace Pravik
