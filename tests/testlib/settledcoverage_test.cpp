// The coverage reports of a suite rewritten as its test cases end: every rewrite is the
// summary a fresh reading gives, and each coverage file is read once over the run.

#include "testlib/coveragereportgenerator.h"

#include "testlib/testreportgeneratorfactory.h"

#include "reportfixture.h"
#include "support/testfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Pravik {
namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A window of application with the given buttons, each clicked as often as it says; a button
// another report does not have lands beside the ones it shares.
QByteArray report(const QString &application, const std::vector<std::pair<QString, int>> &buttons)
{
    QString xml = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="1.0" application="%1"><execution><state>
<element id="w" type="window" class="QMainWindow">
  <realname>{type='QMainWindow'}</realname>
  <superclass/><abstractProperties><visual isTopLevel="1"/><text>Main</text></abstractProperties>
  <children>
)")
                      .arg(application);
    for (const auto &[name, clicks] : buttons)
        xml += QStringLiteral(R"(<element id="w/%1" type="button" class="QPushButton"><realname>{text='%1'}</realname>
<superclass/><abstractProperties><visual isTopLevel="0"/><text>%1</text></abstractProperties>
<coveragedata><coverage name="clicked">%2</coverage></coveragedata></element>
)")
                   .arg(name)
                   .arg(clicks);
    return (xml + QStringLiteral("</children></element></state></execution></ui>\n")).toUtf8();
}

// A suite whose test cases attach coverage reports: two applications, a report that grows the
// window, one that is missing (a problem on the page), a test case without coverage and a
// retry after other test cases. Each report file is written into dir.
TestRunRecord suite(const QTemporaryDir &dir)
{
    const auto attachment = [&](int quarter, const QString &name, const QByteArray &content) {
        const QString path = dir.filePath(name);
        if (!content.isEmpty()) {
            EXPECT_TRUE(Testing::writeTestFile(path, content));
        }
        return Testing::entry(quarter, ResultType::Attachment, QStringLiteral("GUI Coverage Result"), QString(), {},
                              path);
    };
    const QString book = QStringLiteral("addressbook");
    TestRunRecord run;
    run.suiteName = QStringLiteral("suite_demo");
    run.startTime = Testing::at(0);
    run.endTime = Testing::at(40);
    TestCaseRecord add = Testing::testCase(QStringLiteral("tst_add"), 0, 8);
    add.entries = {Testing::entry(2, ResultType::Fail, QStringLiteral("Entry shown")),
                   attachment(7, QStringLiteral("coverage_1.xml"), report(book, {{QStringLiteral("OK"), 2}}))};
    TestCaseRecord edit = Testing::testCase(QStringLiteral("tst_edit"), 8, 16);
    edit.entries = {Testing::entry(9, ResultType::Pass, QStringLiteral("Edited")),
                    attachment(14, QStringLiteral("coverage_2.xml"),
                               report(book, {{QStringLiteral("Edit"), 1}, {QStringLiteral("OK"), 0}})),
                    attachment(15, QStringLiteral("coverage_3.xml"), report(QStringLiteral("editor"), {{QStringLiteral("Save"), 3}}))};
    TestCaseRecord missing = Testing::testCase(QStringLiteral("tst_missing"), 16, 20);
    missing.entries = {Testing::entry(17, ResultType::Pass, QStringLiteral("Opened")),
                       attachment(19, QStringLiteral("gone.xml"), QByteArray())};
    TestCaseRecord plain = Testing::testCase(QStringLiteral("tst_plain"), 20, 24);
    plain.entries = {Testing::entry(21, ResultType::Pass, QStringLiteral("No application"))};
    TestCaseRecord retry = Testing::testCase(QStringLiteral("tst_add"), 24, 32, 1);
    retry.entries = {Testing::entry(25, ResultType::Pass, QStringLiteral("Entry shown")),
                     attachment(31, QStringLiteral("coverage_4.xml"),
                                report(book, {{QStringLiteral("OK"), 1}, {QStringLiteral("Delete"), 0}}))};
    run.testCases = {add, edit, missing, plain, retry};
    return run;
}

