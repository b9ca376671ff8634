/*
 * Renders the shared report fixture as JUnit XML, parses it with the test XML tree helper and
 * checks what CI tools read from it. The suite totals must count each test case once, by its last
 * run, and each test case gets at most one failure or error element, with the remaining checks in
 * its text. Skip messages, attachments and summaries of earlier retries must appear in system-out.
 * The fixture class renders and parses once per test in SetUp and hands out nodes by test case
 * name, while the steps test renders its own document from the fixture with steps.
 */
#include "testlib/junitreportgenerator.h"

#include "reportfixture.h"
#include "xmltree.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

using Testing::XmlNode;

class JUnitReportTest : public ::testing::Test
{
protected:
    // A fatal ASSERT here makes gtest skip the test body, so tests can use m_suite without
    // checking it for null.
    void SetUp() override
    {
        const QByteArray document =
            JUnitReportGenerator(QStringLiteral("junit"), ReportTarget())
                .render(Testing::reportFixture(QStringLiteral("/results/shot.png")));
        QString error;
        m_root = Testing::parseXml(document, &error);
        ASSERT_TRUE(m_root) << error.toStdString();
        ASSERT_EQ(m_root->name, QStringLiteral("testsuites"));
        m_suite = m_root->child(QStringLiteral("testsuite"));
        ASSERT_TRUE(m_suite);
    }

    // Linear search by the name attribute that returns the first match or nullptr; each caller
    // asserts against nullptr.
    const XmlNode *testCase(const QString &name) const
    {
        for (const XmlNode *node : m_suite->childrenNamed(QStringLiteral("testcase"))) {
            if (node->attribute(QStringLiteral("name")) == name)
                return node;
        }
        return nullptr;
    }

    // Owns the parsed tree; m_suite and every node pointer handed out point into it and stay valid
    // only while it lives.
    std::unique_ptr<XmlNode> m_root;
    const XmlNode *m_suite = nullptr;
};

// What Jenkins and GitLab sum up: one testcase per test case, a retried one counted once.
TEST_F(JUnitReportTest, CountsTestCasesByTheirLastRun)
{
    // The cast gives both pointers the same type, so the braced list can deduce a single element
    // type; the root and the suite must carry identical totals.
    for (const XmlNode *node : {static_cast<const XmlNode *>(m_root.get()), m_suite}) {
        EXPECT_EQ(node->attribute(QStringLiteral("name")), QStringLiteral("suite_demo"));
        // Five test cases, with one failing, one erroring and one skipped; the retried tst_flaky
        // counts once, by its last run, which has no failure.
        EXPECT_EQ(node->attribute(QStringLiteral("tests")), QStringLiteral("5"));
        EXPECT_EQ(node->attribute(QStringLiteral("failures")), QStringLiteral("1"));
        EXPECT_EQ(node->attribute(QStringLiteral("errors")), QStringLiteral("1"));
        EXPECT_EQ(node->attribute(QStringLiteral("skipped")), QStringLiteral("1"));
        // 1.5 + 1.5 + 1 + 2 (last run of tst_flaky) + 1
        EXPECT_EQ(node->attribute(QStringLiteral("time")), QStringLiteral("7.000"));
    }
    // The suite timestamp has no milliseconds and no zone suffix, unlike the times in the JSON
    // report.
    EXPECT_EQ(m_suite->attribute(QStringLiteral("timestamp")), QStringLiteral("2026-01-10T10:00:00"));
    EXPECT_EQ(m_suite->childrenNamed(QStringLiteral("testcase")).size(), 5u);
}

TEST_F(JUnitReportTest, FailureCarriesFirstMessageAndEveryFailedCheck)
{
    const XmlNode *checkout = testCase(QStringLiteral("tst_checkout"));
    ASSERT_TRUE(checkout);
    EXPECT_EQ(checkout->attribute(QStringLiteral("time")), QStringLiteral("1.500"));
    EXPECT_EQ(checkout->attribute(QStringLiteral("classname")), QStringLiteral("suite_demo"));
    // Several failed checks still make only one failure element: its message is the first failure,
    // and the other checks go into its text with their call stacks.
    ASSERT_EQ(checkout->childrenNamed(QStringLiteral("failure")).size(), 1u);
    EXPECT_FALSE(checkout->child(QStringLiteral("error")));
    const XmlNode *failure = checkout->child(QStringLiteral("failure"));
    EXPECT_EQ(failure->attribute(QStringLiteral("message")), Testing::hostileText());
    EXPECT_EQ(failure->attribute(QStringLiteral("type")), QStringLiteral("fail"));
    EXPECT_TRUE(failure->text.contains(QStringLiteral("expected 3")));
    EXPECT_TRUE(failure->text.contains(QStringLiteral("at test.js:12")));
    EXPECT_TRUE(failure->text.contains(QStringLiteral("at shared/lib.js:40")));
    EXPECT_TRUE(failure->text.contains(QStringLiteral("Total wrong")));
    // The control character of the detail cannot be in XML; it is replaced, not dropped.
    EXPECT_TRUE(failure->text.contains(QStringLiteral("actual 2\uFFFD")));
}

