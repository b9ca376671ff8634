/*
 * Checks TestResult, which builds a TestRunRecord of test cases, result entries and steps. It
 * tells a TestReportGenerator about each start, entry and completion, and rewrites the report as
 * test cases finish. A last write comes from finish, completedLast or destruction, and only that
 * one is flushed to disk. RecordingGenerator and FlushLog append one line per call to a list owned
 * by the test, so whole call sequences can be compared. The tests cover the lifecycle, which
 * result types count as failures, retries, merging of child json reports, how often long runs are
 * rewritten, and how steps are placed against recorded videos.
 */
#include "testlib/testresult.h"

#include "testlib/jsonreportgenerator.h"
#include "testlib/testreportgenerator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace Pravik {
namespace {

// Remembers what TestResult told it.
class RecordingGenerator : public TestReportGenerator
{
public:
    // The list belongs to the test and must outlive the generator.
    explicit RecordingGenerator(QStringList *calls)
        : m_calls(calls)
    {
    }
    QString name() const override { return QStringLiteral("recording"); }
    // Each callback appends one readable line, so a test can compare the whole sequence with one
    // list.
    void testCaseStarted(const TestRunRecord &, const TestCaseRecord &testCase) override
    {
        *m_calls << QStringLiteral("started ") + testCase.name;
    }
    void resultAdded(const TestRunRecord &, const TestCaseRecord &testCase, const ResultEntry &entry) override
    {
        *m_calls << QStringLiteral("added %1 %2 to %3").arg(ResultTypes::identifier(entry.type), entry.message, testCase.name);
    }
    void testCaseCompleted(const TestRunRecord &, const TestCaseRecord &testCase) override
    {
        *m_calls << QStringLiteral("completed ") + testCase.name;
    }
    // Logs the number of test cases and whether the write is final. The flush mode and error text
    // are ignored, and the write always reports success.
    bool writeReport(const TestRunRecord &run, bool final, FileReplacement::Flush, QString *) override
    {
        *m_calls << QStringLiteral("write %1 test cases%2").arg(run.testCases.size()).arg(final ? QStringLiteral(" final") : QString());
        return true;
    }

private:
    QStringList *m_calls;
};

// Adds an entry with no detail, no location, no file and a duration of -1.
void add(TestResult &result, ResultType type, const QString &message)
{
    result.addResult(type, message, QString(), LineInfo(), QString(), -1);
}

TEST(TestResultTest, LifecycleAndWhatTheGeneratorHears)
{
    QStringList calls;
    {
        // The generator is passed in with new and is never deleted by the test.
        TestResult result(new RecordingGenerator(&calls));
        EXPECT_FALSE(result.isStarted());
        EXPECT_FALSE(result.isComplete());
        result.start(QStringLiteral("tst_a"), QDir(QStringLiteral("/suites/suite_x/tst_a")), QStringLiteral("sum"),
                     QStringLiteral("desc"));
        EXPECT_TRUE(result.isStarted());
        EXPECT_FALSE(result.isComplete());
        result.addResult(ResultType::Pass, QStringLiteral("ok"), QStringLiteral("d"), LineInfo(QStringLiteral("test.js"), 3),
                         QStringLiteral("shot.png"), 120);
        result.completed();
        EXPECT_TRUE(result.isComplete());
        // The expected call list has a single "completed tst_a", so the second call has no effect.
        result.completed(); // twice changes nothing

        // The suite name comes from the parent of the test case directory: /suites/suite_x/tst_a
        // gives suite_x.
        const TestCaseRecord &testCase = result.record().testCases.at(0);
        EXPECT_EQ(result.record().suiteName, QStringLiteral("suite_x"));
        EXPECT_EQ(testCase.summary, QStringLiteral("sum"));
        EXPECT_EQ(testCase.description, QStringLiteral("desc"));
        EXPECT_TRUE(testCase.complete);
        ASSERT_EQ(testCase.entries.size(), 1u);
        EXPECT_EQ(testCase.entries[0].location(), LineInfo(QStringLiteral("test.js"), 3));
        EXPECT_EQ(testCase.entries[0].file, QStringLiteral("shot.png"));
        EXPECT_EQ(testCase.entries[0].durationMs, 120);
        // Entry times are kept in UTC, whatever the local zone is.
        EXPECT_EQ(testCase.entries[0].time.timeSpec(), Qt::UTC);
    }
    // Completion brings a rewrite. Since finish is never called, the final write comes from
    // leaving the block.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("started tst_a"), QStringLiteral("added pass ok to tst_a"),
                                  QStringLiteral("completed tst_a"), QStringLiteral("write 1 test cases"),
                                  QStringLiteral("write 1 test cases final")}));
}

