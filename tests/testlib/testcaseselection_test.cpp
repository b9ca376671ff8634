/*
 * Checks how test cases are picked and ordered. TestCaseSelection::tagsMatch decides whether a
 * test case's tags satisfy a list of tag filters. TestCaseSelection::select builds the run list
 * from the suite order, requested names, skipped names and tag filters, using a callback that
 * gives each name's tags. TestCaseSelection::shuffled reorders names from a seed. The two tables
 * are parameterized suites, and each row's name field becomes the gtest test name.
 */
#include "testlib/testcaseselection.h"

#include <gtest/gtest.h>

#include <QMap>

namespace Pravik {
namespace {

// One row for tagsMatch: each element of filters is one filter value as given on the command line,
// tags are the test case's own, and matches is the expected answer.
struct TagCase
{
    const char *name;
    QStringList filters;
    QStringList tags;
    bool matches;
};

class TagFilter : public ::testing::TestWithParam<TagCase>
{
};

TEST_P(TagFilter, Matches)
{
    EXPECT_EQ(TestCaseSelection::tagsMatch(GetParam().filters, GetParam().tags), GetParam().matches);
}

// The rows pin the rules: comma-separated alternatives inside one value, all values needed when
// repeated, ~ or ! to negate, and @ and case ignored. For example NegationWithinEither: with tags
// {slow}, "smoke" is absent and "~slow" is false, so neither alternative holds and the result is
// false.
INSTANTIATE_TEST_SUITE_P(
    Rules, TagFilter,
    ::testing::Values(TagCase{"NoFilterTakesEverything", {}, {}, true},
                      TagCase{"PlainTagPresent", {"smoke"}, {"login", "smoke"}, true},
                      TagCase{"PlainTagAbsent", {"smoke"}, {"login"}, false},
                      TagCase{"CommaMeansEither", {"smoke, nightly"}, {"nightly"}, true},
                      TagCase{"RepeatedValuesMeanAll", {"smoke", "login"}, {"smoke"}, false},
                      TagCase{"TildeNegates", {"~slow"}, {"slow"}, false},
                      TagCase{"BangNegates", {"!slow"}, {"smoke"}, true},
                      TagCase{"NegationWithinEither", {"smoke,~slow"}, {"slow"}, false},
                      TagCase{"AtSignAndCaseIgnored", {"@Smoke"}, {"SMOKE"}, true},
                      TagCase{"UntaggedFailsAPositiveFilter", {"smoke"}, {}, false},
                      TagCase{"EmptyValueIsNoCondition", {" , "}, {}, true}),
    [](const ::testing::TestParamInfo<TagCase> &row) { return std::string(row.param.name); });

// One row for select: names the caller asked for, names to skip, tag filters, and the exact list
// expected back.
struct SelectCase
{
    const char *name;
    QStringList requested;
    QStringList skipped;
    QStringList tags;
    QStringList expected;
};

class Select : public ::testing::TestWithParam<SelectCase>
{
};

TEST_P(Select, TestCases)
{
    // The suite order is not sorted, so a result that follows it can be told apart from a sorted
    // one.
    const QStringList suiteOrder{"tst_b", "tst_a", "tst_c"};
    // A name missing from this map gets an empty tag list from QMap::value, which is how unknown
    // requested names are looked up.
    const QMap<QString, QStringList> tagsOf{{"tst_a", {"smoke"}}, {"tst_b", {"slow"}}, {"tst_c", {"smoke", "slow"}}};
    const QStringList selected = TestCaseSelection::select(
        suiteOrder, GetParam().requested, GetParam().skipped, GetParam().tags,
        [&tagsOf](const QString &name) { return tagsOf.value(name); });
    EXPECT_EQ(selected, GetParam().expected);
}

// In UnknownRequestedFollowAsGiven, tst_a keeps its suite place, and "tst_x" and "tst_x/" count as
// one unknown name that follows once. In TagsAndRequestedTogether, ~slow removes the requested
// tst_b, which is tagged slow.
INSTANTIATE_TEST_SUITE_P(
    Filters, Select,
    ::testing::Values(
        SelectCase{"AllInSuiteOrder", {}, {}, {}, {"tst_b", "tst_a", "tst_c"}},
        SelectCase{"RequestedKeepSuiteOrder", {"tst_c", "tst_b"}, {}, {}, {"tst_b", "tst_c"}},
        SelectCase{"UnknownRequestedFollowAsGiven", {"tst_x", "tst_a", "tst_x/"}, {}, {}, {"tst_a", "tst_x"}},
        SelectCase{"SkipByNameOrPath", {}, {"tst_a/", "./tst_c"}, {}, {"tst_b"}},
        SelectCase{"TagsNarrowDown", {}, {}, {"smoke"}, {"tst_a", "tst_c"}},
        SelectCase{"TagsAndRequestedTogether", {"tst_a", "tst_b"}, {}, {"~slow"}, {"tst_a"}}),
    [](const ::testing::TestParamInfo<SelectCase> &row) { return std::string(row.param.name); });

TEST(Shuffle, SameSeedSameOrderOnEveryPlatform)
{
    QStringList names;
    for (int i = 0; i < 10; ++i)
        names << QStringLiteral("tst_%1").arg(i);
    const QStringList once = TestCaseSelection::shuffled(names, 42);
    EXPECT_EQ(TestCaseSelection::shuffled(names, 42), once);
    // With ten names, seed 42 must actually move something, and a neighbouring seed must give
    // another order.
    EXPECT_NE(once, names);
    EXPECT_NE(TestCaseSelection::shuffled(names, 43), once);
    // Sorting the shuffled copy must give back the original list, which is already in sorted order
    // for tst_0 to tst_9.
    QStringList sorted = once;
    sorted.sort();
    EXPECT_EQ(sorted, names); // a permutation: nothing lost, nothing twice
    // Pinned: a change of the shuffle would silently stop old seeds from repeating a run.
    EXPECT_EQ(once.join(' ').toStdString(), "tst_1 tst_3 tst_9 tst_7 tst_6 tst_0 tst_8 tst_4 tst_5 tst_2");
}

} // namespace
} // namespace Pravik
