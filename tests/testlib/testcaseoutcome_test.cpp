/*
 * Checks that every report format tells the same story about a run under --retry: a pass, a fail
 * whose retry fails too, and a fail whose retry passes. Each from...() reader renders the run with
 * one generator and pulls into a Seen the counts, the outcomes of tst_fail and tst_flaky, and the
 * runs of tst_flaky. The parameterized test compares that Seen with one set of values. A last test
 * checks testCaseOutcomes() and countOutcomes() directly, adding a retry left without its earlier
 * runs.
 */
#include "testlib/htmlreportgenerator.h"
#include "testlib/jsonreportgenerator.h"
#include "testlib/junitreportgenerator.h"
#include "testlib/testcaseoutcome.h"
#include "testlib/xml2reportgenerator.h"
#include "testlib/xml3reportgenerator.h"

#include "reportfixture.h"
#include "xmltree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <functional>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

using Testing::XmlNode;

// What a reader of any report format learns about a suite run under --retry.
struct Seen
{
    // Each number starts at -1, so a count the reader never finds cannot pass as 0 or as the
    // expected value.
    int testCases = -1;
    int passing = -1; // passed, flaky ones included
    int failed = -1;
    QString failOutcome;
    QString flakyOutcome;
    // For example, "failed 1.000" stands for a run that failed after one second.
    QStringList flakyAttempts; // "status seconds" of each run
};

// A pass; a fail that fails its retry too; a fail that passes its retry.
TestRunRecord retriedRun()
{
    using Testing::entry;
    using Testing::testCase;
    // Five records make three test cases: tst_fail and tst_flaky each run twice, the second time
    // with attempt 1.
    TestCaseRecord pass = testCase(QStringLiteral("tst_pass"), 0, 4);
    pass.entries = {entry(1, ResultType::Pass, QStringLiteral("ok"))};
    TestCaseRecord fail = testCase(QStringLiteral("tst_fail"), 4, 8);
    fail.entries = {entry(5, ResultType::Fail, QStringLiteral("broken"))};
    TestCaseRecord flaky = testCase(QStringLiteral("tst_flaky"), 8, 12);
    flaky.entries = {entry(9, ResultType::Fail, QStringLiteral("timing"))};
    TestCaseRecord failAgain = testCase(QStringLiteral("tst_fail"), 12, 16, 1);
    failAgain.entries = {entry(13, ResultType::Fail, QStringLiteral("broken"))};
    // tst_flaky's first run spans quarters 8 to 12, 1 s, and fails. This retry spans 16 to 24, 2
    // s, and passes, which gives the expected "failed 1.000" and "passed 2.000".
    TestCaseRecord flakyPasses = testCase(QStringLiteral("tst_flaky"), 16, 24, 1);
    flakyPasses.entries = {entry(17, ResultType::Pass, QStringLiteral("timing"))};

    TestRunRecord run;
    run.suiteName = QStringLiteral("suite_retry");
    run.startTime = Testing::at(0);
    run.endTime = Testing::at(24);
    run.testCases = {pass, fail, flaky, failAgain, flakyPasses};
    return run;
}

// A parse failure is only an EXPECT, so this returns null and the reader returns its untouched
// Seen.
std::unique_ptr<XmlNode> parse(const QByteArray &document)
{
    QString error;
    std::unique_ptr<XmlNode> root = Testing::parseXml(document, &error);
    EXPECT_TRUE(root) << error.toStdString();
    return root;
}

// "failed in 1.000 s; ... passed in 2.000 s" -> {"failed 1.000", "passed 2.000"}
QStringList attemptsFromText(const QString &text)
{
    QStringList attempts;
    // Matches a word, " in ", a decimal number and " s"; each match adds one attempt.
    static const QRegularExpression pattern(QStringLiteral("(\\w+) in ([0-9.]+) s"));
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        attempts << match.captured(1) + QLatin1Char(' ') + match.captured(2);
    }
    return attempts;
}

Seen fromJUnit(const TestRunRecord &run)
{
    Seen seen;
    const auto root = parse(JUnitReportGenerator(QStringLiteral("junit"), ReportTarget()).render(run));
    if (!root)
        return seen;
    const XmlNode *suite = root->child(QStringLiteral("testsuite"));
    seen.testCases = suite->attribute(QStringLiteral("tests")).toInt();
    seen.failed = suite->attribute(QStringLiteral("failures")).toInt();
    // Passing is derived: of 3 test cases with 1 failure and no errors or skips, 2 are left.
    seen.passing = seen.testCases - seen.failed - suite->attribute(QStringLiteral("errors")).toInt()
                   - suite->attribute(QStringLiteral("skipped")).toInt();
    // A testcase without properties is passed over.
    for (const XmlNode *testCase : suite->childrenNamed(QStringLiteral("testcase"))) {
        const XmlNode *properties = testCase->child(QStringLiteral("properties"));
        if (!properties)
            continue;
        QString outcome, attempts;
        for (const XmlNode *property : properties->childrenNamed(QStringLiteral("property"))) {
            if (property->attribute(QStringLiteral("name")) == QStringLiteral("outcome"))
                outcome = property->attribute(QStringLiteral("value"));
            if (property->attribute(QStringLiteral("name")) == QStringLiteral("attempts"))
                attempts = property->attribute(QStringLiteral("value"));
        }
        if (testCase->attribute(QStringLiteral("name")) == QStringLiteral("tst_fail")) {
            seen.failOutcome = outcome;
        } else if (!testCase->child(QStringLiteral("failure"))) { // JUnit readers see a pass
            seen.flakyOutcome = outcome;
            seen.flakyAttempts = attemptsFromText(attempts);
        }
    }
    return seen;
}

