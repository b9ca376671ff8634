#include "runner/testcaseoptions.h"

#include "interpreter/scriptlanguageinformation.h"
#include "runner/autoverride.h"
#include "runner/console.h"
#include "runner/launcherarguments.h"
#include "runner/optionvalues.h"
#include "runner/reportgeneratorlist.h"
#include "runner/testscriptdiscovery.h"
#include "shared/getopt.h"

#include <QDir>
#include <QFileInfo>

namespace Pravik {

bool readTestCaseOptions(const QStringList &arguments, TestCaseOptions *options, int *exitCode)
{
    QString testCase, appLauncher, cwd, device, envVars, lang, launcherArgs, naming, objectMap, resultDir, retry,
        snoozeFactor, suiteVersion, suiteDir, url, webBrowser, webBrowserArgs, exitCodeOnFail;
    QStringList envVar, reportGen, scenarioByIndex, tags, testData, wrapper, aut, scriptArgs;
    bool debug = false, disableEventCompression = false, disableTimeSync = false, explicitAutStart = false,
         hookSubProcesses = false, ide = false, ideHighlight = false, interactive = false, record = false,
         useWhiteList = false, useScriptedObjectMap = false, useWaitFor = false, videoCapture = false;

    GetOpt parser(arguments);
    parser.addArgument(QStringLiteral("testCase"), &testCase);
    const std::pair<const char *, QString *> values[] = {
        {"applauncher", &appLauncher}, {"cwd", &cwd},
        {"device", &device},           {"envvars", &envVars},
        {"lang", &lang},               {"launcherargs", &launcherArgs},
        {"naming", &naming},           {"objectmap", &objectMap},
        {"resultdir", &resultDir},     {"retry", &retry},
        {"snoozeFactor", &snoozeFactor}, {"suiteVersion", &suiteVersion},
        {"suitedir", &suiteDir},       {"url", &url},
        {"webbrowser", &webBrowser},   {"webbrowserargs", &webBrowserArgs},
        {"exitCodeOnFail", &exitCodeOnFail},
    };
    for (const auto &value : values)
        parser.addOption(QLatin1String(value.first), value.second);
    const std::pair<const char *, QStringList *> lists[] = {
        {"envvar", &envVar}, {"reportgen", &reportGen}, {"scenario-by-index", &scenarioByIndex},
        {"tags", &tags},     {"testdata", &testData},   {"wrapper", &wrapper},
    };
    for (const auto &list : lists)
        parser.addRepeatableOption(QLatin1String(list.first), list.second);
    const std::pair<const char *, bool *> switches[] = {
        {"debug", &debug},
        {"disableEventCompression", &disableEventCompression},
        {"disableTimeSync", &disableTimeSync},
        {"explicitAutStart", &explicitAutStart},
        {"hook-subprocesses", &hookSubProcesses},
        {"ide", &ide},
        {"ide_hl", &ideHighlight},
        {"interactive", &interactive},
        {"record", &record},
        {"use-whitelist", &useWhiteList},
        {"useScriptedObjectMap", &useScriptedObjectMap},
        {"useWaitFor", &useWaitFor},
        {"enable-video-capture", &videoCapture},
    };
    for (const auto &flag : switches)
        parser.addSwitch(QLatin1String(flag.first), flag.second);
    parser.addVarLengthOption(QStringLiteral("aut"), &aut);
    parser.addVarLengthOption(QStringLiteral("scriptargs"), &scriptArgs);

    if (!parser.parse()) {
        *exitCode = 1;
        return false;
    }

    TestCaseOptions result;
    if (!takeExitCodeOnFail(parser, exitCodeOnFail, &result.failureCode, &result.exitCodeOnFailGiven)) {
        *exitCode = 1;
        return false;
    }
    const auto fail = [&](const QString &message) {
        Console::printError(message);
        *exitCode = result.failureCode;
        return false;
    };

    if (parser.isSet(QStringLiteral("snoozeFactor"))) {
        const QString message = readSnoozeFactor(snoozeFactor, &result.snoozeFactor);
        if (!message.isEmpty())
            return fail(message);
    }
    if (parser.isSet(QStringLiteral("retry"))) {
        const QString message = readRetryCount(retry, &result.retry);
        if (!message.isEmpty())
            return fail(message);
    }

    if (!record && !testData.isEmpty())
        return fail(QStringLiteral("Specified --testdata without --record"));
    if (record && debug)
        return fail(QStringLiteral("Specified --record and --debug. Only one \n"
                                   "of those switches can be specified at the same time."));

    result.testCaseDirectory = QDir::cleanPath(QDir::current().absoluteFilePath(testCase));
    if (!QFileInfo(result.testCaseDirectory).isDir()) {
        if (!record)
            return fail(QStringLiteral("Test Case ") + testCase + QStringLiteral(" does not exist, tried path ")
                        + result.testCaseDirectory);
        if (!QDir().mkpath(result.testCaseDirectory))
            return fail(QStringLiteral("Could not create directory for recording Test Case ") + testCase
                        + QStringLiteral(" , tried path ") + result.testCaseDirectory);
    }

    // The result directory stays as given: the test run resolves it inside the test case.
    result.resultDirectory = resultDir;
    result.reportGenerators = reportGeneratorsForResultDirectory(reportGen, resultDir);

    if (record) {
        if (!lang.isEmpty())
            result.scriptPath = QDir(result.testCaseDirectory).filePath(QStringLiteral("test.") + lang);
    } else {
        TestScript script;
        if (!discoverTestScript(result.testCaseDirectory, &script)) {
            *exitCode = result.failureCode;
            return false;
        }
        result.scriptPath = script.path;
        result.scriptLanguage = script.language->name();
    }

    bool ok = false;
    const int namingScheme = naming.toInt(&ok, 10);
    result.naming = ok ? namingScheme : 0;
    const int version = suiteVersion.toInt(&ok, 10);
    if (ok)
        result.suiteVersion = version;

    result.aut = autOverrideText(aut);
    result.wrappers = wrapper;
    result.testData = testData;
    result.environmentVariables = envVar;
    result.environmentFile = envVars;
    result.cwd = cwd;
    result.objectMap = parser.isSet(QStringLiteral("objectmap")) ? objectMap : QString();
    result.suiteDirectory = suiteDir;
    result.url = url;
    result.recordingLanguage = lang;
    result.applicationLauncher = applicationLauncher(webBrowser, appLauncher);
    result.applicationLauncherArgs = applicationLauncherArguments(launcherArgs, webBrowserArgs, device);
    result.scriptArguments = scriptArgs;
    result.tags = tags;
    result.scenarioIndices = scenarioByIndex;
    result.debug = debug;
    result.disableEventCompression = disableEventCompression;
    result.disableTimeSync = disableTimeSync;
    result.explicitAutStart = explicitAutStart;
    result.hookSubProcesses = hookSubProcesses;
    result.ide = ide;
    result.ideHighlight = ideHighlight;
    result.interactive = interactive;
    result.record = record;
    result.useWhiteList = useWhiteList;
    result.useScriptedObjectMap = useScriptedObjectMap;
    result.useWaitFor = useWaitFor;
    result.videoCapture = videoCapture;
    *options = result;
    return true;
}

} // namespace Pravik
