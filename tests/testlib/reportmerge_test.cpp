/*
 * Checks ReportMerge::merge on reports built as JSON text from small runs. The report() helper
 * sets a suite, an optional shard index/count with the selection it was split from, and a 10 s
 * span. The tests then compare the merged run's order, times and shard, or, for inputs that cannot
 * form one run, the error text.
 */
#include "testlib/reportmerge.h"

#include "testlib/jsonreportgenerator.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

const QStringList s_selection{"tst_a", "tst_b", "tst_c"};

// Only a sharded run records its selection; a run without a shard gets an empty one whatever is
// passed.
ReportMerge::Report report(const QString &name, const QString &suite, const QStringList &testCases,
                           const QString &shard = QString(), const QStringList &selection = s_selection,
                           int startSecond = 0)
{
    TestRunRecord run;
    run.suiteName = suite;
    run.shard = shard;
    run.shardedSelection = shard.isEmpty() ? QStringList() : selection;
    // Times are in milliseconds since the epoch: startSecond 5 gives 1,005,000 and, 10 s later, an
    // end of 1,015,000.
    run.startTime = QDateTime::fromMSecsSinceEpoch(1000000 + startSecond * 1000, Qt::UTC);
    run.endTime = run.startTime.addSecs(10);
    for (const QString &testCase : testCases) {
        TestCaseRecord record;
        record.name = testCase;
        record.startTime = run.startTime;
        record.endTime = run.endTime;
        record.complete = true;
        run.testCases.push_back(record);
    }
    return {name, JsonReportGenerator::toJson(run, TestType::TestSuite)};
}

TEST(ReportMerge, ShardsComeInTheOrderOfTheWholeRunAndSpanAllTimes)
{
    // Shard 2/2 is passed first and starts 5 s after shard 1/2, which holds tst_a and tst_c.
    const FunctionCallResult<TestRunRecord> merged =
        ReportMerge::merge({report("s2.json", "suite", {"tst_b"}, "2/2", s_selection, 5),
                            report("s1.json", "suite", {"tst_a", "tst_c"}, "1/2", s_selection, 0)});
    ASSERT_FALSE(merged.failed()) << merged.errorText().toStdString();
    QStringList names;
    for (const TestCaseRecord &testCase : merged.value().testCases)
        names << testCase.name;
    // The merged order is the selection's, tst_a, tst_b, tst_c, not the order of the reports or of
    // either shard.
    EXPECT_EQ(names, s_selection);
    EXPECT_EQ(merged.value().suiteName, QStringLiteral("suite"));
    // The start is the earliest shard's start and the end is the latest shard's end.
    EXPECT_EQ(merged.value().startTime, QDateTime::fromMSecsSinceEpoch(1000000, Qt::UTC));
    EXPECT_EQ(merged.value().endTime, QDateTime::fromMSecsSinceEpoch(1015000, Qt::UTC));
    // The merged result is no longer marked as a shard.
    EXPECT_TRUE(merged.value().shard.isEmpty());

    // Shards shuffled each with a seed of their own still hold the same test cases.
    const QStringList shuffled{"tst_c", "tst_a", "tst_b"};
    const FunctionCallResult<TestRunRecord> reordered =
        ReportMerge::merge({report("s1.json", "suite", {"tst_c", "tst_a"}, "1/2", shuffled),
                            report("s2.json", "suite", {"tst_b"}, "2/2", s_selection)});
    ASSERT_FALSE(reordered.failed()) << reordered.errorText().toStdString();
    // The first test case is tst_c, which comes first in the shuffled selection of shard 1/2.
    EXPECT_EQ(reordered.value().testCases.front().name, QStringLiteral("tst_c"));

    // Runs without shards are put one after the other.
    const FunctionCallResult<TestRunRecord> plain =
        ReportMerge::merge({report("b.json", "suite", {"tst_b"}), report("a.json", "suite", {"tst_a"})});
    ASSERT_FALSE(plain.failed());
    // Without shards the reports' own order holds: b.json came first, so tst_b leads.
    EXPECT_EQ(plain.value().testCases.front().name, QStringLiteral("tst_b"));
}

TEST(ReportMerge, RefusesReportsThatDoNotMakeUpOneRun)
{
    struct Case
    {
        const char *name;
        std::vector<ReportMerge::Report> reports;
        const char *message;
    };
    // Each message is matched as a prefix of the error with startsWith, so the error may go on
    // after it. BrokenReport and NotAShard pass raw text instead of a generated report, and
    // Nothing passes an empty list.
    const std::vector<Case> cases{
        {"DifferentSuites",
         {report("a.json", "shop", {"tst_a"}), report("b.json", "bank", {"tst_b"})},
         "Cannot merge reports of different suites: a.json is a report of suite \"shop\", b.json of suite \"bank\""},
        {"ShardTwice",
         {report("a.json", "s", {"tst_a"}, "1/2"), report("b.json", "s", {"tst_a"}, "1/2")},
         "a.json and b.json are both the report of shard 1/2"},
        {"ShardMissing",
         {report("a.json", "s", {"tst_a"}, "1/3"), report("c.json", "s", {"tst_c"}, "3/3")},
         "The report of shard 2/3 is missing: without it its test cases would be left out of the merged report"},
        {"ShardWithWholeRun",
         {report("whole.json", "s", {"tst_a"}), report("s1.json", "s", {"tst_a"}, "1/2")},
         "Cannot merge s1.json, the report of shard 1/2, with whole.json, the report of a run without shards"},
        {"OtherShardCount",
         {report("a.json", "s", {"tst_a"}, "1/2"), report("b.json", "s", {"tst_b"}, "2/3")},
         "Cannot merge a.json (shard 1/2) with b.json (shard 2/3): the shards were split from different "
         "selections of test cases; run every shard with the same --testcase, --skip-testcase and --tags"},
        {"OtherSelection",
         {report("a.json", "s", {"tst_a"}, "1/2"), report("b.json", "s", {"tst_b"}, "2/2", {"tst_b"})},
         "Cannot merge a.json (shard 1/2) with b.json (shard 2/2): the shards were split from different "
         "selections of test cases; run every shard with the same --testcase, --skip-testcase and --tags"},
        {"BrokenReport", {report("a.json", "s", {"tst_a"}), {"b.json", "{\"format\": 1"}}, "b.json: not valid JSON"},
        {"NotAShard",
         {{"a.json", "{\"format\": \"pravik-report\", \"version\": \"1.2\", \"shard\": \"one\", \"testCases\": []}"}},
         "a.json: \"shard\" is not of the form <index>/<count>"},
        {"Nothing", {}, "No reports to merge"},
    };
    for (const Case &c : cases) {
        const FunctionCallResult<TestRunRecord> merged = ReportMerge::merge(c.reports);
        // The ASSERT stops at the first case that merges anyway and names it.
        ASSERT_TRUE(merged.failed()) << c.name;
        EXPECT_TRUE(merged.errorText().startsWith(QLatin1String(c.message)))
            << c.name << ": " << merged.errorText().toStdString();
    }
}

} // namespace
} // namespace Pravik