Seen fromJson(const TestRunRecord &run)
{
    Seen seen;
    // Only test cases marked final are read; counts missing from the document stay at -1 through
    // toInt(-1).
    const QJsonObject root = QJsonDocument::fromJson(JsonReportGenerator::toJson(run, TestType::TestSuite)).object();
    const QJsonObject outcomes = root.value(QStringLiteral("outcomes")).toObject();
    seen.testCases = root.value(QStringLiteral("testCaseCount")).toInt(-1);
    seen.failed = outcomes.value(QStringLiteral("failed")).toInt(-1);
    // Passing adds the flaky count to the passed count, 1 + 1 = 2 here.
    seen.passing = outcomes.value(QStringLiteral("passed")).toInt() + outcomes.value(QStringLiteral("flaky")).toInt();
    for (const QJsonValue &value : root.value(QStringLiteral("testCases")).toArray()) {
        const QJsonObject testCase = value.toObject();
        if (!testCase.value(QStringLiteral("final")).toBool())
            continue;
        const QString outcome = testCase.value(QStringLiteral("outcome")).toString();
        if (testCase.value(QStringLiteral("name")).toString() == QStringLiteral("tst_fail"))
            seen.failOutcome = outcome;
        if (testCase.value(QStringLiteral("name")).toString() != QStringLiteral("tst_flaky"))
            continue;
        seen.flakyOutcome = outcome;
        for (const QJsonValue &attempt : testCase.value(QStringLiteral("attempts")).toArray()) {
            // Durations are written with three decimals so they compare as text, 1 becoming
            // "1.000".
            seen.flakyAttempts << attempt.toObject().value(QStringLiteral("status")).toString() + QLatin1Char(' ')
                                      + QString::number(attempt.toObject().value(QStringLiteral("duration")).toDouble(), 'f', 3);
        }
    }
    return seen;
}

// Shared by the xml2 and xml3 formats, which lay out the suite, its counts, its outcomes and the
// attempts the same way; here the duration is taken as written.
Seen fromXml(const QByteArray &document)
{
    Seen seen;
    const auto root = parse(document);
    if (!root)
        return seen;
    const XmlNode *suite = root->child(QStringLiteral("suite"));
    const XmlNode *outcomes = suite->child(QStringLiteral("outcomes"));
    seen.testCases = suite->child(QStringLiteral("counts"))->attribute(QStringLiteral("testcases")).toInt();
    seen.failed = outcomes->attribute(QStringLiteral("failed")).toInt();
    seen.passing = outcomes->attribute(QStringLiteral("passed")).toInt() + outcomes->attribute(QStringLiteral("flaky")).toInt();
    for (const XmlNode *testCase : suite->childrenNamed(QStringLiteral("testcase"))) {
        if (testCase->attribute(QStringLiteral("final")) != QStringLiteral("true"))
            continue;
        const QString outcome = testCase->attribute(QStringLiteral("outcome"));
        if (testCase->attribute(QStringLiteral("name")) == QStringLiteral("tst_fail"))
            seen.failOutcome = outcome;
        if (testCase->attribute(QStringLiteral("name")) != QStringLiteral("tst_flaky"))
            continue;
        seen.flakyOutcome = outcome;
        // Only the final tst_flaky record's attempts element is read.
        for (const XmlNode *attempt : testCase->child(QStringLiteral("attempts"))->childrenNamed(QStringLiteral("attempt"))) {
            seen.flakyAttempts << attempt->attribute(QStringLiteral("status")) + QLatin1Char(' ')
                                      + attempt->attribute(QStringLiteral("duration"));
        }
    }
    return seen;
}

