/*
 * Renders report runs through Xml3ReportGenerator, reads the XML back with the test tree from
 * xmltree.h, and checks the structure it produces. Section start and end entries become nested
 * section elements that hold the results logged between them. Attachments stay direct children of
 * the testcase. Unbalanced or very deep sections still keep every entry, without recursing without
 * limit.
 */
#include "testlib/xml3reportgenerator.h"

#include "testlib/sectiontree.h"

#include "reportfixture.h"
#include "xmltree.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

TEST(Xml3ReportTest, SectionsNestAndAttachmentsStandApart)
{
    // The attachment path is passed into the fixture so the attachment's file element can be
    // compared with it verbatim below.
    const TestRunRecord run = Testing::reportFixture(QStringLiteral("/results/shot.png"));
    QString error;
    // parseXml returns null on output that is not well-formed and fills error, which the assertion
    // prints.
    const auto root = Testing::parseXml(Xml3ReportGenerator(ReportTarget()).render(run), &error);
    ASSERT_TRUE(root) << error.toStdString();
    EXPECT_EQ(root->attribute(QStringLiteral("version")), QStringLiteral("3.5"));

    const auto testCases = root->child(QStringLiteral("suite"))->childrenNamed(QStringLiteral("testcase"));
    ASSERT_EQ(testCases.size(), 6u);
    const Testing::XmlNode *login = testCases[0];
    const auto outer = login->childrenNamed(QStringLiteral("section"));
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(outer[0]->attribute(QStringLiteral("name")), QStringLiteral("Open dialog"));
    // The end attribute is compared with the timestamp Testing::at(4) put through
    // formatReportTime, so the check does not depend on the time format.
    EXPECT_EQ(outer[0]->attribute(QStringLiteral("end")), formatReportTime(Testing::at(4)));
    EXPECT_EQ(outer[0]->childrenNamed(QStringLiteral("result")).size(), 2u); // pass and log
    // childrenNamed looks one level down only, so the inner section's own result is not part of
    // the count of two above.
    const auto inner = outer[0]->childrenNamed(QStringLiteral("section"));
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0]->attribute(QStringLiteral("name")), QStringLiteral("Inner"));
    ASSERT_EQ(inner[0]->childrenNamed(QStringLiteral("result")).size(), 1u);
    // child() returns null when nothing matches; the size assertion just above keeps this chain
    // from dereferencing null.
    EXPECT_EQ(inner[0]->child(QStringLiteral("result"))->child(QStringLiteral("message"))->text,
              QStringLiteral("Field empty"));
    // No section boundary appears as a result of its own.
    for (const Testing::XmlNode *result : login->descendants(QStringLiteral("result")))
        EXPECT_FALSE(result->attribute(QStringLiteral("type")).startsWith(QStringLiteral("section")));

    // The attachment is looked up directly under the testcase, not inside any section.
    const Testing::XmlNode *attachment = login->child(QStringLiteral("attachment"));
    ASSERT_TRUE(attachment);
    EXPECT_EQ(attachment->child(QStringLiteral("file"))->text, QStringLiteral("/results/shot.png"));
    EXPECT_EQ(attachment->child(QStringLiteral("description"))->text, QStringLiteral("Screenshot"));
}

TEST(Xml3ReportTest, UnbalancedSectionsKeepEveryEntry)
{
    TestRunRecord run;
    TestCaseRecord testCase = Testing::testCase(QStringLiteral("tst_x"), 0, 4);
    // A stray end before any start, then a start that is never closed, then a pass that belongs
    // inside it.
    testCase.entries = {
        Testing::entry(0, ResultType::SectionEnd, QStringLiteral("stray end")),
        Testing::entry(1, ResultType::SectionStart, QStringLiteral("never closed")),
        Testing::entry(2, ResultType::Pass, QStringLiteral("inside")),
    };
    // Deeper than any report nests: the rest stays flat instead of recursing further.
    for (int i = 0; i < 200; ++i)
        testCase.entries.push_back(Testing::entry(3, ResultType::SectionStart, QStringLiteral("deep")));
    // The fail comes after all 200 starts, so it lands at the innermost level the generator
    // builds; the count below expects it exactly once.
    testCase.entries.push_back(Testing::entry(3, ResultType::Fail, QStringLiteral("deepest")));
    run.testCases = {testCase};

    QString error;
    const auto root = Testing::parseXml(Xml3ReportGenerator(ReportTarget()).render(run), &error);
    ASSERT_TRUE(root) << error.toStdString();
    const Testing::XmlNode *xmlCase = root->child(QStringLiteral("suite"))->child(QStringLiteral("testcase"));
    // With no open section to close, the stray end is rendered as an ordinary result of type
    // sectionend, and it is the first result child.
    EXPECT_EQ(xmlCase->child(QStringLiteral("result"))->attribute(QStringLiteral("type")), QStringLiteral("sectionend"));
    // Everything after "never closed" nests inside it, so the testcase holds a single top-level
    // section.
    const auto open = xmlCase->childrenNamed(QStringLiteral("section"));
    ASSERT_EQ(open.size(), 1u);
    // A section that is never closed gets no end attribute at all, not an empty one.
    EXPECT_FALSE(open[0]->attributes.contains(QStringLiteral("end")));
    const auto all = xmlCase->descendants(QStringLiteral("section"));
    // All section elements at every level together number at most maxDepth + 1, so most of the 200
    // deep starts add no element.
    EXPECT_LE(all.size(), static_cast<size_t>(SectionNode::maxDepth) + 1);
    int deepest = 0;
    for (const Testing::XmlNode *result : xmlCase->descendants(QStringLiteral("result")))
        deepest += result->child(QStringLiteral("message"))->text == QStringLiteral("deepest") ? 1 : 0;
    // Counting matches catches both a dropped and a duplicated final entry.
    EXPECT_EQ(deepest, 1);
}

} // namespace
} // namespace Pravik
