#include "runner/testsuiteoptions.h"

#include "runner/autoverride.h"
#include "runner/console.h"
#include "runner/optionvalues.h"
#include "runner/reportgeneratorlist.h"
#include "runner/runoptionvalues.h"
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
    QString suite, random, record, timeout;
    RunOptionValues shared;
    QStringList skipTestCase, testCase;
    bool abortOnFail = false, local = false;

    GetOpt parser(arguments);
    parser.addArgument(QStringLiteral("testsuite"), &suite);
    shared.addTo(parser);
    parser.addOptionalOption(QStringLiteral("random"), &random, QStringLiteral("0"));
    parser.addOption(QStringLiteral("record"), &record);
    parser.addOption(QStringLiteral("timeout"), &timeout);
    parser.addRepeatableOption(QStringLiteral("skip-testcase"), &skipTestCase);
    parser.addRepeatableOption(QStringLiteral("testcase"), &testCase);
    parser.addSwitch(QStringLiteral("abortOnFail"), &abortOnFail);
    parser.addSwitch(QStringLiteral("local"), &local);

    if (!parser.parse()) {
        *exitCode = 1;
        return false;
    }

    TestSuiteOptions result;
    if (!takeExitCodeOnFail(parser, shared.exitCodeOnFail, &result.failureCode, &result.exitCodeOnFailGiven)) {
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
        const QString message = readSnoozeFactor(shared.snoozeFactor, &result.snoozeFactor);
        if (!message.isEmpty())
            return fail(message);
    }
    if (parser.isSet(QStringLiteral("timeout"))) {
        const QString message = readTimeout(timeout, &result.timeout);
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
    if (!shared.resultDir.isEmpty())
        result.resultDirectory = absoluteCleanPath(current, shared.resultDir);

    result.record = parser.isSet(QStringLiteral("record"));
    if (result.record) {
        if (!shared.reportGen.isEmpty())
            return fail(QStringLiteral("Specified --reportgen with --record"));
        if (!testCase.isEmpty())
            return fail(QStringLiteral("Specified --testcase with --record"));
    } else if (!shared.testData.isEmpty()) {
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

    result.reportGenerators = reportGeneratorsForResultDirectory(shared.reportGen, result.resultDirectory);

    result.recordTestCase = record;
    result.skippedTestCases = skipTestCase;
    shared.copyTo(&result);
    result.autOverride = autOverrideText(shared.aut);
    result.abortOnFail = abortOnFail;
    result.local = local;
    *options = result;
    return true;
}

} // namespace Pravik
