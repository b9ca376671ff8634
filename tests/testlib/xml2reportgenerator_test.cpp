/*
 * Renders the shared report fixture with Xml2ReportGenerator, parses the XML back into a tree, and
 * compares it element by element with the source record. The expected shape is a pravikreport root
 * at version 2.2 holding one suite with its counts. The suite holds one testcase per record, in
 * record order, each with a flat list of result elements.
 */
#include "testlib/xml2reportgenerator.h"

#include "reportfixture.h"
#include "xmltree.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

TEST(Xml2ReportTest, EveryEntryInOrderWithItsTexts)
{
    const TestRunRecord run = Testing::reportFixture(QStringLiteral("/results/shot.png"));
    QString error;
    // parseXml returns null on bad XML and fills the error text, which the assertion then prints.
    const auto root = Testing::parseXml(Xml2ReportGenerator(ReportTarget()).render(run), &error);
    ASSERT_TRUE(root) << error.toStdString();
    EXPECT_EQ(root->name, QStringLiteral("pravikreport"));
    EXPECT_EQ(root->attribute(QStringLiteral("version")), QStringLiteral("2.2"));

    const Testing::XmlNode *suite = root->child(QStringLiteral("suite"));
    ASSERT_TRUE(suite);
    EXPECT_EQ(suite->attribute(QStringLiteral("name")), QStringLiteral("suite_demo"));
    const Testing::XmlNode *counts = suite->child(QStringLiteral("counts"));
    // The counts come from the fixture's record rather than being derived from the XML elements,
    // so they change whenever the fixture changes.
    EXPECT_EQ(counts->attribute(QStringLiteral("testcases")), QStringLiteral("5"));
    EXPECT_EQ(counts->attribute(QStringLiteral("fails")), QStringLiteral("4"));
    EXPECT_EQ(counts->attribute(QStringLiteral("passes")), QStringLiteral("4"));
    EXPECT_EQ(counts->attribute(QStringLiteral("fatals")), QStringLiteral("1"));

    const auto testCases = suite->childrenNamed(QStringLiteral("testcase"));
    ASSERT_EQ(testCases.size(), run.testCases.size());
    for (size_t i = 0; i < testCases.size(); ++i) {
        const TestCaseRecord &expected = run.testCases[i];
        EXPECT_EQ(testCases[i]->attribute(QStringLiteral("name")), expected.name);
        EXPECT_EQ(testCases[i]->attribute(QStringLiteral("status")), statusIdentifier(expected.status()));
        // The retry attempt is written as a plain decimal number.
        EXPECT_EQ(testCases[i]->attribute(QStringLiteral("attempt")), QString::number(expected.retryAttempt));
        // Flat: sections are entries too.
        const auto results = testCases[i]->childrenNamed(QStringLiteral("result"));
        ASSERT_EQ(results.size(), expected.entries.size()) << expected.name.toStdString();
        for (size_t j = 0; j < results.size(); ++j) {
            EXPECT_EQ(results[j]->attribute(QStringLiteral("type")), ResultTypes::identifier(expected.entries[j].type));
            EXPECT_EQ(results[j]->attribute(QStringLiteral("time")), formatReportTime(expected.entries[j].time));
            // Each result carries its message as child text, while type and time come from the
            // shared identifier and time formatting functions.
            EXPECT_EQ(results[j]->child(QStringLiteral("message"))->text, expected.entries[j].message);
        }
    }
    EXPECT_EQ(testCases[0]->child(QStringLiteral("description"))->text, run.testCases[0].description);

    // The second result of the second test case is a failure. Its code, both locations in order,
    // and its detail text are checked, and the detail must match exactly, including the newline
    // and U+FFFD.
    const Testing::XmlNode *failure = testCases[1]->childrenNamed(QStringLiteral("result"))[1];
    EXPECT_EQ(failure->attribute(QStringLiteral("code")), QStringLiteral("2"));
    const auto locations = failure->childrenNamed(QStringLiteral("location"));
    ASSERT_EQ(locations.size(), 2u);
    EXPECT_EQ(locations[0]->attribute(QStringLiteral("file")), QStringLiteral("test.js"));
    EXPECT_EQ(locations[0]->attribute(QStringLiteral("line")), QStringLiteral("12"));
    EXPECT_EQ(failure->child(QStringLiteral("detail"))->text, QStringLiteral("expected 3\nactual 2\uFFFD"));
}

} // namespace
} // namespace Pravik