Seen fromHtml(const TestRunRecord &run)
{
    Seen seen;
    const auto root = parse(HtmlReportGenerator(ReportTarget()).render(run));
    if (!root)
        return seen;
    // The first table's text holds the summary, as in "3: 1 passed, 1 failed, 0 with errors, 0
    // skipped, 1 flaky". The first capture is the test case count, and passing again adds flaky to
    // passed.
    static const QRegularExpression counts(
        QStringLiteral("(\\d+): (\\d+) passed, (\\d+) failed, \\d+ with errors, \\d+ skipped, (\\d+) flaky"));
    const QRegularExpressionMatch match = counts.match(root->descendants(QStringLiteral("table")).front()->allText());
    // Without a match the counts stay at -1.
    if (match.hasMatch()) {
        seen.testCases = match.captured(1).toInt();
        seen.passing = match.captured(2).toInt() + match.captured(4).toInt();
        seen.failed = match.captured(3).toInt();
    }
    // The index lists each test case once, with its outcome and its runs.
    for (const XmlNode *item : root->descendants(QStringLiteral("ol")).front()->childrenNamed(QStringLiteral("li"))) {
        // The link's text is the test case name, and its class holds the outcome after a
        // three-character prefix.
        const XmlNode *link = item->child(QStringLiteral("a"));
        const QString outcome = link->attribute(QStringLiteral("class")).mid(3); // "st-"
        if (link->text == QStringLiteral("tst_fail"))
            seen.failOutcome = outcome;
        if (link->text == QStringLiteral("tst_flaky")) {
            seen.flakyOutcome = outcome;
            // The runs are read from the whole item's text.
            seen.flakyAttempts = attemptsFromText(item->text);
        }
    }
    return seen;
}

// The name labels the instance, and read renders the run and collects a Seen.
struct Format
{
    const char *name;
    std::function<Seen(const TestRunRecord &)> read;
};

class RetriedRunTest : public ::testing::TestWithParam<Format>
{
};

TEST_P(RetriedRunTest, CountsEachTestCaseOnceByItsLastRunAndListsTheRunsOfAFlakyOne)
{
    const Seen seen = GetParam().read(retriedRun());
    // There are three test cases, not five records: each is counted once, by its last run.
    EXPECT_EQ(seen.testCases, 3);
    // Passing counts tst_pass and the flaky tst_flaky; tst_fail's failed retry makes it the one
    // failure.
    EXPECT_EQ(seen.passing, 2);
    EXPECT_EQ(seen.failed, 1);
    EXPECT_EQ(seen.failOutcome, QStringLiteral("failed"));
    EXPECT_EQ(seen.flakyOutcome, QStringLiteral("flaky"));
    EXPECT_EQ(seen.flakyAttempts, (QStringList{QStringLiteral("failed 1.000"), QStringLiteral("passed 2.000")}));
}

// The last argument names each instance by Format::name, so a failure reads as, for example,
// EveryFormat/RetriedRunTest.CountsEachTestCaseOnceByItsLastRunAndListsTheRunsOfAFlakyOne/junit.
INSTANTIATE_TEST_SUITE_P(
    EveryFormat, RetriedRunTest,
    ::testing::Values(Format{"junit", fromJUnit}, Format{"json", fromJson},
                      Format{"xml2", [](const TestRunRecord &run) { return fromXml(Xml2ReportGenerator(ReportTarget()).render(run)); }},
                      Format{"xml3", [](const TestRunRecord &run) { return fromXml(Xml3ReportGenerator(ReportTarget()).render(run)); }},
                      Format{"html", fromHtml}),
    [](const ::testing::TestParamInfo<Format> &param) { return std::string(param.param.name); });

TEST(TestCaseOutcomeTest, OnlyAPassAfterAFailedRunIsFlaky)
{
    TestRunRecord run = retriedRun();
    // A retry that is all there is left of a test case (a merged report) still tells it was retried.
    TestCaseRecord onlyRetry = Testing::testCase(QStringLiteral("tst_merged"), 24, 28, 2);
    // This record has attempt 2, with no attempt 0 or 1 anywhere in the run.
    onlyRetry.entries = {Testing::entry(25, ResultType::Pass, QStringLiteral("ok"))};
    run.testCases.push_back(onlyRetry);
    // There is one outcome per test case name, and its last() is that name's final record.
    const std::vector<TestCaseOutcome> outcomes = testCaseOutcomes(run);
    QStringList identifiers;
    for (const TestCaseOutcome &outcome : outcomes)
        identifiers << outcome.last().name + QLatin1Char('=') + outcome.identifier();
    // A pass at attempt 0 is passed and a failed final run is failed. A pass at attempt 1 after a
    // fail, or at attempt 2 alone, is flaky.
    EXPECT_EQ(identifiers, (QStringList{QStringLiteral("tst_pass=passed"), QStringLiteral("tst_fail=failed"),
                                        QStringLiteral("tst_flaky=flaky"), QStringLiteral("tst_merged=flaky")}));
    const OutcomeCounts counts = countOutcomes(outcomes);
    EXPECT_EQ(counts.testCases, 4);
    // The five counts add up to the number of test cases.
    EXPECT_EQ(counts.passed + counts.flaky + counts.failed + counts.errors + counts.skipped, 4);
}

} // namespace
} // namespace Pravik