TEST(TestResultTest, NothingIsDroppedBeforeStartOrAfterCompletion)
{
    QStringList calls;
    TestResult result(new RecordingGenerator(&calls));
    result.setSuiteName(QStringLiteral("suite_s"));
    // An entry before any start is not dropped: it goes into a test case named after the suite.
    add(result, ResultType::Warning, QStringLiteral("early"));
    ASSERT_EQ(result.record().testCases.size(), 1u);
    EXPECT_EQ(result.record().testCases[0].name, QStringLiteral("suite_s"));

    result.start(QStringLiteral("tst_b"), QDir::current(), QString(), QString());
    // The open test case is completed before the new one is opened.
    EXPECT_TRUE(result.record().testCases[0].complete); // a new start completes the open one
    result.completed();
    // After completion, later entries, EndOfTest included, still go into the last test case, which
    // then holds two entries.
    add(result, ResultType::Fatal, QStringLiteral("late"));
    add(result, ResultType::EndOfTest, QStringLiteral("End of test"));
    const TestCaseRecord &last = result.record().testCases.back();
    EXPECT_EQ(last.name, QStringLiteral("tst_b"));
    ASSERT_EQ(last.entries.size(), 2u);
    EXPECT_EQ(last.entries[0].message, QStringLiteral("late"));
    // The late Fatal entry counts as a failure even though the test case was already complete.
    EXPECT_TRUE(result.hasFailure());
}

TEST(TestResultTest, UnknownTypeBecomesAnErrorThatNamesIt)
{
    TestResult result;
    result.start(QStringLiteral("tst_c"), QDir::current(), QString(), QString());
    // 42 is not a known ResultType.
    result.addResult(static_cast<ResultType>(42), QStringLiteral("from a newer AUT"), QStringLiteral("text"), LineInfo(),
                     QString(), -1);
    const ResultEntry &entry = result.record().testCases[0].entries.at(0);
    EXPECT_EQ(entry.type, ResultType::Error);
    EXPECT_EQ(entry.message, QStringLiteral("from a newer AUT"));
    // The raw number is kept in the detail, in front of the original detail text.
    EXPECT_EQ(entry.detail, QStringLiteral("(unknown result type 42) text"));
    EXPECT_TRUE(result.hasFailure());
}

TEST(TestResultTest, WhichTypesAreFailures)
{
    // Exactly four types count as failures: Fail, UnexpectedPass, Fatal and Error. ExpectedFail
    // and Skipped do not.
    const std::vector<std::pair<ResultType, bool>> cases = {
        {ResultType::Pass, false},         {ResultType::EndOfTest, false},   {ResultType::Fail, true},
        {ResultType::ExpectedFail, false}, {ResultType::UnexpectedPass, true}, {ResultType::Warning, false},
        {ResultType::Log, false},          {ResultType::Skipped, false},     {ResultType::Fatal, true},
        {ResultType::Error, true},         {ResultType::SectionStart, false}, {ResultType::SectionEnd, false},
        {ResultType::Attachment, false},
    };
    // Keeps the table complete: it must list 13 types.
    ASSERT_EQ(cases.size(), 13u);
    for (const auto &[type, failure] : cases) {
        TestResult result;
        // A fresh result is used per type, so one failure cannot mask the next.
        add(result, type, QStringLiteral("x"));
        EXPECT_EQ(result.hasFailure(), failure) << ResultTypes::identifier(type).toStdString();
        // The numbers are part of the protocol with the AUTs.
        ResultType back;
        // Each identifier must turn back into the same type.
        ASSERT_TRUE(ResultTypes::fromIdentifier(ResultTypes::identifier(type), &back));
        EXPECT_EQ(back, type);
    }
    EXPECT_EQ(static_cast<int>(ResultType::EndOfTest), 1);
    EXPECT_EQ(static_cast<int>(ResultType::Fatal), 8);
    EXPECT_EQ(static_cast<int>(ResultType::Error), 9);
}

