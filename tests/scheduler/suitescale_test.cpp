// Suites at scale against fakerunner: several test cases at once, shards and their merged
// reports, and what a long run leaves behind. Concurrency is shown by test cases that wait
// for each other (meet<N>, after<N> in fakerunner), never by timing.

#include "suiterunfixture.h"

#include "platform/consolesignalhandler.h"
#include "testlib/jsonreportgenerator.h"
#include "testlib/reportmerge.h"
#include "testlib/testcaseshards.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

namespace Pravik {
namespace {

class SuiteScale : public SuiteRun
{
protected:
    // A suite with every kind of outcome; tst_flaky passes on its retry.
    void mixedSuite()
    {
        testCase(QStringLiteral("tst_a_pass"), "pass");
        testCase(QStringLiteral("tst_b_fail"), "fail");
        testCase(QStringLiteral("tst_c_error"), "error");
        testCase(QStringLiteral("tst_d_crash"), "crash");
        testCase(QStringLiteral("tst_e_flaky"), "fail pass");
        testCase(QStringLiteral("tst_f_noreport"), "noreport");
        testCase(QStringLiteral("tst_g_exit3"), "exit3");
        testCase(QStringLiteral("tst_h_pass"), "pass");
        testCase(QStringLiteral("tst_i_pass"), "pass");
        // Reset between runs: fakerunner counts its runs per test case in runs.log.
    }
    void forgetRuns() const
    {
        for (const QString &name : QDir(m_dir.path()).entryList({QStringLiteral("tst_*")}, QDir::Dirs))
            QFile::remove(m_dir.filePath(name + QStringLiteral("/runs.log")));
        QFile::remove(m_dir.filePath(QStringLiteral("ended.log")));
    }

    // Runs the suite with `jobs` jobs (and a shard when count > 0); its record and progress lines.
    TestRunRecord runWith(int jobs, unsigned retry = 0, int shardIndex = 0, int shardCount = 0,
                          const QHash<QString, double> &durations = {}, QStringList *progress = nullptr)
    {
        forgetRuns();
        m_progress.clear();
        auto s = suite();
        m_settings.jobs = jobs;
        s->setShard(shardIndex, shardCount, durations);
        TestResult result;
        run(*s, &result, 0, false, retry);
        if (progress)
            *progress = m_progress;
        return result.record();
    }

