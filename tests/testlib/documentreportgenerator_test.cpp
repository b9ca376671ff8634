#include "testlib/documentreportgenerator.h"

#include "testlib/testreportgeneratorfactory.h"

#include "reportfixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace Pravik {
namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A report file is rewritten as the run goes on, each test case that has settled rendered
// once and put in again: every rewrite must still be the document a rendering from scratch
// gives. Each test case is first written while it still runs (half its entries and steps,
// no end), then as it ended; a retry turns an earlier run, settled long before, into one that
// is no longer its test case's last, and a flaky test case's first run follows the outcome
// of its retry.
TEST(DocumentReportTest, EveryRewriteOfAFileIsTheFreshRendering)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TestRunRecord full = Testing::reportFixtureWithSteps(dir.filePath(QStringLiteral("shot.png")),
                                                               dir.filePath(QStringLiteral("trace/t_1.png")));
    // One more test case after the flaky one's retry, with a video the page's viewer shows.
    TestRunRecord withVideo = full;
    withVideo.endTime = Testing::at(44);
    TestCaseRecord last = Testing::testCase(QStringLiteral("tst_video"), 32, 40);
    last.entries = {Testing::entry(33, ResultType::Pass, QStringLiteral("Shown")),
                    Testing::entry(39, ResultType::Attachment, QStringLiteral("Video"), QString(), {},
                                   dir.filePath(QStringLiteral("video.mp4")))};
    last.entries.back().durationMs = 1500;
    withVideo.testCases.push_back(last);
    // A retry that comes after other test cases, as when the failed ones run again at the end.
    TestCaseRecord retry = Testing::testCase(QStringLiteral("tst_checkout"), 40, 44, 1);
    retry.entries = {Testing::entry(41, ResultType::Pass, QStringLiteral("Cart filled"))};
    withVideo.testCases.push_back(retry);

    for (const char *format : {"xml2.2", "xml3.5", "junit", "json1.2", "html"}) {
        SCOPED_TRACE(format);
        const QString path = dir.filePath(QStringLiteral("report-") + QLatin1String(format));
        QString error;
        const FunctionCallResult<TestReportGenerator *> made = TestReportGeneratorFactory::create(
            {QLatin1String(format) + QLatin1Char(',') + path}, &error, TestType::TestSuite);
        ASSERT_TRUE(made.succeeded()) << error.toStdString();
        std::unique_ptr<TestReportGenerator> owner(made.value());
        auto *generator = dynamic_cast<DocumentReportGenerator *>(owner.get());
        ASSERT_NE(generator, nullptr);

        TestRunRecord run = withVideo;
        run.testCases.clear();
        run.endTime = QDateTime();
        auto rewrite = [&](bool final) {
            QString reason;
            const FileReplacement::Flush flush = final ? FileReplacement::Flush::ToDisk : FileReplacement::Flush::ToCache;
            ASSERT_TRUE(generator->writeReport(run, final, flush, &reason)) << reason.toStdString();
            EXPECT_EQ(readFile(path), generator->render(run)) << run.testCases.size() << " runs, the last "
                                                              << (run.testCases.back().complete ? "ended" : "running");
        };
        for (const TestCaseRecord &next : withVideo.testCases) {
            TestCaseRecord running = next;
            running.complete = false;
            running.endTime = QDateTime();
            running.entries.resize(next.entries.size() / 2);
            running.steps.resize(next.steps.size() / 2);
            run.testCases.push_back(running);
            rewrite(false);
            run.testCases.back() = next;
            rewrite(false);
        }
        run.endTime = withVideo.endTime;
        rewrite(true);
    }
}

} // namespace
} // namespace Pravik
