/*
 * Checks TestReportGeneratorFactory::create, which turns a list of "format,target" entries into
 * one report generator. Older or short format names map to a current generator, and a directory
 * target gets a default file name for the format. Several entries give a MultiReportGenerator
 * whose name joins the parts. A bad entry anywhere fails the whole call, returns a null value with
 * the same text as the error out-parameter, and leaves no file behind. The caller takes the
 * returned pointer and deletes it through unique_ptr.
 */
#include "testlib/testreportgeneratorfactory.h"

#include "testlib/documentreportgenerator.h"
#include "testlib/multireportgenerator.h"
#include "testlib/testresult.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace Pravik {
namespace {

// One accepted entry: the format as written, the generator name expected back, and the file name
// the generator picks inside a directory target.
struct Accepted
{
    const char *name;
    const char *entry;
    const char *generator;
    const char *fileName; // in a directory target; "" for none
};

class FactoryAcceptsTest : public ::testing::TestWithParam<Accepted>
{
};

TEST_P(FactoryAcceptsTest, MakesTheFormatWithItsFileName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The stale text proves that success clears the error out-parameter.
    QString error = QStringLiteral("stale");
    // The entry is the format name, a comma and an existing directory, so the generator must add
    // its own file name.
    const QString entry = QString::fromLatin1(GetParam().entry) + QLatin1Char(',') + dir.path();
    FunctionCallResult<TestReportGenerator *> made =
        TestReportGeneratorFactory::create({entry}, &error, TestType::TestCase);
    ASSERT_TRUE(made.succeeded()) << made.errorText().toStdString();
    EXPECT_TRUE(error.isEmpty());
    // Ownership goes to the unique_ptr, so the generator is deleted when the test ends.
    std::unique_ptr<TestReportGenerator> generator(made.value());
    EXPECT_EQ(generator->name(), QLatin1String(GetParam().generator));
    // Only generators that derive from DocumentReportGenerator have a target to check. For
    // example, junit in the directory must resolve to dir/junit.xml.
    if (auto *document = dynamic_cast<DocumentReportGenerator *>(generator.get())) {
        EXPECT_EQ(document->target().path(), QDir(dir.path()).filePath(QLatin1String(GetParam().fileName)));
    }
}

// xml and xml2.1 give xml2.2, while xml3 and xml3.2 give xml3.5. json and json1.1 give json1.2. "
// HTML " shows that names are trimmed and compared without case. Both junit kinds write junit.xml.
INSTANTIATE_TEST_SUITE_P(
    Names, FactoryAcceptsTest,
    ::testing::Values(Accepted{"xml22", "xml2.2", "xml2.2", "results.xml"},
                      Accepted{"xml", "xml", "xml2.2", "results.xml"},
                      Accepted{"xml21", "xml2.1", "xml2.2", "results.xml"},
                      Accepted{"xml35", "xml3.5", "xml3.5", "results.xml"},
                      Accepted{"xml32", "xml3.2", "xml3.5", "results.xml"},
                      Accepted{"xml3", "xml3", "xml3.5", "results.xml"},
                      Accepted{"junit", "junit", "junit", "junit.xml"},
                      Accepted{"xmljunit", "xmljunit", "xmljunit", "junit.xml"},
                      Accepted{"json", "json", "json1.2", "results.json"},
                      Accepted{"json11", "json1.1", "json1.2", "results.json"},
                      Accepted{"html", "html", "html", "results.html"},
                      Accepted{"upperCase", " HTML ", "html", "results.html"},
                      Accepted{"stdout", "stdout", "stdout", ""},
                      Accepted{"null", "null", "null", ""}),
    [](const ::testing::TestParamInfo<Accepted> &param) { return std::string(param.param.name); });

// One refused list of entries and a piece of text its error must contain.
struct Refused
{
    const char *name;
    QStringList entries;
    const char *error;
};

class FactoryRefusesTest : public ::testing::TestWithParam<Refused>
{
};

TEST_P(FactoryRefusesTest, SaysWhy)
{
    QString error;
    FunctionCallResult<TestReportGenerator *> made =
        TestReportGeneratorFactory::create(GetParam().entries, &error, TestType::TestSuite);
    // A failed create returns a null pointer, and the same message goes both into the result and
    // into the error out-parameter.
    ASSERT_TRUE(made.failed());
    EXPECT_EQ(made.value(), nullptr);
    EXPECT_EQ(error, made.errorText());
    EXPECT_TRUE(error.contains(QLatin1String(GetParam().error))) << error.toStdString();
}

// UnknownAfterGoodOne shows that a valid first entry does not save the list. MissingDevice shows
// that an unwritable target is refused at creation, not later when the report is written.
INSTANTIATE_TEST_SUITE_P(
    Errors, FactoryRefusesTest,
    ::testing::Values(
        Refused{"Unknown", {QStringLiteral("xml9,/tmp/x.xml")}, "Unknown report generator \"xml9\". Known report generators: xml2.2, xml3.5, junit"},
        Refused{"Xls", {QStringLiteral("xls,/tmp/r.xls")}, "\"xls\" is not supported"},
        Refused{"ResultBay", {QStringLiteral("resultbay")}, "\"resultbay\" is not supported"},
        Refused{"EmptyName", {QStringLiteral(",/tmp/x.xml")}, "Empty report generator name"},
        Refused{"UnknownAfterGoodOne", {QStringLiteral("null"), QStringLiteral("pdf")}, "Unknown report generator \"pdf\""},
        Refused{"MissingDevice", {QStringLiteral("json,/dev/pravik-none")}, "Report generator \"json\": Cannot write the report to /dev/pravik-none"}),
    [](const ::testing::TestParamInfo<Refused> &param) { return std::string(param.param.name); });

TEST(FactoryTest, EmptyListMeansXml22OnStandardOutput)
{
    QString error;
    // An empty list still yields a generator, which is owned here.
    std::unique_ptr<TestReportGenerator> generator(
        TestReportGeneratorFactory::create({}, &error, TestType::TestCase).value());
    ASSERT_TRUE(generator);
    EXPECT_EQ(generator->name(), QStringLiteral("xml2.2"));
    // The static_cast is only valid because xml2.2 is a document generator, which
    // FactoryAcceptsTest checks through dynamic_cast.
    EXPECT_EQ(static_cast<DocumentReportGenerator *>(generator.get())->target().kind(),
              ReportTarget::Kind::StandardOutput);
}

// Several formats from one list, each written when the result goes away; an unwritable
// target among them creates nothing at all.
TEST(FactoryTest, SeveralReportsAtOnceAndNothingOnError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path();
    // blocker is a regular file, so "blocker/x.html" names a file inside a file and can never be
    // created.
    QFile blocker(base + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    FunctionCallResult<TestReportGenerator *> refused = TestReportGeneratorFactory::create(
        {QStringLiteral("json,") + base + QStringLiteral("/a.json"), QStringLiteral("html,") + base + QStringLiteral("/blocker/x.html")},
        &error, TestType::TestSuite);
    ASSERT_TRUE(refused.failed());
    EXPECT_TRUE(error.startsWith(QStringLiteral("Report generator \"html\": Cannot write the report to ") + base
                                 + QStringLiteral("/blocker/x.html"))) << error.toStdString();
    // Even a.json from the valid first entry must not exist: the directory still holds only the
    // blocker.
    EXPECT_EQ(QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("blocker")});

    // A directory target for xml2.2 resolves to same/results.xml, which is the very path given to
    // xml3.5, so the two outputs would clash.
    refused = TestReportGeneratorFactory::create(
        {QStringLiteral("xml2.2,") + base + QStringLiteral("/same/"), QStringLiteral("xml3.5,") + base + QStringLiteral("/same/results.xml")},
        &error, TestType::TestSuite);
    ASSERT_TRUE(refused.failed());
    EXPECT_TRUE(error.contains(QStringLiteral("would both write ") + base + QStringLiteral("/same/results.xml")))
        << error.toStdString();

    // Four formats share one directory, and each uses its own default name. The trailing slash
    // makes html/ a directory target, which gives html/results.html.
    const QStringList entries{QStringLiteral("xml2.2,") + base, QStringLiteral("junit,") + base,
                                     QStringLiteral("json,") + base, QStringLiteral("html,") + base + QStringLiteral("/html/")};
    FunctionCallResult<TestReportGenerator *> made =
        TestReportGeneratorFactory::create(entries, &error, TestType::TestSuite);
    ASSERT_TRUE(made.succeeded()) << error.toStdString();
    ASSERT_TRUE(dynamic_cast<MultiReportGenerator *>(made.value()));
    // The combined name lists the chosen generator names in entry order, with json already mapped
    // to json1.2.
    EXPECT_EQ(made.value()->name(), QStringLiteral("xml2.2,junit,json1.2,html"));
    {
        // The block ends the TestResult's life before any file is read.
        TestResult result(made.value());
        result.start(QStringLiteral("tst_one"), QDir(base), QString(), QString());
        result.addResult(ResultType::Pass, QStringLiteral("ok"), QString(), LineInfo(), QString(), -1);
    }
    // Each file must mention the one test case that was run, which shows every part received the
    // result.
    for (const QString &name : {QStringLiteral("results.xml"), QStringLiteral("junit.xml"),
                                QStringLiteral("results.json"), QStringLiteral("html/results.html")}) {
        QFile file(QDir(base).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_TRUE(file.readAll().contains("tst_one")) << name.toStdString();
    }
}

} // namespace
} // namespace Pravik