// One run of a test case: its name, its retry attempt and whether its single entry fails.
struct RunOf
{
    const char *name;
    int attempt;
    bool failed;
};

// A sequence of runs with the expected hasFailure and isSuccessfulRetry answers.
struct RetryCase
{
    const char *name;
    std::vector<RunOf> runs;
    bool hasFailure;
    bool successfulRetry;
};

class SuccessfulRetryTest : public ::testing::TestWithParam<RetryCase>
{
};

TEST_P(SuccessfulRetryTest, DecidedByTheLastRunOfEachTestCase)
{
    TestResult result;
    for (const RunOf &run : GetParam().runs) {
        // The attempt is set before start, so the test case it opens carries that attempt.
        result.setRetryAttempt(run.attempt);
        result.start(QLatin1String(run.name), QDir::current(), QString(), QString());
        add(result, run.failed ? ResultType::Fail : ResultType::Pass, QStringLiteral("check"));
        result.completed();
    }
    EXPECT_EQ(result.hasFailure(), GetParam().hasFailure);
    EXPECT_EQ(result.isSuccessfulRetry(), GetParam().successfulRetry);
}

// FailedThenPassed: a fails at attempt 0, then passes at attempt 1, and b passes, so the last run
// of each test case passed. This is a successful retry, yet hasFailure stays true.
// ChildRunOfARetry: a single passing run at attempt 2 counts as a successful retry.
INSTANTIATE_TEST_SUITE_P(
    Cases, SuccessfulRetryTest,
    ::testing::Values(RetryCase{"AllPassFirstTime", {{"a", 0, false}, {"b", 0, false}}, false, false},
                      RetryCase{"FailedThenPassed", {{"a", 0, true}, {"a", 1, false}, {"b", 0, false}}, true, true},
                      RetryCase{"FailedTwice", {{"a", 0, true}, {"a", 1, true}}, true, false},
                      RetryCase{"OneHealedOneNot", {{"a", 0, true}, {"a", 1, false}, {"b", 0, true}}, true, false},
                      RetryCase{"ChildRunOfARetry", {{"a", 2, false}}, false, true},
                      RetryCase{"PassedThenFailed", {{"a", 0, false}, {"a", 1, true}}, true, false}),
    [](const ::testing::TestParamInfo<RetryCase> &param) { return std::string(param.param.name); });

class TestResultFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Resolves a path in the temporary directory with an empty second argument. The result is used
    // without checking for failure.
    ReportTarget target(const QString &name) const
    {
        return ReportTarget::resolve(m_dir.filePath(name), QString()).value();
    }

    QTemporaryDir m_dir;
};

// A run that dies after its first test case still leaves that test case's report.
TEST_F(TestResultFileTest, ReportIsRewrittenAfterEachTestCase)
{
    const QString path = m_dir.filePath(QStringLiteral("r.json"));
    // Held in a unique_ptr, so reset can destroy the result in the middle of a test case.
    auto result = std::make_unique<TestResult>(new JsonReportGenerator(target(QStringLiteral("r.json")), TestType::TestSuite));
    result->start(QStringLiteral("tst_first"), QDir(m_dir.path()), QString(), QString());
    // Starting a test case writes nothing yet.
    EXPECT_FALSE(QFile::exists(path));
    result->completed();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The rewrite after completion is already on disk before the run ends.
    EXPECT_TRUE(file.readAll().contains("tst_first"));
    file.close();
    result->start(QStringLiteral("tst_second"), QDir(m_dir.path()), QString(), QString());
    // Destruction while tst_second is still open writes a report that includes it.
    result.reset();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("tst_second"));
}

