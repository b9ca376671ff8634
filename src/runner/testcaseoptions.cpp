/*
 * Parses and checks the arguments of the test-case mode into TestCaseOptions, stopping at the
 * first problem. GetOpt fills a TestCaseArguments through the test-case option table.
 * --exitCodeOnFail is read before anything else, so every later failure exits with the code it
 * sets. After that come the option values, the switch combinations and the test case directory: a
 * recording may create that directory, while a run looks up its test script with
 * discoverTestScript. *options is assigned only at the very end, so a failure leaves it untouched.
 */
#include "runner/testcaseoptions.h"

#include "interpreter/scriptlanguageinformation.h"
#include "runner/autoverride.h"
#include "runner/console.h"
#include "runner/optionvalues.h"
#include "runner/reportgeneratorlist.h"
#include "runner/optiontables.h"
#include "runner/testscriptdiscovery.h"
#include "shared/getopt.h"

#include <QDir>
#include <QFileInfo>


namespace Pravik {

// On success answers true and fills *options. A parse error or a bad --exitCodeOnFail stores 1 in
// *exitCode; any later problem stores result.failureCode.
bool readTestCaseOptions(const QStringList &arguments, TestCaseOptions *options, int *exitCode)
{
    TestCaseArguments given;
    GetOpt parser(arguments);
    addOptions(testCaseOptionTable(), parser, &given);

    // The exit code is a plain 1 here because --exitCodeOnFail has not been read yet.
    if (!parser.parse()) {
        *exitCode = 1;
        return false;
    }

    TestCaseOptions result;
    // This check also exits with 1, since a failure code that cannot be read cannot be used.
    if (!takeExitCodeOnFail(parser, given.exitCodeOnFail, &result.failureCode, &result.exitCodeOnFailGiven)) {
        *exitCode = 1;
        return false;
    }
    // fail captures result by reference, so it reports the failureCode that takeExitCodeOnFail
    // stored just above.
    const auto fail = [&](const QString &message) {
        Console::printError(message);
        *exitCode = result.failureCode;
        return false;
    };

    // The first bad value is the one reported.
    for (const QString &message :
         {readGivenOption(parser, "snoozeFactor", given.snoozeFactor, readSnoozeFactor, &result.snoozeFactor),
          readGivenOption(parser, "retry", given.retry, readRetryCount, &result.retry),
          readGivenOption(parser, "video-retain", given.videoRetain, readVideoRetention, &result.keepPassingVideos),
          readGivenOption(parser, "trace", given.trace, readTraceMode, &result.trace)}) {
        // The initializer list is built before the loop starts, so every option in it is read even
        // when an earlier one is bad.
        if (!message.isEmpty())
            return fail(message);
    }

    // --testdata is only accepted together with --record.
    if (!given.record && !given.testData.isEmpty())
        return fail(QStringLiteral("Specified --testdata without --record"));
    if (given.record && given.debug)
        return fail(QStringLiteral("Specified --record and --debug. Only one \n"
                                   "of those switches can be specified at the same time."));

    // A relative test case is resolved against the current directory: "suite/tst_a" given from
    // "/work" becomes "/work/suite/tst_a".
    result.testCaseDirectory = QDir::cleanPath(QDir::current().absoluteFilePath(given.testCase));
    // A plain file at that path fails this check as well; when recording, mkpath then fails on it.
    if (!QFileInfo(result.testCaseDirectory).isDir()) {
        if (!given.record)
            return fail(QStringLiteral("Test Case ") + given.testCase + QStringLiteral(" does not exist, tried path ")
                        + result.testCaseDirectory);
        // mkpath also creates any missing parent directories.
        if (!QDir().mkpath(result.testCaseDirectory))
            return fail(QStringLiteral("Could not create directory for recording Test Case ") + given.testCase
                        + QStringLiteral(" , tried path ") + result.testCaseDirectory);
    }

    // The result directory stays as given: the test run resolves it inside the test case.
    result.resultDirectory = given.resultDir;
    // The generators are pointed at the unresolved result directory, just as it was given.
    result.reportGenerators = reportGeneratorsForResultDirectory(given.reportGen, given.resultDir);

    if (given.record) {
        // When recording without --lang, scriptPath stays empty.
        if (!given.lang.isEmpty()) {
            // "--lang python" writes test.py, as "--lang py" does.
            const ScriptLanguageInformation *language = ScriptLanguageInformation::forLanguageName(given.lang);
            // A name that is not a known language is used as the extension itself, so "--lang foo"
            // gives test.foo.
            const QString extension = language ? language->extension() : given.lang;
            result.scriptPath = QDir(result.testCaseDirectory).filePath(QStringLiteral("test.") + extension);
        }
    } else {
        TestScript script;
        // discoverTestScript has already printed the reason, so only the exit code is set here.
        if (!discoverTestScript(result.testCaseDirectory, &script)) {
            *exitCode = result.failureCode;
            return false;
        }
        result.scriptPath = script.path;
        result.scriptLanguage = script.language->name();
    }

    bool ok = false;
    // A naming value that is empty or not a decimal number falls back to 0; "2" gives 2.
    const int namingScheme = given.naming.toInt(&ok, 10);
    result.naming = ok ? namingScheme : 0;
    const int version = given.suiteVersion.toInt(&ok, 10);
    // Otherwise suiteVersion keeps its default of -1.
    if (ok)
        result.suiteVersion = version;

    result.aut = autOverrideText(given.aut);
    given.copyTo(&result);
    result.wrappers = given.wrapper;
    result.cwd = given.cwd;
    // Decided by whether the switch was present, not by the value: objectMap stays a null string
    // unless --objectmap was on the command line.
    result.objectMap = parser.isSet(QStringLiteral("objectmap")) ? given.objectMap : QString();
    result.suiteDirectory = given.suiteDir;
    result.url = given.url;
    result.recordingLanguage = given.lang;
    result.scenarioIndices = given.scenarioByIndex;
    result.debug = given.debug;
    result.disableTimeSync = given.disableTimeSync;
    result.explicitAutStart = given.explicitAutStart;
    result.hookSubProcesses = given.hookSubProcesses;
    result.ide = given.ide;
    result.ideHighlight = given.ideHighlight;
    result.record = given.record;
    result.useWhiteList = given.useWhiteList;
    *options = result;
    return true;
}

} // namespace Pravik
