// Test cases in JavaScript run in workers: a runner that takes one test case after another
// (fakerunner plays one as pravikrunner does). What each test case gets stays its own, and a
// runner that crashes or hangs takes only its own test case with it.

#include "suiterunfixture.h"

#include "scheduler/workerchannel.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

class WorkerRun : public SuiteRun
{
protected:
    void jsTestCase(const QString &name, const QByteArray &actions) const
    {
        testCase(name, actions);
        write(name + QStringLiteral("/test.js"), "function main() {}\n");
    }
    // "<pid> worker" or "<pid> single" for each run, in the order they ran.
    QStringList processes() const
    {
        QFile file(m_dir.filePath(QStringLiteral("pids.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    static QStringList distinct(const QStringList &list)
    {
        QStringList unique = list;
        unique.removeDuplicates();
        return unique;
    }
};

class WorkerRunJobs : public WorkerRun, public ::testing::WithParamInterface<int>
{
};

// Each job keeps one worker; each test case still runs with its own command line and report.
TEST_P(WorkerRunJobs, EachJobKeepsOneWorkerForItsTestCases)
{
    const QStringList cases{"tst_1", "tst_2", "tst_3", "tst_4", "tst_5", "tst_6"};
    for (const QString &name : cases)
        jsTestCase(name, name == QLatin1String("tst_4") ? "fail" : "pass");
    m_settings.jobs = GetParam();
    auto s = suite();
    TestResult result;
    run(*s, &result);

    EXPECT_EQ(names(result), cases);
    EXPECT_EQ(progressStatuses(),
              (QStringList{"tst_1 PASS", "tst_2 PASS", "tst_3 PASS", "tst_4 FAIL", "tst_5 PASS", "tst_6 PASS"}));
    const QStringList processes = this->processes();
    ASSERT_EQ(processes.size(), cases.size());
    EXPECT_EQ(distinct(processes).size(), GetParam()) << processes.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(processes.filter(QStringLiteral(" single")).isEmpty());
    for (const QString &name : cases) {
        const QList<QStringList> runs = this->runs(name);
        ASSERT_EQ(runs.size(), 1) << name.toStdString();
        EXPECT_EQ(runs.first().value(runs.first().indexOf(QStringLiteral("--testcase")) + 1), m_dir.filePath(name));
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, WorkerRunJobs, ::testing::Values(1, 2));

struct ContainmentCase
{
    const char *name;
    QByteArray action;
    unsigned timeout;
    const char *progressStatus;
    bool workerGoesOn; // the next test case runs in the same process
};

class WorkerRunContainment : public WorkerRun, public ::testing::WithParamInterface<ContainmentCase>
{
};

// However a test case in a worker ends, the next one runs: in the same worker when it ended
// as a test case ends, in a fresh one after a crash or a hang.
TEST_P(WorkerRunContainment, TheNextTestCaseRunsInASoundProcess)
{
    const ContainmentCase &c = GetParam();
    jsTestCase(QStringLiteral("tst_1"), "pass");
    jsTestCase(QStringLiteral("tst_2"), c.action);
    jsTestCase(QStringLiteral("tst_3"), "pass");
    auto s = suite();
    TestResult result;
    run(*s, &result, c.timeout);

    EXPECT_EQ(progressStatuses(), (QStringList{"tst_1 PASS", QStringLiteral("tst_2 ") + c.progressStatus, "tst_3 PASS"}));
    const QStringList processes = this->processes();
    ASSERT_EQ(processes.size(), 3);
    EXPECT_EQ(processes.at(0), processes.at(1)) << "the second test case ran in the first one's worker";
    EXPECT_EQ(processes.at(2) == processes.at(1), c.workerGoesOn) << processes.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(processes.filter(QStringLiteral(" single")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WorkerRunContainment,
    ::testing::Values(ContainmentCase{"Fail", "fail", 0, "FAIL", true},
                      ContainmentCase{"NoReport", "noreport", 0, "ERROR", true},
                      ContainmentCase{"FailingExitCode", "exit3", 0, "ERROR", true},
                      ContainmentCase{"Crash", "crash", 0, "CRASH", false},
                      ContainmentCase{"CrashAfterReport", "passcrash", 0, "CRASH", false},
                      // The limit applies to the passing ones too: ample for a slow machine.
                      ContainmentCase{"Hang", "hang", 5, "TIMEOUT", false},
                      ContainmentCase{"HangIgnoringTerm", "hangstubborn", 5, "TIMEOUT", false},
                      // Told to stop, it ends its test case and says so: still a time-out.
                      ContainmentCase{"HangThatEndsWhenTold", "hangtellend", 5, "TIMEOUT", false}),
    [](const ::testing::TestParamInfo<ContainmentCase> &row) { return std::string(row.param.name); });

// A worker that breaks the exchange never holds the run up: one that says something out of
// turn is stopped and its test case ends as a crash; one that dies when handed a test case
// ends that one without a report. The next test case runs in a fresh worker either way.
TEST_F(WorkerRun, AWorkerThatBreaksTheExchangeIsReplaced)
{
    jsTestCase(QStringLiteral("tst_1"), "garble");
    jsTestCase(QStringLiteral("tst_2"), "quitidle");
    jsTestCase(QStringLiteral("tst_3"), "pass");
    jsTestCase(QStringLiteral("tst_4"), "pass");
    auto s = suite();
    TestResult result;
    run(*s, &result);

    EXPECT_EQ(progressStatuses(), (QStringList{"tst_1 CRASH", "tst_2 PASS", "tst_3 ERROR", "tst_4 PASS"}));
    const QStringList processes = this->processes();
    ASSERT_EQ(processes.size(), 3) << "tst_3 reached a worker that ended instead";
    EXPECT_NE(processes.at(1), processes.at(0));
    EXPECT_NE(processes.at(2), processes.at(1));
    EXPECT_TRUE(runs(QStringLiteral("tst_3")).isEmpty());
}

// A test case in Python and a retry run in a process of their own; the worker waits aside
// and takes the next JavaScript test case.
TEST_F(WorkerRun, PythonAndRetriesRunInAFreshProcessBesideTheWorker)
{
    jsTestCase(QStringLiteral("tst_1"), "pass");
    testCase(QStringLiteral("tst_2"), "pass");
    write(QStringLiteral("tst_2/test.py"), "def main():\n    pass\n");
    jsTestCase(QStringLiteral("tst_3"), "fail pass");
    jsTestCase(QStringLiteral("tst_4"), "pass");
    auto s = suite();
    TestResult result;
    run(*s, &result, 0, false, 1);

    EXPECT_EQ(progressStatuses(), (QStringList{"tst_1 PASS", "tst_2 PASS", "tst_3 FAIL", "tst_3 FLAKY", "tst_4 PASS"}));
    const QStringList processes = this->processes();
    ASSERT_EQ(processes.size(), 5);
    const QString worker = processes.at(0);
    EXPECT_TRUE(worker.endsWith(QLatin1String(" worker")));
    EXPECT_TRUE(processes.at(1).endsWith(QLatin1String(" single")));
    EXPECT_EQ(processes.at(2), worker);
    EXPECT_TRUE(processes.at(3).endsWith(QLatin1String(" single")));
    EXPECT_NE(processes.at(3), processes.at(1));
    EXPECT_EQ(processes.at(4), worker);
}

// A worker takes a bounded number of test cases; a fresh worker, started ahead, takes over.
TEST_F(WorkerRun, AWorkerIsReplacedAfterItsLimit)
{
    const int count = WorkerTestCaseLimit + 2;
    for (int i = 0; i < count; ++i)
        jsTestCase(QStringLiteral("tst_%1").arg(i, 3, 10, QLatin1Char('0')), "pass");
    auto s = suite();
    TestResult result;
    run(*s, &result);

    EXPECT_EQ(progressStatuses().filter(QStringLiteral(" PASS")).size(), count);
    const QStringList processes = this->processes();
    ASSERT_EQ(processes.size(), count);
    EXPECT_EQ(processes.count(processes.first()), WorkerTestCaseLimit);
    EXPECT_EQ(distinct(processes).size(), 2);
}

TEST(WorkerFrames, ArriveWholeFromPiecesOfAnySize)
{
    const QStringList arguments{"--testcase", "/tmp/tst_ä b", "", "--retry", "1"};
    const QByteArray bytes = workerFrame(encodeWorkerRequest(arguments)) + workerFrame(encodeWorkerEnd(-3));
    for (int piece : {1, 3, 4, 7, int(bytes.size())}) {
        WorkerFrameReader reader;
        QList<QByteArray> frames;
        QByteArray payload;
        for (int at = 0; at < bytes.size(); at += piece) {
            reader.append(bytes.mid(at, piece));
            while (reader.next(&payload))
                frames << payload;
        }
        ASSERT_EQ(frames.size(), 2) << piece;
        EXPECT_EQ(decodeWorkerRequest(frames.at(0)), arguments);
        int code = 0;
        EXPECT_TRUE(decodeWorkerEnd(frames.at(1), &code));
        EXPECT_EQ(code, -3);
        EXPECT_FALSE(reader.isBroken());
    }
}

TEST(WorkerFrames, AnOversizedLengthBreaksTheReader)
{
    WorkerFrameReader reader;
    QByteArray payload;
    reader.append(QByteArray::fromHex("7fffffff") + "x");
    EXPECT_FALSE(reader.next(&payload));
    EXPECT_TRUE(reader.isBroken());
    reader.append(workerFrame("ok"));
    EXPECT_FALSE(reader.next(&payload));
    int code = 0;
    EXPECT_FALSE(decodeWorkerEnd("abc", &code));
}

} // namespace
} // namespace Pravik