TEST_F(TestResultFileTest, FinishReportsAWriteFailure)
{
    const QString directory = m_dir.filePath(QStringLiteral("out"));
    QDir().mkpath(directory);
    TestResult result(new JsonReportGenerator(target(QStringLiteral("out/r.json")), TestType::TestCase));
    add(result, ResultType::Pass, QStringLiteral("ok"));
    // The output directory is replaced by a plain file, so writing out/r.json must fail.
    ASSERT_TRUE(QDir(directory).removeRecursively());
    QFile blocker(directory);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_FALSE(result.finish(&error));
    // The error names the generator and the target path.
    EXPECT_TRUE(error.startsWith(QStringLiteral("json1.2 report: Cannot write the report to ") + directory))
        << error.toStdString();
}

// How a suite run takes over the test cases that child runners wrote as json.
TEST_F(TestResultFileTest, MergesChildReports)
{
    const QString childPath = m_dir.filePath(QStringLiteral("child.json"));
    {
        // Leaving this block writes child.json, including the failing entry.
        TestResult child(new JsonReportGenerator(target(QStringLiteral("child.json")), TestType::TestCase));
        child.start(QStringLiteral("tst_child"), QDir(m_dir.filePath(QStringLiteral("tst_child"))), QStringLiteral("s"), QString());
        add(child, ResultType::Fail, QStringLiteral("broken"));
    }
    QStringList calls;
    TestResult suite(new RecordingGenerator(&calls));
    suite.setSuiteName(QStringLiteral("suite_m"));
    QString error;
    // The 1 becomes the retryAttempt of every merged test case.
    ASSERT_TRUE(suite.mergeJsonReportFile(childPath, &error, 1)) << error.toStdString();
    ASSERT_EQ(suite.record().testCases.size(), 1u);
    const TestCaseRecord &merged = suite.record().testCases[0];
    EXPECT_EQ(merged.name, QStringLiteral("tst_child"));
    EXPECT_EQ(merged.summary, QStringLiteral("s"));
    EXPECT_EQ(merged.retryAttempt, 1);
    EXPECT_TRUE(suite.hasFailure());
    EXPECT_TRUE(suite.isComplete());
    // The merged test case is replayed to the suite's generator as start, entry and completion,
    // with one non-final rewrite, because the suite is still alive.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("started tst_child"), QStringLiteral("added fail broken to tst_child"),
                                  QStringLiteral("completed tst_child"), QStringLiteral("write 1 test cases")}));

    // A child that died midway: its test case counts as failed, never as passed.
    TestRunRecord interrupted;
    // A record started but never completed stands for a child runner killed midway.
    TestCaseRecord halfDone;
    halfDone.name = QStringLiteral("tst_killed");
    halfDone.startTime = QDateTime::currentDateTimeUtc();
    halfDone.complete = false;
    interrupted.testCases.push_back(halfDone);
    // This merge takes json text directly instead of a file path.
    ASSERT_TRUE(suite.mergeJsonReport(JsonReportGenerator::toJson(interrupted, TestType::TestCase), &error));
    const TestCaseRecord &killed = suite.record().testCases.back();
    ASSERT_EQ(killed.entries.size(), 1u);
    EXPECT_EQ(killed.entries[0].type, ResultType::Fatal);
    EXPECT_EQ(killed.entries[0].message, QStringLiteral("Test case did not complete"));
    // The Fatal entry is added and the test case is marked complete.
    EXPECT_TRUE(killed.complete);

    EXPECT_FALSE(suite.mergeJsonReportFile(m_dir.filePath(QStringLiteral("missing.json")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.json")));
    // Neither failed merge adds a test case, so there are still two.
    EXPECT_FALSE(suite.mergeJsonReport("{}", &error));
    EXPECT_EQ(suite.record().testCases.size(), 2u);
}

// Every rewrite renders the whole report: a long run must not rewrite it after each test
// case, or the rewrites would grow with the square of the run.
TEST(TestResultRewrites, FollowEachTestCaseUpToFiftyThenEachFiftiethPart)
{
    QStringList calls;
    {
        TestResult result(new RecordingGenerator(&calls));
        // Records are added already complete, so each counts at once toward the rewrite rule.
        for (int i = 0; i < 1000; ++i) {
            TestCaseRecord testCase;
            testCase.name = QStringLiteral("tst_%1").arg(i);
            testCase.complete = true;
            result.addTestCase(testCase);
        }
    }
    const QStringList writes = calls.filter(QStringLiteral("write "));
    ASSERT_FALSE(writes.isEmpty());
    EXPECT_EQ(writes.last(), QStringLiteral("write 1000 test cases final"));
    // Each of the first 50 test cases brings its own write.
    for (int i = 1; i <= 50; ++i)
        EXPECT_EQ(writes.at(i - 1), QStringLiteral("write %1 test cases").arg(i));
    // Then the first test case at least a fiftieth of the run after the last write brings the next.
    int previous = 50;
    // The final write is left out of the loop, and the count is the second word of each line. For
    // example, after the write at 99, test case 100 is one past it but needs max(1, 100/50) = 2,
    // so the next write comes at 101.
    for (int i = 50; i < writes.size() - 1; ++i) {
        const int count = writes.at(i).split(QLatin1Char(' ')).value(1).toInt();
        EXPECT_GE(count - previous, qMax(1, count / 50)) << writes.at(i).toStdString();
        EXPECT_LT(count - 1 - previous, qMax(1, (count - 1) / 50)) << writes.at(i).toStdString();
        previous = count;
    }
    // The bound holds only if the rule above spaces the writes out.
    EXPECT_LT(writes.size(), 250); // against 1000
}

// Which writes wait for the disk: "rewrite 2 cache" is a rewrite holding two test cases.
class FlushLog : public TestReportGenerator
{
public:
    // Logs every write as its kind, test case count and flush mode, in a list owned by the test.
    explicit FlushLog(QStringList *writes)
        : m_writes(writes)
    {
    }
    QString name() const override { return QStringLiteral("flushlog"); }
    bool writeReport(const TestRunRecord &run, bool final, FileReplacement::Flush flush, QString *) override
    {
        *m_writes << QStringLiteral("%1 %2 %3")
                         .arg(final ? QStringLiteral("final") : QStringLiteral("rewrite"))
                         .arg(run.testCases.size())
                         .arg(flush == FileReplacement::Flush::ToDisk ? QStringLiteral("disk") : QStringLiteral("cache"));
        return true;
    }

private:
    QStringList *m_writes;
};

// A rewrite is superseded by the next one; only the last write of a run, however the run
// ends, waits until it is on the disk.
TEST(TestResultRewrites, OnlyTheLastWriteOfARunWaitsForTheDisk)
{
    // Completes tst_a and leaves tst_b open.
    const auto twoTestCases = [](std::unique_ptr<TestResult> &result) {
        result->start(QStringLiteral("tst_a"), QDir(QStringLiteral("/s/tst_a")), QString(), QString());
        result->completed();
        result->start(QStringLiteral("tst_b"), QDir(QStringLiteral("/s/tst_b")), QString(), QString());
    };
    struct Case
    {
        const char *name;
        std::function<void(std::unique_ptr<TestResult> &)> run;
        QStringList writes;
    };
    const std::vector<Case> cases{
        {"finished",
         [&](std::unique_ptr<TestResult> &result) {
             // finish makes the final write, which goes to disk, while the rewrites before it stay
             // in the cache.
             twoTestCases(result);
             result->finish();
         },
         {"rewrite 1 cache", "rewrite 2 cache", "final 2 disk"}},
        {"deleted unfinished",
         [&](std::unique_ptr<TestResult> &result) {
             twoTestCases(result);
             // Destroying an unfinished result gives the same writes as finish.
             result.reset();
         },
         {"rewrite 1 cache", "rewrite 2 cache", "final 2 disk"}},
        {"aborted in a test case",
         [&](std::unique_ptr<TestResult> &result) {
             twoTestCases(result);
             // completedLast ends the open test case with a rewrite that goes to disk, and no
             // final write follows.
             result->completedLast();
         },
         {"rewrite 1 cache", "rewrite 2 disk"}},
        {"aborted after the rewrite",
         [&](std::unique_ptr<TestResult> &result) {
             twoTestCases(result);
             result->completed();
             // The rewrite after completed already held two test cases. completedLast writes them
             // again, this time to disk.
             result->completedLast();
         },
         {"rewrite 1 cache", "rewrite 2 cache", "rewrite 2 disk"}},
        // The last test case alone is too few for a rewrite of a long run; the last write is
        // made all the same.
        {"aborted a long run",
         [](std::unique_ptr<TestResult> &result) {
             TestCaseRecord testCase;
             testCase.complete = true;
             // One batch of 175 records brings a single rewrite. Test case 176 is only one past
             // it, less than the max(1, 176/50) = 3 a rewrite needs, so only completedLast writes
             // it.
             result->addTestCases(std::vector<TestCaseRecord>(175, testCase));
             result->addTestCase(testCase);
             result->completedLast();
         },
         {"rewrite 175 cache", "rewrite 176 disk"}},
    };
    for (const Case &c : cases) {
        QStringList writes;
        // A fresh result and log for each case.
        auto result = std::make_unique<TestResult>(new FlushLog(&writes));
        c.run(result);
        // Before the deletion, which would finish an aborted run too.
        EXPECT_EQ(writes.join(QLatin1String(", ")).toStdString(), c.writes.join(QLatin1String(", ")).toStdString())
            << c.name;
    }
}

} // namespace
} // namespace Pravik

