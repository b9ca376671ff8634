/*
 * Tests StdoutReportGenerator. formatEntry() turns one entry and its section depth into a line
 * with a fixed-width label. A generator behind a TestResult writes a run's lines, indented by
 * section, to a file target.
 */
#include "testlib/stdoutreportgenerator.h"

#include "testlib/testresult.h"

#include "reportfixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

TEST(StdoutReportTest, OneReadableLinePerEntry)
{
    const ResultEntry failure = Testing::entry(
        0, ResultType::Fail, QStringLiteral("Total\x1b[2J wrong"), QStringLiteral("expected 3\nactual 2"),
        {LineInfo(QStringLiteral("test.js"), 12)}, QStringLiteral("/r/shot.png"));
    // At depth 1 the text after the label moves two spaces right. The escape byte is shown as the
    // four characters \x1b and the detail's newline becomes " | ". Then come file:line and the
    // attachment path in brackets.
    EXPECT_EQ(StdoutReportGenerator::formatEntry(failure, 1),
              QStringLiteral("FAIL            Total\\x1b[2J wrong: expected 3 | actual 2 (test.js:12) [/r/shot.png]"));
    EXPECT_EQ(StdoutReportGenerator::formatEntry(Testing::entry(0, ResultType::Pass, QStringLiteral("ok")), 0),
              QStringLiteral("PASS          ok"));
}

TEST(StdoutReportTest, FileTargetHoldsTheWholeRunIndentedBySection)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("run.txt"));
    FunctionCallResult<ReportTarget> target = ReportTarget::resolve(path, QString());
    ASSERT_TRUE(target.succeeded());
    {
        // The block ends before the file is read, so the TestResult is gone first; the END and
        // SUMMARY lines, which no call here asks for, appear after that.
        TestResult result(new StdoutReportGenerator(target.value()));
        result.start(QStringLiteral("tst_a"), QDir(dir.path()), QString(), QString());
        result.addResult(ResultType::SectionStart, QStringLiteral("Step"), QString(), LineInfo(), QString(), -1);
        result.addResult(ResultType::Pass, QStringLiteral("inside"), QString(), LineInfo(), QString(), -1);
        result.addResult(ResultType::SectionEnd, QStringLiteral("Step"), QString(), LineInfo(), QString(), -1);
        result.addResult(ResultType::Fail, QStringLiteral("outside"), QString(), LineInfo(), QString(), -1);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The seven lines are START, the section's three lines, the fail, END and SUMMARY.
    ASSERT_EQ(lines.size(), 7) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("START         tst_a"));
    EXPECT_EQ(lines[1], QStringLiteral("START SECTION Step"));
    // The pass inside the section is indented two spaces; the fail after it is not.
    EXPECT_EQ(lines[2], QStringLiteral("PASS            inside"));
    EXPECT_EQ(lines[3], QStringLiteral("END SECTION   Step"));
    EXPECT_EQ(lines[4], QStringLiteral("FAIL          outside"));
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("END           tst_a: failed (1 passes, 1 fails")));
    EXPECT_TRUE(lines[6].startsWith(QStringLiteral("SUMMARY       1 test cases, 1 failed;")));
}

} // namespace
} // namespace Pravik
