/*
 * Checks how test cases are split across parallel shards. TestCaseShards::shard returns the names
 * that belong to the 1-based index out of count shards. Without durations it deals the sorted
 * names in turn; with durations it balances the shards, and the shard keeps the order of the given
 * list. TestCaseShards::durationsFromReport builds those durations from a json report made by
 * JsonReportGenerator. TestCaseShards::parse reads an "index/count" argument.
 */
#include "testlib/testcaseshards.h"

#include "testlib/jsonreportgenerator.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

TEST(TestCaseShards, WithoutDurationsDealsTheSortedNamesInTurnAndKeepsTheGivenOrder)
{
    // Sorted, the names are a b c d e. Dealt to two shards in turn, shard 1 gets a, c, e and shard
    // 2 gets b, d. Each shard is then returned in the order given here, so shard 1 is e a c.
    const QStringList names{"tst_e", "tst_a", "tst_d", "tst_b", "tst_c"};
    EXPECT_EQ(TestCaseShards::shard(names, 1, 2, {}), (QStringList{"tst_e", "tst_a", "tst_c"}));
    EXPECT_EQ(TestCaseShards::shard(names, 2, 2, {}), (QStringList{"tst_d", "tst_b"}));
    EXPECT_EQ(TestCaseShards::shard(names, 1, 1, {}), names);
    // More shards than test cases: the last ones are empty.
    EXPECT_EQ(TestCaseShards::shard({"tst_a"}, 2, 3, {}), QStringList());
}

TEST(TestCaseShards, DurationsBalanceTheShards)
{
    // One long test case and many short ones: dealt in turn, shard 1 would get the long one
    // and half of the short ones.
    QStringList names{"tst_long"};
    // The total is 60 plus 6 times 10, which is 120. The long test case alone equals the six short
    // ones, so balancing gives an exact 60/60 split.
    QHash<QString, double> durations{{"tst_long", 60}};
    for (int i = 0; i < 6; ++i) {
        names << QStringLiteral("tst_short%1").arg(i);
        durations.insert(names.last(), 10);
    }
    const QStringList first = TestCaseShards::shard(names, 1, 2, durations);
    const QStringList second = TestCaseShards::shard(names, 2, 2, durations);
    EXPECT_EQ(first, QStringList{"tst_long"});
    // All six short test cases must go together to shard 2.
    EXPECT_EQ(second.size(), 6);

    // A test case the durations do not know counts as their mean (here 60 + 6 * 10 over 7).
    names << QStringLiteral("tst_new");
    // The unknown test case is weighted about 17.1 seconds, and it must go to shard 2.
    const QStringList withNew = TestCaseShards::shard(names, 2, 2, durations);
    EXPECT_TRUE(withNew.contains(QStringLiteral("tst_new")));
    // Only the sizes are compared: together the two shards must account for every name.
    EXPECT_EQ(TestCaseShards::shard(names, 1, 2, durations).size() + withNew.size(), names.size());
}

TEST(TestCaseShards, DurationsComeFromEveryRunInAReport)
{
    // tst_a appears in two records of 3 and 4 seconds, so its duration is their sum of 7. tst_b is
    // the only record with 5 seconds.
    TestRunRecord run;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1000000, Qt::UTC);
    for (const auto &[name, seconds] : {std::pair<const char *, int>{"tst_a", 3}, {"tst_b", 5}, {"tst_a", 4}}) {
        TestCaseRecord testCase;
        testCase.name = QLatin1String(name);
        testCase.startTime = start;
        testCase.endTime = start.addSecs(seconds);
        testCase.complete = true;
        run.testCases.push_back(testCase);
    }
    const FunctionCallResult<QHash<QString, double>> durations =
        TestCaseShards::durationsFromReport(JsonReportGenerator::toJson(run, TestType::TestSuite));
    ASSERT_FALSE(durations.failed()) << durations.errorText().toStdString();
    EXPECT_EQ(durations.value().value(QStringLiteral("tst_a")), 7.0);
    EXPECT_EQ(durations.value().value(QStringLiteral("tst_b")), 5.0);
    // A report that is not valid json makes the whole call fail rather than return empty
    // durations.
    EXPECT_TRUE(TestCaseShards::durationsFromReport("{").failed());
}

TEST(TestCaseShards, Parse)
{
    struct Case
    {
        const char *text;
        bool valid;
        int index, count;
    };
    // A valid text is exactly two unsigned decimal numbers with 1 <= index <= count. A sign, a
    // missing side, a third part or non-digits are all refused.
    for (const Case &c : {Case{"1/3", true, 1, 3}, Case{"3/3", true, 3, 3}, Case{"1/1", true, 1, 1},
                          Case{"0/3", false, 0, 0}, Case{"4/3", false, 0, 0}, Case{"1/0", false, 0, 0},
                          Case{"-1/3", false, 0, 0}, Case{"+1/3", false, 0, 0}, Case{"1", false, 0, 0},
                          Case{"/3", false, 0, 0}, Case{"a/b", false, 0, 0}, Case{"1/3/4", false, 0, 0}}) {
        // The outputs are only compared when parsing succeeds, because a refused text makes no
        // promise about them.
        int index = 0, count = 0;
        EXPECT_EQ(TestCaseShards::parse(QLatin1String(c.text), &index, &count), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(index, c.index) << c.text;
            EXPECT_EQ(count, c.count) << c.text;
        }
    }
}

} // namespace
} // namespace Pravik