    static QStringList withoutTimes(const QStringList &progress)
    {
        static const QRegularExpression times(QStringLiteral(" \\d+\\.\\d\\d s(, .* left)?"));
        QStringList lines;
        for (QString line : progress)
            lines << line.remove(times);
        return lines;
    }
};

TEST_F(SuiteScale, ThreeJobsGiveTheReportAndProgressOfASerialRun)
{
    mixedSuite();
    QStringList serialProgress, parallelProgress;
    const TestRunRecord serial = runWith(1, 1, 0, 0, {}, &serialProgress);
    const TestRunRecord parallel = runWith(3, 1, 0, 0, {}, &parallelProgress);
    ASSERT_EQ(serial.testCases.size(), 15u); // nine, and a retry of each of the six that failed
    EXPECT_EQ(timeless(parallel), timeless(serial));
    EXPECT_EQ(withoutTimes(parallelProgress), withoutTimes(serialProgress));
}

TEST_F(SuiteScale, JobsRunAtOnceAndALaterTestCaseEndingFirstWaitsForItsTurn)
{
    // tst_a ends only after the two behind it have ended; all three meet first.
    testCase(QStringLiteral("tst_a"), "after2");
    testCase(QStringLiteral("tst_b"), "meet2");
    testCase(QStringLiteral("tst_c"), "meet2");
    auto s = suite();
    m_settings.jobs = 3;
    TestResult result;
    run(*s, &result);
    EXPECT_EQ(names(result), (QStringList{"tst_a", "tst_b", "tst_c"}));
    EXPECT_FALSE(result.hasFailure()) << timeless(result.record()).constData();
    EXPECT_EQ(progressStatuses(), (QStringList{"tst_a PASS", "tst_b PASS", "tst_c PASS"}));
}

TEST_F(SuiteScale, ProgressLinesEstimateTheTimeLeft)
{
    testCase(QStringLiteral("tst_a"), "pass");
    testCase(QStringLiteral("tst_b"), "pass");
    testCase(QStringLiteral("tst_c"), "pass");
    auto s = suite();
    TestResult result;
    run(*s, &result);
    ASSERT_EQ(m_progress.size(), 3);
    static const QRegularExpression estimate(QStringLiteral(" s, (less than 1 s|about (\\d+ s|\\d+ min \\d+ s|\\d+ h \\d+ min)) left$"));
    EXPECT_TRUE(estimate.match(m_progress.at(0)).hasMatch()) << m_progress.at(0).toStdString();
    EXPECT_TRUE(estimate.match(m_progress.at(1)).hasMatch()) << m_progress.at(1).toStdString();
    // Nothing is left after the last one.
    EXPECT_TRUE(m_progress.at(2).endsWith(QLatin1String(" s"))) << m_progress.at(2).toStdString();
}

TEST_F(SuiteScale, AbortOnFailStopsTheTestCasesRunningBehindTheFailure)
{
    testCase(QStringLiteral("tst_a"), "after1"); // fails late, after tst_b has failed
    testCase(QStringLiteral("tst_b"), "fail");
    testCase(QStringLiteral("tst_c"), "hang");
    testCase(QStringLiteral("tst_d"), "pass");
    // tst_a passes (after1 is met by tst_b), so the first failure is tst_b; tst_c hangs until
    // it is stopped (the run would not end otherwise). tst_d may start when tst_a ends before
    // tst_b does, and is stopped then as well: either way it is recorded as not run.
    auto s = suite();
    m_settings.jobs = 3;
    TestResult result;
    run(*s, &result, 0, true);
    ASSERT_EQ(names(result), (QStringList{"tst_a", "tst_b", "tst_c", "tst_d"}));
    EXPECT_EQ(progressStatuses(), (QStringList{"tst_a PASS", "tst_b FAIL", "tst_c SKIPPED", "tst_d SKIPPED"}));
    EXPECT_EQ(result.record().testCases.at(2).entries.back().detail,
              QStringLiteral("The run stopped after tst_b failed (--abortOnFail)."));
}

// The time limit holds for each test case alone; the others go on beside the one that hangs.
TEST_F(SuiteScale, TimeoutStopsTheHangingTestCaseOfItsJob)
{
    testCase(QStringLiteral("tst_a"), "hang");
    testCase(QStringLiteral("tst_b"), "pass");
    testCase(QStringLiteral("tst_c"), "pass");
    auto s = suite();
    m_settings.jobs = 2;
    TestResult result;
    run(*s, &result, 5);
    EXPECT_EQ(progressStatuses(), (QStringList{"tst_a TIMEOUT", "tst_b PASS", "tst_c PASS"}));
    EXPECT_EQ(result.record().testCases.front().entries.back().message, QStringLiteral("Test case timed out after 5 s"));
}

TEST_F(SuiteScale, ConsoleSignalStopsEveryRunningJob)
{
    testCase(QStringLiteral("tst_a"), "hang");
    testCase(QStringLiteral("tst_b"), "interrupt");
    testCase(QStringLiteral("tst_c"), "pass");
    auto s = suite();
    m_settings.jobs = 2;
    TestResult result;
    SuiteRunStatus status;
    {
        Platform::ConsoleSignalHandler handler;
        status = run(*s, &result);
    }
    EXPECT_TRUE(status.interrupted);
    ASSERT_EQ(names(result), (QStringList{"tst_a", "tst_b"}));
    for (const TestCaseRecord &record : result.record().testCases)
        EXPECT_EQ(record.entries.back().message, QStringLiteral("Test run interrupted"));
    EXPECT_TRUE(runs(QStringLiteral("tst_c")).isEmpty());

    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

TEST_F(SuiteScale, EachJobGivesItsTestCasesItsOwnDisplay)
{
    testCase(QStringLiteral("tst_a"), "meet2");
    testCase(QStringLiteral("tst_b"), "meet2");
    testCase(QStringLiteral("tst_c"), "pass");
    auto s = suite();
    m_settings.jobs = 2;
    m_settings.jobDisplays = QStringList{QStringLiteral(":7"), QStringLiteral(":8")};
    TestResult result;
    run(*s, &result);
    EXPECT_FALSE(result.hasFailure());
    QStringList displays;
    for (const QString &name : {QStringLiteral("tst_a"), QStringLiteral("tst_b"), QStringLiteral("tst_c")}) {
        const QStringList arguments = runs(name).value(0);
        const int at = arguments.lastIndexOf(QStringLiteral("--envvar"));
        ASSERT_GE(at, 0) << name.toStdString();
        displays << arguments.value(at + 1);
    }
    // tst_a and tst_b ran at once, so on both displays.
    EXPECT_NE(displays.at(0), displays.at(1));
    for (const QString &display : displays)
        EXPECT_TRUE(display == QLatin1String("DISPLAY=:7") || display == QLatin1String("DISPLAY=:8"))
            << display.toStdString();
}

TEST_F(SuiteScale, ThreeShardsMergedAreTheRunWithoutShards)
{
    mixedSuite();
    const TestRunRecord whole = runWith(1, 1);
    std::vector<ReportMerge::Report> reports;
    QStringList together;
    // Given in an order other than the shards' own: the merge orders them.
    for (int shard : {2, 3, 1}) {
        const TestRunRecord part = runWith(2, 1, shard, 3);
        EXPECT_EQ(part.shard, QStringLiteral("%1/3").arg(shard));
        for (const TestCaseRecord &testCase : part.testCases)
            together << testCase.name;
        reports.push_back({QStringLiteral("shard%1.json").arg(shard), JsonReportGenerator::toJson(part, TestType::TestSuite)});
    }
    // Disjoint, and all of them.
    together.removeDuplicates();
    EXPECT_EQ(together.size(), 9);
    const FunctionCallResult<TestRunRecord> merged = ReportMerge::merge(reports);
    ASSERT_FALSE(merged.failed()) << merged.errorText().toStdString();
    EXPECT_EQ(timeless(merged.value()), timeless(whole));
}

TEST_F(SuiteScale, ShardWithoutTestCasesIsACleanEmptyRun)
{
    testCase(QStringLiteral("tst_a"), "pass");
    testCase(QStringLiteral("tst_b"), "pass");
    QStringList progress;
    const TestRunRecord empty = runWith(2, 0, 3, 3, {}, &progress);
    EXPECT_TRUE(empty.testCases.empty());
    EXPECT_EQ(progress, QStringList{"Shard 3/3: 0 of 2 test cases"});
    EXPECT_TRUE(runs(QStringLiteral("tst_a")).isEmpty());
    EXPECT_TRUE(runs(QStringLiteral("tst_b")).isEmpty());
    EXPECT_EQ(empty.shardedSelection, (QStringList{"tst_a", "tst_b"}));
}

TEST_F(SuiteScale, ShardsFollowTheSelectionByTagsAndTestCase)
{
    testCase(QStringLiteral("tst_a"), "pass", "smoke");
    testCase(QStringLiteral("tst_b"), "pass", "slow");
    testCase(QStringLiteral("tst_c"), "pass", "smoke");
    testCase(QStringLiteral("tst_d"), "pass", "smoke");
    auto s = suite();
    s->setTags({QStringLiteral("smoke")});
    s->setShard(2, 2);
    EXPECT_EQ(s->selectedTestCases({}, 0), QStringList{"tst_c"});
    EXPECT_EQ(s->selectedTestCasesOfAllShards({}, 0), (QStringList{"tst_a", "tst_c", "tst_d"}));
    // The same split whatever the seed: each machine may shuffle its own shard.
    s->setShard(1, 2);
    QStringList first = s->selectedTestCases({}, 99);
    first.sort();
    EXPECT_EQ(first, (QStringList{"tst_a", "tst_d"}));
}

// What a run of many test cases leaves behind: nothing. The figures of the suite runner's own
// process are taken before and after; its children and the report folder must be gone.
TEST_F(SuiteScale, LongRunLeavesNoProcessFileDescriptorOrTemporaryFile)
{
    const auto openDescriptors = [] {
        int count = 0;
        if (DIR *fds = opendir("/proc/self/fd")) {
            while (readdir(fds))
                ++count;
            closedir(fds);
        }
        return count;
    };
    const auto children = [] {
        int count = 0;
        const QString self = QString::number(getpid());
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // pid (name) state ppid ...: the name may hold blanks, so count from its end.
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.value(1) == self.toLatin1())
                ++count;
        }
        return count;
    };
    constexpr int TestCases = 40;
    for (int i = 0; i < TestCases; ++i)
        testCase(QStringLiteral("tst_%1").arg(i, 2, 10, QLatin1Char('0')), i % 7 == 3 ? "crash" : i % 5 == 1 ? "fail" : "pass");
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());

    // One run first, so that what Qt sets up once (its process manager, for one) is there before counting.
    {
        auto warmUp = suite();
        m_settings.scratchDirectory = scratch.path();
        TestResult ignored;
        run(*warmUp, &ignored, 0, false, 0, 0, {QStringLiteral("tst_00")});
    }
    const int descriptorsBefore = openDescriptors();
    const int childrenBefore = children();
    auto s = suite();
    m_settings.jobs = 3;
    m_settings.scratchDirectory = scratch.path();
    TestResult result;
    run(*s, &result);
    ASSERT_EQ(result.record().testCases.size(), size_t(TestCases));
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
    EXPECT_EQ(children(), childrenBefore);
    EXPECT_TRUE(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

} // namespace
} // namespace Pravik