// Writes full with generator as a suite does: each test case first while it runs (half its
// entries, no end), then as it ended, and the finished run last; afterEach follows every
// write with the run written.
void rewriteAsASuite(DocumentReportGenerator *generator, const TestRunRecord &full,
                     const std::function<void(const TestRunRecord &)> &afterEach)
{
    TestRunRecord run = full;
    run.testCases.clear();
    run.endTime = QDateTime();
    const auto write = [&](bool final) {
        QString reason;
        const FileReplacement::Flush flush = final ? FileReplacement::Flush::ToDisk : FileReplacement::Flush::ToCache;
        ASSERT_TRUE(generator->writeReport(run, final, flush, &reason)) << reason.toStdString();
        afterEach(run);
    };
    for (const TestCaseRecord &next : full.testCases) {
        TestCaseRecord running = next;
        running.complete = false;
        running.endTime = QDateTime();
        running.entries.resize(next.entries.size() / 2);
        run.testCases.push_back(running);
        write(false);
        run.testCases.back() = next;
        write(false);
    }
    run.endTime = full.endTime;
    write(true);
}

std::unique_ptr<DocumentReportGenerator> generator(const char *format, const QString &path)
{
    QString error;
    const FunctionCallResult<TestReportGenerator *> made =
        TestReportGeneratorFactory::create({QLatin1String(format) + QLatin1Char(',') + path}, &error, TestType::TestSuite);
    EXPECT_TRUE(made.succeeded()) << error.toStdString();
    return std::unique_ptr<DocumentReportGenerator>(made.succeeded() ? dynamic_cast<DocumentReportGenerator *>(made.value())
                                                                      : nullptr);
}

TEST(SettledCoverageTest, EveryRewriteIsTheFreshSummary)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TestRunRecord full = suite(dir);
    for (const char *format : {"coverage", "coveragejson"}) {
        SCOPED_TRACE(format);
        const QString path = dir.filePath(QStringLiteral("report-") + QLatin1String(format));
        const std::unique_ptr<DocumentReportGenerator> made = generator(format, path);
        ASSERT_NE(made, nullptr);
        rewriteAsASuite(made.get(), full, [&](const TestRunRecord &run) {
            EXPECT_EQ(readFile(path), made->render(run))
                << run.testCases.size() << " runs, the last " << (run.testCases.back().complete ? "ended" : "running");
        });
        const QByteArray written = readFile(path);
        EXPECT_TRUE(written.contains("coverage_4.xml") && written.contains("gone.xml")) << written.constData();
    }
}

// Each report is deleted right after the first write that saw it attached: the later
// rewrites, the finished report among them, must still count it, so none read it again.
TEST(SettledCoverageTest, EachReportIsReadOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *format : {"coverage", "coveragejson"}) {
        SCOPED_TRACE(format);
        // The files again, after the previous format's run removed them.
        const TestRunRecord full = suite(dir);
        const QString path = dir.filePath(QStringLiteral("report-") + QLatin1String(format));
        const std::unique_ptr<DocumentReportGenerator> made = generator(format, path);
        ASSERT_NE(made, nullptr);
        const QByteArray expected = made->render(full);
        rewriteAsASuite(made.get(), full, [&](const TestRunRecord &run) {
            for (const TestCaseRecord &testCase : run.testCases) {
                for (const QString &report : CoverageSummary::reportsOf(testCase))
                    QFile::remove(report);
            }
        });
        EXPECT_EQ(readFile(path), expected);
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("coverage_4.xml"))));
        // A fresh reading now misses every report: the kept summary is what made the file.
        EXPECT_NE(made->render(full), expected);
    }
}

} // namespace
} // namespace Pravik
