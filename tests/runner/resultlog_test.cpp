// The run's test result: its verdict outlives it, and a report that cannot be written decides
// the exit code.

#include "runner/resultlog.h"
#include "testlib/testreportgenerator.h"
#include "testlib/testresult.h"

#include "support/scopedapplication.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace Pravik {
namespace {

// A generator whose writing always fails with a fixed reason, so the report-failure path can be
// reached.
class UnwritableReport : public TestReportGenerator
{
public:
    QString name() const override { return QStringLiteral("unwritable"); }
    bool writeReport(const TestRunRecord &, bool, FileReplacement::Flush, QString *error) override
    {
        *error = QStringLiteral("Cannot write the report to /full: No space left on device");
        return false;
    }
};

TEST(ResultLog, TheVerdictIsKeptWhenTheResultIsReleased)
{
    ResultLog log;
    auto *result = new TestResult;
    result->start(QStringLiteral("tst_case"), QDir::current(), QString(), QString());
    log.setResult(result);
    EXPECT_FALSE(log.hasFailures());
    result->addResult(ResultType::Fail, QStringLiteral("Comparison"), QString(), LineInfo(), QString(), -1);
    // hasFailures follows the result as it changes: a Fail added after setResult is seen at once.
    EXPECT_TRUE(log.hasFailures());

    log.release();
    EXPECT_EQ(log.result(), nullptr);
    EXPECT_TRUE(log.hasFailures());
    EXPECT_FALSE(log.reportFailed());
    // With the report written, exitCodeAfterReport gives back the code it is passed.
    EXPECT_EQ(log.exitCodeAfterReport(-1), -1);
    // Releasing twice changes nothing.
    log.release();
    EXPECT_TRUE(log.hasFailures());
}

TEST(ResultLog, AReportThatCannotBeWrittenGivesItsOwnExitCode)
{
    ResultLog log;
    auto *result = new TestResult(new UnwritableReport);
    result->start(QStringLiteral("tst_case"), QDir::current(), QString(), QString());
    log.setResult(result);
    // Releasing writes the report, so the failure is known right after it.
    log.release();
    EXPECT_TRUE(log.reportFailed());
    // When the report failed, 0 becomes s_reportNotWrittenExitCode and -1 becomes 2.
    EXPECT_EQ(log.exitCodeAfterReport(0), ResultLog::s_reportNotWrittenExitCode);
    EXPECT_EQ(log.exitCodeAfterReport(-1), 2);
}

TEST(ResultLog, AnUnknownReportGeneratorOpensNothing)
{
    Testing::ScopedApplication application("runner_tests");
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // Runs in a temporary folder so anything open creates lands there; the previous folder is
    // restored before the checks, so a failed check cannot leave it changed.
    QDir::setCurrent(dir.path());
    ResultLog log;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(log.open(QStringLiteral("tst_case"), {QStringLiteral("nosuchformat")}));
    const std::string err = testing::internal::GetCapturedStderr();
    QDir::setCurrent(previous);
    EXPECT_EQ(log.result(), nullptr);
    EXPECT_NE(err.find("nosuchformat"), std::string::npos) << err;

    // The null generator opens, and its result already carries the test case's name.
    ASSERT_TRUE(log.open(QStringLiteral("tst_case"), {QStringLiteral("null")}));
    ASSERT_NE(log.result(), nullptr);
    EXPECT_EQ(log.result()->currentTestCaseName(), QStringLiteral("tst_case"));
}

} // namespace
} // namespace Pravik