namespace Pravik {
namespace {

// Steps stay in the order they began. A step's moment in the video follows from the video's end and length; steps before the
// recording began have none, and a second video does not move what the first one placed.
TEST(TestResultTest, StepsKeepTheOrderTheyBeganInAndGetTheirOffsets)
{
    TestResult result;
    result.start(QStringLiteral("tst_steps"), QDir(QStringLiteral("/suites/s/tst_steps")), QString(), QString());
    // Every step time is built from the test case's own start time, so the offsets below are
    // exact.
    const QDateTime start = result.record().testCases.back().startTime;
    auto step = [&](const QString &action, int msAfterStart) {
        TestStep s;
        s.action = action;
        s.time = start.addMSecs(msAfterStart);
        // Steps are not appended as they come: the one added last is expected at index 2.
        result.addStep(s);
    };
    step(QStringLiteral("startApplication"), 100);
    step(QStringLiteral("clickButton"), 900);
    step(QStringLiteral("snooze"), 1500);
    // Made by an event handler during the snooze, so it ended first.
    step(QStringLiteral("waitForObject"), 1200);
    // Recorded from 400 ms to 1600 ms after the start, then a second one over everything.
    result.addVideo(QStringLiteral("Video"), QStringLiteral("/r/a.mp4"), LineInfo(), start.addMSecs(1600), 1200);
    result.addVideo(QStringLiteral("Video"), QStringLiteral("/r/b.mp4"), LineInfo(), start.addMSecs(2000), 2000);
    const std::vector<TestStep> &steps = result.record().testCases.back().steps;
    ASSERT_EQ(steps.size(), 4u);
    // offsetMs counts from the test case start.
    EXPECT_EQ(steps[0].offsetMs, 100);
    EXPECT_EQ(steps[1].offsetMs, 900);
    EXPECT_EQ(steps[2].action, QStringLiteral("waitForObject"));
    // snooze at 1500 ms goes after waitForObject at 1200 ms, although it was added earlier.
    EXPECT_EQ(steps[3].action, QStringLiteral("snooze"));
    EXPECT_EQ(steps[0].videoOffsetMs, 100); // only the second video shows the start
    // 900 minus 400, the first video's start. The second video, which also covers this step, does
    // not change the value.
    EXPECT_EQ(steps[1].videoOffsetMs, 500);
    // 1500 minus 400, from the first video.
    EXPECT_EQ(steps[3].videoOffsetMs, 1100);
    // Adding steps and videos does not count as a failure.
    EXPECT_FALSE(result.hasFailure());
}

} // namespace
} // namespace Pravik
