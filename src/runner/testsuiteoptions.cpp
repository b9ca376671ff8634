/*
 * Parses and checks the arguments of the test-suite mode into TestSuiteOptions, stopping at the
 * first problem. --exitCodeOnFail is taken before anything else, so each later failure exits with
 * the code it sets. The checks then run in this order: option values, then the combinations of
 * jobs, displays, shards and recording, then the suite and test case directories. Last, the option
 * lists that are forwarded to the runners are built. Suite and result paths are made absolute
 * against the current directory, and test cases against the suite directory. *options is assigned
 * only after every check has passed.
 */
#include "runner/testsuiteoptions.h"

#include "runner/autoverride.h"
#include "runner/console.h"
#include "runner/optionvalues.h"
#include "runner/reportgeneratorlist.h"
#include "runner/optiontables.h"
#include "shared/getopt.h"
#include "testlib/testcaseshards.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Pravik {

namespace {

// cleanPath removes "." and ".." parts, so "a/../b" under "/s" gives "/s/b"; an absolute path
// ignores base.
QString absoluteCleanPath(const QDir &base, const QString &path)
{
    return QDir::cleanPath(base.absoluteFilePath(path));
}

} // namespace

bool readTestSuiteOptions(const QStringList &arguments, TestSuiteOptions *options, int *exitCode)
{
    // addOptions binds each entry of the option table to a field of given, and the parser then
    // fills those fields.
    TestSuiteArguments given;
    GetOpt parser(arguments);
    addOptions(testSuiteOptionTable(), parser, &given);

    // Exits with 1 because --exitCodeOnFail has not been read yet.
    if (!parser.parse()) {
        *exitCode = 1;
        return false;
    }

    TestSuiteOptions result;
    // A bad --exitCodeOnFail also exits with 1, since there is no usable failure code.
    if (!takeExitCodeOnFail(parser, given.exitCodeOnFail, &result.failureCode, &result.exitCodeOnFailGiven)) {
        *exitCode = 1;
        return false;
    }
    // fail captures result by reference and reports the failureCode stored just above.
    const auto fail = [&](const QString &message) {
        Console::printError(message);
        *exitCode = result.failureCode;
        return false;
    };

    // Checked by presence, not by value: even "--retry 0" conflicts with --abortOnFail.
    if (parser.isSet(QStringLiteral("retry")) && given.abortOnFail)
        return fail(QStringLiteral("Invalid combination of <retry> and <abortOnFail> options."));
    // The first bad value is the one reported.
    for (const QString &message :
         {readGivenOption(parser, "snoozeFactor", given.snoozeFactor, readSnoozeFactor, &result.snoozeFactor),
          readGivenOption(parser, "timeout", given.timeout, readTimeout, &result.timeout),
          readGivenOption(parser, "retry", given.retry, readRetryCount, &result.retry),
          readGivenOption(parser, "video-retain", given.videoRetain, readVideoRetention, &result.keepPassingVideos),
          readGivenOption(parser, "trace", given.trace, readTraceMode, &result.trace),
          readGivenOption(parser, "random", given.random, readRandomSeed, &result.randomSeed)}) {
        // Every option in the list has already been read, because the initializer list is built
        // before the loop runs.
        if (!message.isEmpty())
            return fail(message);
    }
    if (!given.testCase.isEmpty() && !given.skipTestCase.isEmpty())
        return fail(QStringLiteral("Invalid use of testcase and skip-testcase. "
                                   "Expected usage of either testcase or skip-testcase."));

    // --jobs is read on its own so that --displays below can still change it when --jobs was
    // absent.
    if (const QString message = readGivenOption(parser, "jobs", given.jobs, readJobs, &result.jobs); !message.isEmpty())
        return fail(message);
    if (parser.isSet(QStringLiteral("displays"))) {
        // Empty parts are dropped, so ":1,,:2" gives the two displays ":1" and ":2".
        result.jobDisplays = given.displays.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (QString &display : result.jobDisplays)
            display = display.trimmed();
        // Left empty by a value made only of commas, such as ",,".
        if (result.jobDisplays.isEmpty())
            return fail(QStringLiteral("Invalid displays value. Expected a comma-separated list of X displays."));
        // One job per display unless told otherwise.
        if (!parser.isSet(QStringLiteral("jobs")))
            result.jobs = result.jobDisplays.size();
        // Fewer jobs than displays is allowed. For example, "--jobs 3 --displays :1,:2" fails with
        // "3 jobs; 2 given".
        if (result.jobs > result.jobDisplays.size())
            return fail(QStringLiteral("Invalid combination of <jobs> and <displays> options. "
                                       "Expected a display for each of the %1 jobs; %2 given.")
                            .arg(result.jobs)
                            .arg(result.jobDisplays.size()));
    }
    // Checked after --displays may have raised jobs, so "--displays :1,:2" with --interactive
    // fails here as well.
    if (result.jobs > 1 && given.interactive)
        return fail(QStringLiteral("Invalid combination of <jobs> and <interactive> options."));
    // When it succeeds, parse fills shardIndex and shardCount from the "<index>/<count>" text.
    if (parser.isSet(QStringLiteral("shard"))
        && !TestCaseShards::parse(given.shard, &result.shardIndex, &result.shardCount))
        return fail(QStringLiteral("Invalid shard value. Expected <index>/<count> with 1 <= index <= count."));
    // The durations are only accepted together with --shard.
    if (parser.isSet(QStringLiteral("shard-durations"))) {
        if (!parser.isSet(QStringLiteral("shard")))
            return fail(QStringLiteral("Specified --shard-durations without --shard"));
        QFile file(given.shardDurations);
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("Cannot read the durations of %1: %2")
                            .arg(given.shardDurations, file.errorString()));
        // The whole file is read into memory and handed to the parser in one piece.
        const FunctionCallResult<QHash<QString, double>> read = TestCaseShards::durationsFromReport(file.readAll());
        if (read.failed())
            return fail(QStringLiteral("Cannot read the durations of %1: %2")
                            .arg(given.shardDurations, read.errorText()));
        result.shardDurations = read.value();
    }

    const QDir current = QDir::current();
    // The suite is resolved against the current directory, which is also where the user is.
    result.suiteDirectory = absoluteCleanPath(current, given.suite);
    // A plain file is no suite either, though the message only speaks of existence.
    if (!QFileInfo(result.suiteDirectory).isDir())
        return fail(QStringLiteral("Test Suite ") + given.suite + QStringLiteral(" does not exist, tried path ")
                    + result.suiteDirectory);
    // Unlike the test-case mode, the result directory is resolved here; it stays empty when not
    // given.
    if (!given.resultDir.isEmpty())
        result.resultDirectory = absoluteCleanPath(current, given.resultDir);

    // Recording depends on the switch being present; its value, given.record, names the test case
    // to record.
    result.record = parser.isSet(QStringLiteral("record"));
    if (result.record) {
        if (!given.reportGen.isEmpty())
            return fail(QStringLiteral("Specified --reportgen with --record"));
        if (!given.testCase.isEmpty())
            return fail(QStringLiteral("Specified --testcase with --record"));
        // shardCount is above 0 only when --shard was parsed successfully above.
        if (result.shardCount > 0)
            return fail(QStringLiteral("Specified --shard with --record"));
        if (result.jobs > 1)
            return fail(QStringLiteral("Specified --jobs with --record"));
    } else if (!given.testData.isEmpty()) {
        // --testdata is only accepted together with --record.
        return fail(QStringLiteral("Specified --testdata without --record"));
    }

    const QDir suiteDir(result.suiteDirectory);
    // Each --testcase must be a directory under the suite. Only its last path component is kept,
    // so "sub/tst_a" is stored as "tst_a".
    for (const QString &entry : qAsConst(given.testCase)) {
        const QString path = absoluteCleanPath(suiteDir, entry);
        const QFileInfo info(path);
        if (!info.isDir())
            return fail(QStringLiteral("Test Case ") + entry + QStringLiteral(" does not exist, tried path ") + path);
        result.testCases << info.fileName();
    }

    // The resolved result directory is used here, not the text as given.
    result.reportGenerators = reportGeneratorsForResultDirectory(given.reportGen, result.resultDirectory);

    result.recordTestCase = given.record;
    result.skippedTestCases = given.skipTestCase;
    given.copyTo(&result);
    result.autOverride = autOverrideText(given.aut);
    result.abortOnFail = given.abortOnFail;
    result.local = given.local;
    result.forwardedToTestCases = forwardedOptions(testSuiteOptionTable(), given, ToTestCases);
    result.forwardedToRecording = forwardedOptions(testSuiteOptionTable(), given, ToRecording);
    result.forwardedRest = forwardedOptions(testSuiteOptionTable(), given, ToBoth, true);
    *options = result;
    return true;
}

} // namespace Pravik
