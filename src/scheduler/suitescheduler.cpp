/*
 * Drives a suite run: prepare() fixes the run's order and a scratch directory for the reports,
 * then run() keeps up to jobs TestCaseJob slots busy and waits in one QEventLoop that every
 * attempt's end callback quits. Each ended attempt is collected into an AttemptReport, possibly
 * retried, and its records go to ResultHandOver, which is flushed after every round so results
 * come out in order. Runners for the next test cases are started ahead so their start-up overlaps
 * the running ones. A console exit request and --abortOnFail narrow what still starts through
 * m_stopping and m_abortAt.
 */
#include "scheduler/suitescheduler.h"

#include "scheduler/childarguments.h"
#include "testlib/testresult.h"
#include "testlib/testsuite.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

#include <algorithm>

namespace Pravik {

SuiteRunStatus runSuite(const TestSuite &suite, const SuiteRunSettings &settings, TestResult *result)
{
    // A temporary scheduler, so runSuite returns only when the whole run has ended.
    return SuiteScheduler(suite, settings, result).run();
}

SuiteScheduler::SuiteScheduler(const TestSuite &suite, const SuiteRunSettings &settings, TestResult *result)
    : m_suite(suite), m_settings(settings), m_result(result)
{
}

void SuiteScheduler::progress(const QString &line) const
{
    writeProgress(m_settings, line);
}

bool SuiteScheduler::prepare()
{
    m_result->setSuiteName(m_suite.name());
    const quint32 seed = m_settings.randomSeed;
    if (seed != 0)
        progress(QStringLiteral("Random seed: %1 (--random %1 repeats this order)").arg(seed));
    m_order = m_suite.selectedTestCases(m_settings.testCases, seed);
    // Neither names nor tags can select these (their config.xml cannot be found by name
    // either), so a run of the whole suite names each of them as an error; of a sharded run,
    // the first shard does.
    m_firstUndecodable = m_order.size();
    // Only a run that names no test cases reports the undecodable ones.
    const QStringList undecodable = m_settings.testCases.isEmpty() ? m_suite.undecodableTestCases() : QStringList();
    const bool sharded = m_suite.shardCount() > 1;
    if (!sharded || m_suite.shardIndex() == 1)
        m_order += undecodable;
    if (sharded) {
        // The result gets every shard's test cases, undecodable ones included, so that shards can
        // be merged later; for example, shard 2/3 may run 4 of 12.
        const QStringList all = m_suite.selectedTestCasesOfAllShards(m_settings.testCases, seed) + undecodable;
        m_result->setShard(QStringLiteral("%1/%2").arg(m_suite.shardIndex()).arg(m_suite.shardCount()), all);
        progress(QStringLiteral("Shard %1/%2: %3 of %4 test cases")
                     .arg(m_suite.shardIndex()).arg(m_suite.shardCount()).arg(m_order.size()).arg(all.size()));
    }

    const QDir scratch = m_settings.scratchDirectory.isEmpty() ? QDir::temp() : QDir(m_settings.scratchDirectory);
    // The XXXXXX is replaced by a unique name, and the directory with any reports left in it goes
    // away with m_reports.
    m_reports = std::make_unique<QTemporaryDir>(scratch.filePath(QStringLiteral("pravik-suite-XXXXXX")));
    // Without a report directory nothing runs: the error is recorded and run() returns a status
    // that is not interrupted.
    if (!m_reports->isValid()) {
        m_result->addError(QStringLiteral("Could not create a directory for the test case reports"),
                           m_reports->errorString(), {});
        return false;
    }
    return true;
}

SuiteRunStatus SuiteScheduler::run()
{
    if (!prepare())
        return m_status;
    // A runner that talks to the user on our terminal cannot share it.
    const int jobCount = m_settings.interactive ? 1 : qMax(1, m_settings.jobs);
    for (int slot = 0; slot < jobCount; ++slot)
        m_jobs.push_back(std::make_unique<TestCaseJob>(slot));
    // m_abortAt equal to the test case count means no test case has failed under --abortOnFail
    // yet.
    m_abortAt = m_order.size();
    m_handOver = std::make_unique<ResultHandOver>(m_order, m_suite.directory(), m_result,
                                                  [this](const QString &line) { progress(line); });

    fill();
    // The first fill can finish test cases without a runner, through immediateError, so they are
    // handed over before any waiting.
    m_handOver->flush(m_abortAt, m_stopping);
    while (anyJobBusy()) {
        // An attempt that could not start calls its end callback at once, before the loop runs;
        // m_anyEnded is then already set and waiting would block.
        if (!m_anyEnded)
            waitForAnEnd();
        m_anyEnded = false;
        // Set before collecting so that no retry starts after an exit request.
        m_stopping = m_stopping || m_status.interrupted;
        for (const auto &job : m_jobs) {
            if (!job->isIdle() && job->hasEnded())
                collect(*job);
        }
        // Set again because collecting can meet an interrupted runner, and then fill() must start
        // nothing new.
        m_stopping = m_stopping || m_status.interrupted;
        fill();
        removeReadReports();
        m_handOver->flush(m_abortAt, m_stopping);
    }
    // Runners started ahead that no job took are dropped at the end of the run.
    m_ahead.clear();
    return m_status;
}

void SuiteScheduler::removeReadReports()
{
    for (const QString &path : qAsConst(m_readReports))
        QFile::remove(path);
    m_readReports.clear();
}

bool SuiteScheduler::anyJobBusy() const
{
    return std::any_of(m_jobs.begin(), m_jobs.end(), [](const auto &job) { return !job->isIdle(); });
}

void SuiteScheduler::waitForAnEnd()
{
    // quit() from an end callback makes exec() return 0; any other way out returns the code the
    // loop was exited with, which becomes the interrupt code.
    const int loopCode = m_loop.exec();
    if (!m_anyEnded) {
        // Asked to exit (a console signal): every running test case is stopped, all at once.
        m_stopping = true;
        // Stopping is set before the jobs are stopped so that neither retries nor new test cases
        // start afterwards.
        stopEveryJob(loopCode);
    }
}

void SuiteScheduler::stopEveryJob(int interruptCode)
{
    // Runners started ahead are dropped first; none of them will be taken now.
    m_ahead.clear();
    // Every runner gets TERM before any is waited for, so all stop together rather than one grace
    // period after another.
    for (const auto &job : m_jobs)
        job->terminate();
    for (const auto &job : m_jobs) {
        if (!job->interrupt(interruptCode) && !m_status.interrupted) {
            m_status.interrupted = true;
            m_status.interruptCode = interruptCode;
        }
    }
}

void SuiteScheduler::fill()
{
    const int total = m_order.size();
    for (const auto &job : m_jobs) {
        // A job stays idle when its test case ended at once as an error, so the while loop hands
        // it the next index. With m_abortAt at 3 and m_next at 4, nothing more starts.
        while (job->isIdle() && m_next < total && m_next <= m_abortAt && !m_stopping)
            startTestCase(*job, m_next++);
    }
}

void SuiteScheduler::startTestCase(TestCaseJob &job, int index)
{
    const QString directory = m_suite.directory().filePath(m_order.at(index));
    // Undecodable test cases are recognised by index alone, with no look at the file system.
    if (index >= m_firstUndecodable) {
        immediateError(index,
                       QStringLiteral("Test case directory name is not valid %1")
                           .arg(QString::fromLatin1(QTextCodec::codecForLocale()->name())),
                       QStringLiteral("%1: file names are passed on as text in the encoding of the "
                                      "locale, which cannot carry this one. Rename the directory.")
                           .arg(directory));
    } else if (!QFileInfo(directory).isDir()) {
        immediateError(index, QStringLiteral("Test case directory does not exist"), directory);
    } else {
        // The job must hold its index before startAttempt, which reads it back through
        // job.testCase().
        job.assign(index);
        startAttempt(job, 0);
    }
}

ChildProcess::Launch SuiteScheduler::launchFor(int slot, int index, int attemptNumber, Attempt *attempt) const
{
    const QString &testCase = m_order.at(index);
    QStringList environment = m_settings.environmentEntries;
    QStringList childEnvironment;
    if (!m_settings.jobDisplays.isEmpty()) {
        // Jobs take the displays in turn by slot: with 4 jobs and 2 displays, slots 0 and 2 get
        // the first and slots 1 and 3 the second.
        childEnvironment << QStringLiteral("DISPLAY=") + m_settings.jobDisplays.at(slot % m_settings.jobDisplays.size());
        // DISPLAY goes both into the runner's environment and, through the --envvar entries, to
        // its AUTs.
        environment << childEnvironment;
    }
    attempt->testCase = testCase;
    attempt->directory = m_suite.directory().filePath(testCase);
    // One report per attempt, named index-attempt: the second attempt of the fourth test case
    // writes 3-1.json, so a retry never overwrites an earlier report.
    attempt->reportPath = m_reports->filePath(QStringLiteral("%1-%2.json").arg(index).arg(attemptNumber));
    attempt->number = attemptNumber;

    ChildProcess::Launch launch;
    launch.program = runnerProgram(m_settings);
    launch.arguments = testCaseRunnerArguments(m_suite, m_settings, testCase, environment);
    launch.arguments << QStringLiteral("--reportgen") << QStringLiteral("json,") + attempt->reportPath
                     << m_settings.forwardedArguments;
    // Only a second or later attempt carries --retry with its number.
    if (attemptNumber > 0)
        launch.arguments << QStringLiteral("--retry") << QString::number(attemptNumber);
    launch.arguments << m_settings.trailingArguments;
    launch.workingDirectory = m_suite.directory().path();
    // The report comes straight back to us: the runner need not wait until it is on the disk.
    launch.environment = childEnvironment
                         << QStringLiteral("PRAVIK_HANDOVER_REPORT_DIR=") + m_reports->path();
    launch.timeoutSeconds = m_settings.timeoutSeconds;
    launch.killGracePeriodMs = m_settings.killGracePeriodMs;
    launch.forwardInput = m_settings.interactive;
    launch.worker = fitsWorker(index, attemptNumber);
    return launch;
}

void SuiteScheduler::startAttempt(TestCaseJob &job, int attemptNumber)
{
    const int index = job.testCase();
    Attempt attempt;
    ChildProcess::Launch launch = launchFor(job.slot(), index, attemptNumber, &attempt);
    // The start time is taken before the runner starts and gives the seconds in the progress line.
    attempt.start = QDateTime::currentDateTimeUtc();
    std::unique_ptr<ChildProcess> ahead;
    const auto found = m_ahead.find(index);
    // Only a first attempt can use a runner started ahead, since those were launched as attempt 0
    // and a retry's command line adds --retry.
    if (attemptNumber == 0 && found != m_ahead.end()) {
        ahead = std::move(found->second);
        m_ahead.erase(found);
    }
    job.startAttempt(
        attempt, std::move(launch),
        [this] {
            m_anyEnded = true;
            m_loop.quit();
        },
        std::move(ahead));
    // m_next has moved on, so the window of test cases to start ahead moves with it.
    startNextAhead();
}

bool SuiteScheduler::fitsWorker(int index, int attemptNumber) const
{
    // Retries, interactive runs and runs with a display per job always get a fresh process.
    if (attemptNumber > 0 || m_settings.interactive || !m_settings.jobDisplays.isEmpty())
        return false;
    const QDir directory(m_suite.directory().filePath(m_order.at(index)));
    // A test case fits only with a test.js and no test.py beside it.
    return QFileInfo(directory.filePath(QStringLiteral("test.js"))).isFile()
           && !QFileInfo::exists(directory.filePath(QStringLiteral("test.py")));
}

void SuiteScheduler::startNextAhead()
{
    // The window is the next test case and one more per job beyond it, capped at the end: with
    // m_next 5, 3 jobs and 20 test cases it is 5 to 7.
    const int last = std::min(m_next + int(m_jobs.size()), int(m_order.size())) - 1;
    // Those for test cases that started without them or that the run no longer reaches go.
    for (auto it = m_ahead.begin(); it != m_ahead.end();) {
        if (it->first < m_next || it->first > last || it->first > m_abortAt || m_stopping)
            it = m_ahead.erase(it);
        else
            ++it;
    }
    // Its input is the user's in an interactive run; with a display per job its command
    // line depends on the job that takes it.
    if (m_settings.interactive || !m_settings.jobDisplays.isEmpty() || m_stopping)
        return;
    // The jobs' workers take as many of the next test cases that fit them; the first ones
    // go to jobs without one, and need a runner started ahead.
    const auto workers =
        std::count_if(m_jobs.begin(), m_jobs.end(), [](const auto &job) { return job->hasWorkerToGo(); });
    // The number of jobs whose runner cannot take a further test case.
    int withoutWorker = int(m_jobs.size()) - int(workers);
    for (int index = m_next; index <= last; ++index) {
        // Test cases that startTestCase would record as errors need no runner.
        if (index >= m_firstUndecodable || index > m_abortAt
            || !QFileInfo(m_suite.directory().filePath(m_order.at(index))).isDir())
            continue;
        if (fitsWorker(index, 0)) {
            // Fitting test cases get a runner ahead only while some job has no worker to take
            // them: with 3 jobs of which 2 have workers, only the first fitting test case in the
            // window gets one.
            if (withoutWorker <= 0)
                continue;
            --withoutWorker;
        }
        // A test case already started ahead is not started again.
        if (m_ahead.count(index))
            continue;
        Attempt attempt;
        auto ahead = std::make_unique<ChildProcess>();
        // Slot 0 serves for every job, since without per-job displays the launch does not depend
        // on the slot.
        ahead->setLaunch(launchFor(0, index, 0, &attempt));
        // Once a start ahead fails, no later test case in the window is started ahead this time;
        // those test cases start a fresh runner when their turn comes.
        if (!ahead->startAhead())
            return;
        m_ahead.emplace(index, std::move(ahead));
    }
}

void SuiteScheduler::collect(TestCaseJob &job)
{
    const ChildProcess::Outcome outcome = job.collect();
    const Attempt &attempt = job.attempt();
    const int index = job.testCase();
    // A cancelled attempt is neither handed over nor finished; the hand-over records what lies
    // after m_abortAt as skipped.
    if (outcome.end == ChildProcess::End::Cancelled) {
        // Behind a failure of --abortOnFail: a run of one at a time would not have run it.
        QFile::remove(attempt.reportPath);
        job.release();
        return;
    }
    if (outcome.end == ChildProcess::End::Interrupted) {
        m_status.interrupted = true;
        m_status.interruptCode = outcome.interruptCode;
    }
    // An interrupted attempt is still turned into a report, so what it did before it stopped is
    // kept.
    AttemptReport report = attemptReport(attempt, outcome, runnerProgram(m_settings), m_settings.timeoutSeconds);
    m_readReports << attempt.reportPath;
    // onFirstError runs at most once per run, on the first attempt whose status is ERROR.
    if (report.status == QLatin1String("ERROR") && !m_firstErrorSeen) {
        m_firstErrorSeen = true;
        if (m_settings.onFirstError)
            m_settings.onFirstError();
    }
    const bool failed = anyFailure(report.records);
    // Wall time since the attempt started: 1250 ms gives 1.25 s.
    const double seconds = double(attempt.start.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
    QString line = m_handOver->progressLine(index, report.status, seconds);
    const unsigned retry = m_settings.retry;
    // With retry 2, a failing attempt 0 or 1 runs again and a failing attempt 2 is final; the
    // first retry's line ends "retry 1 of 2 follows".
    const bool again = failed && unsigned(attempt.number) < retry && !m_stopping;
    if (again)
        line += QStringLiteral(", retry %1 of %2 follows").arg(attempt.number + 1).arg(retry);
    m_handOver->addAttempt(index, std::move(report.records), line);
    if (again) {
        // The job keeps its test case for the retry and is not released.
        startAttempt(job, attempt.number + 1);
        return;
    }
    job.release();
    // The job is released before finishing, so a cancel by finishTestCase never reaches it.
    finishTestCase(index, failed);
}

void SuiteScheduler::finishTestCase(int index, bool failed)
{
    m_handOver->finish(index);
    // Only a failure earlier than any before it moves m_abortAt: if index 5 fails and then index
    // 3, m_abortAt becomes 3 and the jobs on 4 and later are cancelled.
    if (failed && m_settings.abortOnFail && index < m_abortAt) {
        m_abortAt = index;
        for (const auto &job : m_jobs) {
            // Idle jobs hold -1 and are never cancelled.
            if (job->testCase() > m_abortAt)
                job->cancel();
        }
    }
}

void SuiteScheduler::immediateError(int index, const QString &message, const QString &detail)
{
    const QString &testCase = m_order.at(index);
    // A record built without any runner, holding only the error.
    TestCaseRecord record = emptyRecord(testCase, m_suite.directory().filePath(testCase), QDateTime::currentDateTimeUtc());
    appendEntry(&record, ResultType::Error, message, detail);
    std::vector<TestCaseRecord> records;
    records.push_back(std::move(record));
    m_handOver->addAttempt(index, std::move(records), m_handOver->progressLine(index, QStringLiteral("ERROR"), 0.0));
    // The error counts as a failure, so --abortOnFail applies to it as well.
    finishTestCase(index, true);
}

} // namespace Pravik
