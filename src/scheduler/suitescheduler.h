#pragma once

#include "scheduler/resulthandover.h"
#include "scheduler/schedulerexport.h"
#include "scheduler/suiterunsettings.h"
#include "scheduler/testcasejob.h"

#include <QEventLoop>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <vector>

namespace Pravik {

class TestResult;
class TestSuite;

// Runs the selected test cases of a suite, one pravikrunner process each, and merges every
// process's report into result. The suite's skips, tags and shard select the test cases
// (settings.testCases empty: all), a non-zero seed shuffles them. One progress line per test
// case run, with an estimate of the time left. When all run, each undecodable test case
// follows as an error, whatever the filters: it cannot run, and must not vanish. Up to
// settings.jobs run at once, and everything still comes in this order; a sharded suite runs
// only its shard's test cases, and the result names the shard for a later merge.
PRAVIK_SCHEDULER_EXPORT SuiteRunStatus runSuite(const TestSuite &suite, const SuiteRunSettings &settings,
                                                TestResult *result);

// The run behind runSuite: test cases go to jobs as jobs fall idle, each attempt's runner is
// waited for in one event loop, and what ends is handed over in the run's order.
class SuiteScheduler
{
public:
    SuiteScheduler(const TestSuite &suite, const SuiteRunSettings &settings, TestResult *result);
    SuiteRunStatus run();

private:
    // The run's order, with the undecodable test cases where they belong; false when there
    // is no room for the reports.
    bool prepare();
    void fill();
    // Starts test case index in job, or records at once why it cannot run.
    void startTestCase(TestCaseJob &job, int index);
    void startAttempt(TestCaseJob &job, int attemptNumber);
    // What runs attempt attemptNumber of test case index in job's slot, and its attempt.
    ChildProcess::Launch launchFor(int slot, int index, int attemptNumber, Attempt *attempt) const;
    // Starts the runners of the next test cases ahead, one for each job, so that their
    // start-up overlaps the test cases that run now; each is let go when its test case's turn
    // comes. With one ahead for several jobs, jobs that end close together would find it
    // still loading, or taken.
    void startNextAhead();
    // Whether the test case may run in a worker that runs others before and after it: its
    // first attempt, in a run whose runners share one command line up to the test case, of
    // a test case in JavaScript (CPython cannot be reset).
    bool fitsWorker(int index, int attemptNumber) const;
    void collect(TestCaseJob &job);
    void removeReadReports();
    void finishTestCase(int index, bool failed);
    void immediateError(int index, const QString &message, const QString &detail);
    // Waits until a runner ends, or the application is asked to exit.
    void waitForAnEnd();
    void stopEveryJob(int interruptCode);
    bool anyJobBusy() const;
    void progress(const QString &line) const;

    const TestSuite &m_suite;
    const SuiteRunSettings &m_settings;
    TestResult *m_result;
    SuiteRunStatus m_status;
    QStringList m_order;
    int m_firstUndecodable = 0;
    std::unique_ptr<QTemporaryDir> m_reports;
    // Reports read since the last fill(): removed once the next runners are on their way,
    // since a removal can wait for the disk.
    QStringList m_readReports;
    std::unique_ptr<ResultHandOver> m_handOver;
    std::vector<std::unique_ptr<TestCaseJob>> m_jobs;
    int m_next = 0;    // the next test case to start
    int m_abortAt = 0; // with --abortOnFail, the first test case that failed: none after it run
    // The runners started ahead, by the index of the test case each is for.
    std::map<int, std::unique_ptr<ChildProcess>> m_ahead;
    bool m_anyEnded = false;
    bool m_stopping = false;
    bool m_firstErrorSeen = false;
    QEventLoop m_loop;
};

} // namespace Pravik
