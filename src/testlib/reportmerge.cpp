/*
 * Merges the json reports of one suite into one TestRunRecord. merge reads each report, resolving
 * pictures against its folder, and parses its shard field. It then checks that the reports agree:
 * same suite, all sharded or none, the same shard count and selection, and each index given once
 * with none missing. Only then does it join the test cases and widen the start and end times. A
 * sharded merge is then sorted into the order of the shared selection. The first check that fails
 * returns a failure that names the files, and nothing is merged.
 */
#include "testlib/reportmerge.h"

#include "testlib/jsonreportreader.h"
#include "testlib/testcaseshards.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <utility>

namespace Pravik {

namespace ReportMerge {

namespace {

using Result = FunctionCallResult<TestRunRecord>;

// A count of 0 marks a report without shards; TestCaseShards::parse fills both fields.
struct Shard
{
    int index = 0;
    int count = 0;
};

// Shards shuffled by --random each have their own order; what must agree is the test cases.
QStringList sorted(QStringList names)
{
    // Sorts a copy; only the comparison uses it.
    names.sort();
    return names;
}

} // namespace

FunctionCallResult<TestRunRecord> merge(const std::vector<Report> &reports)
{
    if (reports.empty())
        return Result::failure(QStringLiteral("No reports to merge"));

    std::vector<TestRunRecord> runs;
    std::vector<Shard> shards;
    for (const Report &report : reports) {
        // absolutePath gives the folder of the report's path, taken from the current directory
        // when the path is relative.
        FunctionCallResult<TestRunRecord> read = JsonReportReader::read(report.json, QFileInfo(report.name).absolutePath());
        if (read.failed())
            return Result::failure(QStringLiteral("%1: %2").arg(report.name, read.errorText()));
        Shard shard;
        if (!read.value().shard.isEmpty() && !TestCaseShards::parse(read.value().shard, &shard.index, &shard.count))
            return Result::failure(
                QStringLiteral("%1: \"shard\" is not of the form <index>/<count>").arg(report.name));
        runs.push_back(std::move(read.value()));
        shards.push_back(shard);
    }

    const TestRunRecord &first = runs.front();
    const QString &firstName = reports.front().name;
    // The first report decides whether this is a merge of shards; every other report is compared
    // with it.
    const bool sharded = shards.front().count > 0;
    QHash<int, QString> shardOwners;
    for (size_t i = 0; i < runs.size(); ++i) {
        const QString &name = reports[i].name;
        if (runs[i].suiteName != first.suiteName)
            return Result::failure(QStringLiteral("Cannot merge reports of different suites: %1 is a report of "
                                                  "suite \"%2\", %3 of suite \"%4\"")
                                       .arg(firstName, first.suiteName, name, runs[i].suiteName));
        if ((shards[i].count > 0) != sharded) {
            // Puts the two reports in the right roles for the message. If the first report is a
            // shard and report 3 is not, shardReport is 0 and wholeReport is 3.
            const size_t shardReport = sharded ? 0 : i;
            const size_t wholeReport = sharded ? i : 0;
            return Result::failure(QStringLiteral("Cannot merge %1, the report of shard %2, with %3, the report of "
                                                  "a run without shards")
                                       .arg(reports[shardReport].name, runs[shardReport].shard,
                                            reports[wholeReport].name));
        }
        if (!sharded)
            continue;
        if (shards[i].count != shards.front().count
            || sorted(runs[i].shardedSelection) != sorted(first.shardedSelection))
            return Result::failure(QStringLiteral("Cannot merge %1 (shard %2) with %3 (shard %4): the shards were "
                                                  "split from different selections of test cases; run every shard "
                                                  "with the same --testcase, --skip-testcase and --tags")
                                       .arg(firstName, first.shard, name, runs[i].shard));
        // value gives an empty string for an index not seen yet, so a non-empty owner means a
        // second report of that shard.
        const QString owner = shardOwners.value(shards[i].index);
        if (!owner.isEmpty())
            return Result::failure(
                QStringLiteral("%1 and %2 are both the report of shard %3").arg(owner, name, runs[i].shard));
        shardOwners.insert(shards[i].index, name);
    }
    if (sharded) {
        // Every index from 1 to count must be present. With count 3 and shards 1 and 3 given,
        // index 2 fails.
        for (int index = 1; index <= shards.front().count; ++index) {
            if (!shardOwners.contains(index))
                return Result::failure(QStringLiteral("The report of shard %1/%2 is missing: without it its test "
                                                      "cases would be left out of the merged report")
                                           .arg(index)
                                           .arg(shards.front().count));
        }
    }

    TestRunRecord merged;
    merged.suiteName = first.suiteName;
    // The runs' test cases are moved out, so runs must not be used afterwards. The start is the
    // earliest valid start and the end the latest valid end.
    for (TestRunRecord &run : runs) {
        if (run.startTime.isValid() && (!merged.startTime.isValid() || run.startTime < merged.startTime))
            merged.startTime = run.startTime;
        if (run.endTime.isValid() && (!merged.endTime.isValid() || run.endTime > merged.endTime))
            merged.endTime = run.endTime;
        for (TestCaseRecord &testCase : run.testCases)
            merged.testCases.push_back(std::move(testCase));
    }
    if (sharded) {
        QHash<QString, int> position;
        for (int i = 0; i < first.shardedSelection.size(); ++i)
            position.insert(first.shardedSelection.at(i), i);
        // A name the selection does not know (a report edited by hand) goes last, not away.
        const int unknown = first.shardedSelection.size();
        // The sort is stable, so records with the same position keep their merged order, such as a
        // test case's attempts or names not in the selection. With selection [a, b, c], shard 1
        // [a, c] and shard 2 [b], the merged [a, c, b] becomes [a, b, c].
        std::stable_sort(merged.testCases.begin(), merged.testCases.end(),
                         [&position, unknown](const TestCaseRecord &a, const TestCaseRecord &b) {
                             return position.value(a.name, unknown) < position.value(b.name, unknown);
                         });
    }
    return merged;
}

} // namespace ReportMerge

} // namespace Pravik
