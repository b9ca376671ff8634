#include "runner/testsuiteoptions.h"

#include "runner/autoverride.h"
#include "runner/console.h"
#include "runner/optionvalues.h"
#include "runner/reportgeneratorlist.h"
#include "runner/runoptionvalues.h"
#include "shared/getopt.h"
#include "testlib/testcaseshards.h"

#include <QDir>
#include <QFile>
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
    QString suite, random, record, timeout, jobs, displays, shard, shardDurations;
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
    parser.addOption(QStringLiteral("jobs"), &jobs);
    parser.addOption(QStringLiteral("displays"), &displays);
    parser.addOption(QStringLiteral("shard"), &shard);
    parser.addOption(QStringLiteral("shard-durations"), &shardDurations);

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

    if (parser.isSet(QStringLiteral("jobs"))) {
        const QString message = readJobs(jobs, &result.jobs);
        if (!message.isEmpty())
            return fail(message);
    }
    if (parser.isSet(QStringLiteral("displays"))) {
        result.jobDisplays = displays.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (QString &display : result.jobDisplays)
            display = display.trimmed();
        if (result.jobDisplays.isEmpty())
            return fail(QStringLiteral("Invalid displays value. Expected a comma-separated list of X displays."));
        // One job per display unless told otherwise.
        if (!parser.isSet(QStringLiteral("jobs")))
            result.jobs = result.jobDisplays.size();
        if (result.jobs > result.jobDisplays.size())
            return fail(QStringLiteral("Invalid combination of <jobs> and <displays> options. "
                                       "Expected a display for each of the %1 jobs; %2 given.")
                            .arg(result.jobs)
                            .arg(result.jobDisplays.size()));
    }
    if (result.jobs > 1 && shared.interactive)
        return fail(QStringLiteral("Invalid combination of <jobs> and <interactive> options."));
    if (parser.isSet(QStringLiteral("shard"))
        && !TestCaseShards::parse(shard, &result.shardIndex, &result.shardCount))
        return fail(QStringLiteral("Invalid shard value. Expected <index>/<count> with 1 <= index <= count."));
    if (parser.isSet(QStringLiteral("shard-durations"))) {
        if (!parser.isSet(QStringLiteral("shard")))
            return fail(QStringLiteral("Specified --shard-durations without --shard"));
        QFile file(shardDurations);
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("Cannot read the durations of %1: %2").arg(shardDurations, file.errorString()));
        const FunctionCallResult<QHash<QString, double>> read = TestCaseShards::durationsFromReport(file.readAll());
        if (read.failed())
            return fail(QStringLiteral("Cannot read the durations of %1: %2").arg(shardDurations, read.errorText()));
        result.shardDurations = read.value();
    }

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
        if (result.shardCount > 0)
            return fail(QStringLiteral("Specified --shard with --record"));
        if (result.jobs > 1)
            return fail(QStringLiteral("Specified --jobs with --record"));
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
