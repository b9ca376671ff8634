/*
 * Checks how the runner fits its report generator list to a result directory. Without a directory
 * the list stays as given. With one, an empty list becomes xml2.2 and a note goes to standard
 * error. Each generator that writes a file is pointed at the directory's results file.
 */
#include "runner/reportgeneratorlist.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

const QString defaultedNote = QStringLiteral("pravikrunner: No report generator version specified. Defaulted to xml2.2\n");

TEST(ReportGeneratorList, WithoutResultDirectoryTheListStaysAsGiven)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(reportGeneratorsForResultDirectory({}, QString()), QStringList());
    EXPECT_EQ(reportGeneratorsForResultDirectory({"xml2", "xls"}, QString()), QStringList({"xml2", "xls"}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ReportGeneratorList, NoGeneratorDefaultsToXml22InTheResultDirectoryWithANote)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(reportGeneratorsForResultDirectory({}, "/tmp/r"), QStringList({"xml2.2,/tmp/r/results.xml"}));
    EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStderr()), defaultedNote);
}

// xls gets results.xls and the xml and junit kinds get results.xml; json, stdout, the unknown
// xml3, uppercase XML and an entry that already has a target after its comma pass unchanged, and
// none of this prints a note.
TEST(ReportGeneratorList, FileWritingGeneratorsArePointedAtTheResultDirectory)
{
    const QStringList given = {"xml",  "xml2",       "xml2.1", "xml2.2",      "xmljunit", "junit", "xls",
                               "json", "xml2,other", "XML",    "stdout", "xml3"};
    const QStringList expected = {
        "xml,/r/results.xml",      "xml2,/r/results.xml",     "xml2.1,/r/results.xml", "xml2.2,/r/results.xml",
        "xmljunit,/r/results.xml", "junit,/r/results.xml",    "xls,/r/results.xls",    "json",
        "xml2,other",              "XML",                     "stdout",                "xml3"};
    testing::internal::CaptureStderr();
    EXPECT_EQ(reportGeneratorsForResultDirectory(given, "/r"), expected);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ReportGeneratorList, ATrailingSeparatorOnTheDirectoryIsNotDoubled)
{
    // The result is "/r/results.xls", with a single separator.
    EXPECT_EQ(reportGeneratorsForResultDirectory({"xls"}, "/r/"), QStringList({"xls,/r/results.xls"}));
}

} // namespace
} // namespace Pravik