TEST_F(JUnitReportTest, ErrorWinsOverFailureAndNamesTheError)
{
    const XmlNode *crash = testCase(QStringLiteral("tst_crash"));
    ASSERT_TRUE(crash);
    EXPECT_FALSE(crash->child(QStringLiteral("failure")));
    const XmlNode *error = crash->child(QStringLiteral("error"));
    ASSERT_TRUE(error);
    // A fatal entry produces an error element instead of a failure, with the entry's message and a
    // type of fatal.
    EXPECT_EQ(error->attribute(QStringLiteral("message")), QStringLiteral("AUT Crashed"));
    EXPECT_EQ(error->attribute(QStringLiteral("type")), QStringLiteral("fatal"));
    EXPECT_TRUE(error->text.contains(QStringLiteral("Button missing")));
}

TEST_F(JUnitReportTest, PassedSkippedAndRetriedTestCases)
{
    const XmlNode *login = testCase(QStringLiteral("tst_login"));
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->childrenNamed(QStringLiteral("failure")).empty());
    EXPECT_TRUE(login->childrenNamed(QStringLiteral("error")).empty());
    // Attachments use the [[ATTACHMENT|path]] marker inside system-out; with no report folder the
    // path stays absolute.
    EXPECT_TRUE(login->child(QStringLiteral("system-out"))->text.contains(QStringLiteral("[[ATTACHMENT|/results/shot.png]]")));

    const XmlNode *skip = testCase(QStringLiteral("tst_skip"));
    ASSERT_TRUE(skip && skip->child(QStringLiteral("skipped")));
    EXPECT_EQ(skip->child(QStringLiteral("skipped"))->attribute(QStringLiteral("message")), QStringLiteral("Needs a printer"));

    const XmlNode *flaky = testCase(QStringLiteral("tst_flaky"));
    ASSERT_TRUE(flaky);
    EXPECT_FALSE(flaky->child(QStringLiteral("failure")));
    // The time is the last run's two seconds; the failed earlier attempt survives only as a
    // summary line in system-out.
    EXPECT_EQ(flaky->attribute(QStringLiteral("time")), QStringLiteral("2.000"));
    EXPECT_TRUE(flaky->child(QStringLiteral("system-out"))
                    ->text.contains(QStringLiteral("Earlier run (attempt 0, started 2026-01-10T10:00:04.000Z): failed\n  FAIL: Timing")));
}

// Steps are system-out lines among the log lines, in the order things happened; a failed
// step says why, a step's picture is an attachment CI plugins pick up.
TEST(JUnitReportStepsTest, StepsAreSystemOutLinesInTimeOrder)
{
    const QByteArray document =
        JUnitReportGenerator(QStringLiteral("junit"), ReportTarget())
            .render(Testing::reportFixtureWithSteps(QStringLiteral("/results/shot.png"), QStringLiteral("/results/t_1.png")));
    QString error;
    const std::unique_ptr<XmlNode> root = Testing::parseXml(document, &error);
    ASSERT_TRUE(root) << error.toStdString();
    const XmlNode *checkout = nullptr;
    for (const XmlNode *node : root->child(QStringLiteral("testsuite"))->childrenNamed(QStringLiteral("testcase"))) {
        if (node->attribute(QStringLiteral("name")) == QLatin1String("tst_checkout"))
            checkout = node;
    }
    ASSERT_TRUE(checkout && checkout->child(QStringLiteral("system-out")));
    // Steps and log lines are merged by time. Offsets are seconds since the test case start with
    // three decimals, and the attachment line follows the step that took the picture. arg replaces
    // both %1 markers with the hostile text.
    EXPECT_EQ(checkout->child(QStringLiteral("system-out"))->text,
              QStringLiteral("STEP +0.000s startApplication shop --demo: passed in 180 ms (test.js:2)\n"
                             "STEP +0.250s waitForObject :Shop.cart_QPushButton: passed in 40 ms (test.js:3)\n"
                             "STEP +0.250s clickButton :Shop.cart_QPushButton: passed in 12 ms (test.js:4)\n"
                             "[[ATTACHMENT|/results/t_1.png]]\n"
                             "PASS: Cart filled\n"
                             "STEP +0.750s waitForObject %1: failed in 250 ms: Object not found: %1 (test.js:5)\n"
                             "WARNING: Slow\n"
                             "XFAIL: Known bug 17")
                  .arg(Testing::hostileText()));
}

} // namespace
} // namespace Pravik
