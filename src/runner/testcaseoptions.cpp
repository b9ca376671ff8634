#include "runner/testcaseoptions.h"

#include "interpreter/scriptlanguageinformation.h"
#include "runner/autoverride.h"
#include "runner/console.h"
#include "runner/optionvalues.h"
#include "runner/reportgeneratorlist.h"
#include "runner/runoptionvalues.h"
#include "runner/testscriptdiscovery.h"
#include "shared/getopt.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace Pravik {

bool readTestCaseOptions(const QStringList &arguments, TestCaseOptions *options, int *exitCode)
{
    QString testCase, cwd, lang, naming, objectMap, suiteVersion, suiteDir, url;
    RunOptionValues shared;
    bool debug = false, explicitAutStart = false, hookSubProcesses = false, ide = false, ideHighlight = false,
         record = false, useWhiteList = false;
    QStringList scenarioByIndex, wrapper;

    GetOpt parser(arguments);
    parser.addArgument(QStringLiteral("testCase"), &testCase);
    shared.addTo(parser);
    const std::pair<const char *, QString *> values[] = {
        {"cwd", &cwd},       {"lang", &lang}, {"naming", &naming}, {"objectmap", &objectMap},
        {"suiteVersion", &suiteVersion}, {"suitedir", &suiteDir}, {"url", &url},
    };
    for (const auto &value : values)
        parser.addOption(QLatin1String(value.first), value.second);
    parser.addRepeatableOption(QStringLiteral("scenario-by-index"), &scenarioByIndex);
    parser.addRepeatableOption(QStringLiteral("wrapper"), &wrapper);
    const std::pair<const char *, bool *> switches[] = {
        {"debug", &debug}, {"explicitAutStart", &explicitAutStart}, {"hook-subprocesses", &hookSubProcesses},
        {"ide", &ide},     {"ide_hl", &ideHighlight},               {"record", &record},
        {"use-whitelist", &useWhiteList},
    };
    for (const auto &flag : switches)
        parser.addSwitch(QLatin1String(flag.first), flag.second);

    if (!parser.parse()) {
        *exitCode = 1;
        return false;
    }

    TestCaseOptions result;
    if (!takeExitCodeOnFail(parser, shared.exitCodeOnFail, &result.failureCode, &result.exitCodeOnFailGiven)) {
        *exitCode = 1;
        return false;
    }
    const auto fail = [&](const QString &message) {
        Console::printError(message);
        *exitCode = result.failureCode;
        return false;
    };

    if (parser.isSet(QStringLiteral("snoozeFactor"))) {
        const QString message = readSnoozeFactor(shared.snoozeFactor, &result.snoozeFactor);
        if (!message.isEmpty())
            return fail(message);
    }
    if (parser.isSet(QStringLiteral("retry"))) {
        const QString message = readRetryCount(shared.retry, &result.retry);
        if (!message.isEmpty())
            return fail(message);
    }
    if (parser.isSet(QStringLiteral("video-retain"))) {
        const QString message = readVideoRetention(shared.videoRetain, &result.keepPassingVideos);
        if (!message.isEmpty())
            return fail(message);
    }

    if (!record && !shared.testData.isEmpty())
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
    result.resultDirectory = shared.resultDir;
    result.reportGenerators = reportGeneratorsForResultDirectory(shared.reportGen, shared.resultDir);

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

    result.aut = autOverrideText(shared.aut);
    shared.copyTo(&result);
    result.wrappers = wrapper;
    result.cwd = cwd;
    result.objectMap = parser.isSet(QStringLiteral("objectmap")) ? objectMap : QString();
    result.suiteDirectory = suiteDir;
    result.url = url;
    result.recordingLanguage = lang;
    result.scenarioIndices = scenarioByIndex;
    result.debug = debug;
    result.disableTimeSync = shared.disableTimeSync;
    result.explicitAutStart = explicitAutStart;
    result.hookSubProcesses = hookSubProcesses;
    result.ide = ide;
    result.ideHighlight = ideHighlight;
    result.record = record;
    result.useWhiteList = useWhiteList;
    *options = result;
    return true;
}

} // namespace Pravik
