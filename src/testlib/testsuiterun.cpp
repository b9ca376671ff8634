// Running and recording a suite: one pravikrunner process per test case.

#include "testlib/testsuite.h"

#include "shared/installationprefix.h"
#include "testlib/childprocess.h"
#include "testlib/jsonreportreader.h"
#include "testlib/testcaseselection.h"
#include "testlib/testcaseshards.h"
#include "testlib/testconfig.h"
#include "testlib/testrecord.h"
#include "testlib/testresult.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCodec>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace Pravik {

namespace {

// Every time stamped in this file is UTC.
QDateTime now()
{
    return QDateTime::currentDateTimeUtc();
}

// A test case's config.xml sits directly in its directory.
QString configPath(const QString &testCaseDirectory)
{
    return QDir(testCaseDirectory).filePath(QStringLiteral("config.xml"));
}

// The launcher arguments as one --launcherargs text that splits back into the same words.
QString joinWords(const QStringList &words)
{
    QStringList quoted;
    // A word with a space or tab is wrapped in double quotes, and quotes inside a word are left as
    // they are: {"-x", "a b"} becomes -x "a b".
    for (const QString &word : words)
        quoted << (word.contains(QLatin1Char(' ')) || word.contains(QLatin1Char('\t'))
                       ? QLatin1Char('"') + word + QLatin1Char('"')
                       : word);
    return quoted.join(QLatin1Char(' '));
}

QString signalName(int signalNumber)
{
    // strsignal may give null for an unknown number; the text then carries only the number.
    const char *description = strsignal(signalNumber);
    return description ? QStringLiteral("signal %1, %2").arg(signalNumber).arg(QString::fromLocal8Bit(description))
                       : QStringLiteral("signal %1").arg(signalNumber);
}

// Builds the record for a test case the child did not report. Summary and description come from
// config.xml when it can be read. Start and end are the same time, so the duration is zero until
// append extends it.
TestCaseRecord emptyRecord(const QString &name, const QString &directory, const QDateTime &start)
{
    TestCaseRecord record;
    record.name = name;
    record.directory = directory;
    QString summary, description, ignored;
    if (tryReadTestConfig(configPath(directory), &ignored, &summary, &description)) {
        record.summary = summary;
        record.description = description;
    }
    record.startTime = start;
    record.endTime = start;
    // Marked complete so that append moves its end time.
    record.complete = true;
    return record;
}

void append(TestCaseRecord *record, ResultType type, const QString &message, const QString &detail)
{
    ResultEntry entry;
    entry.time = now();
    entry.type = type;
    entry.message = message;
    entry.detail = detail;
    record->entries.push_back(entry);
    // Only a complete record's end moves, and only forward, to the time of the newest entry.
    if (record->complete && (!record->endTime.isValid() || record->endTime < entry.time))
        record->endTime = entry.time;
}

// Precedence: any error gives ERROR, otherwise any failure gives FAIL, otherwise a non-empty
// all-skipped list gives SKIPPED. A pass is FLAKY when it came after a retry, so attempt 1 passing
// reads FLAKY.
QString statusWord(const std::vector<TestCaseRecord> &records, int attempt)
{
    bool error = false, failed = false, allSkipped = true;
    for (const TestCaseRecord &record : records) {
        const TestCaseStatus status = record.status();
        error = error || status == TestCaseStatus::Error;
        failed = failed || status == TestCaseStatus::Failed;
        allSkipped = allSkipped && status == TestCaseStatus::Skipped;
    }
    if (error)
        return QStringLiteral("ERROR");
    if (failed)
        return QStringLiteral("FAIL");
    // Without the non-empty check, an empty list would count as all skipped.
    if (allSkipped && !records.empty())
        return QStringLiteral("SKIPPED");
    return attempt > 0 ? QStringLiteral("FLAKY") : QStringLiteral("PASS");
}

bool anyFailure(const std::vector<TestCaseRecord> &records)
{
    for (const TestCaseRecord &record : records) {
        if (record.hasFailure())
            return true;
    }
    return false;
}

// The test cases of a child's report; empty with *problem set when there is nothing usable.
std::vector<TestCaseRecord> readChildReport(const QString &path, QString *problem)
{
    QFile file(path);
    if (!file.exists()) {
        *problem = QStringLiteral("pravikrunner wrote no report");
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("The report of pravikrunner cannot be read: %1").arg(file.errorString());
        return {};
    }
    FunctionCallResult<TestRunRecord> read = JsonReportReader::read(file.readAll());
    if (read.failed()) {
        *problem = QStringLiteral("The report of pravikrunner is broken: %1").arg(read.errorText());
        return {};
    }
    // A report with no test case is still returned, but with the problem set, so the caller adds
    // an error entry to an empty record.
    if (read.value().testCases.empty())
        *problem = QStringLiteral("The report of pravikrunner holds no test case");
    return std::move(read.value().testCases);
}

// Both take every word after them, so the one given goes last (the command line of a suite
// run cannot give both either: the first would swallow the second).
QStringList restArguments(const QString &autOverride, const QStringList &scriptArguments)
{
    // When both are set, --aut wins and the script arguments are not passed.
    if (!autOverride.isEmpty())
        return {QStringLiteral("--aut"), autOverride};
    if (!scriptArguments.isEmpty())
        return QStringList{QStringLiteral("--scriptargs")} + scriptArguments;
    return {};
}

// ", about 45 s left", ", about 3 min 20 s left", ", about 2 h 5 min left": an estimate
// needs no more.
QString timeLeftText(qint64 ms)
{
    // Rounds to the nearest second: 499 ms gives "less than 1 s", and 500 ms gives "about 1 s".
    const qint64 seconds = (ms + 500) / 1000;
    if (seconds < 1)
        return QStringLiteral(", less than 1 s left");
    if (seconds < 60)
        return QStringLiteral(", about %1 s left").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral(", about %1 min %2 s left").arg(seconds / 60).arg(seconds % 60);
    // Hours and whole minutes only: 7530 s gives "about 2 h 5 min left".
    return QStringLiteral(", about %1 h %2 min left").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

} // namespace

QString TestSuite::runnerProgram() const
{
    // A set runner program wins; otherwise the runner in the installation prefix's bin directory
    // is used.
    return m_runnerProgram.isEmpty() ? installationPrefix() + QStringLiteral("/bin/pravikrunner") : m_runnerProgram;
}

void TestSuite::progress(const QString &line) const
{
    // A progress callback, when set, receives each line instead of stderr. stderr is flushed at
    // once so that lines appear while test cases are still running.
    if (m_progressOutput) {
        m_progressOutput(line);
        return;
    }
    const QByteArray text = line.toLocal8Bit() + '\n';
    fwrite(text.constData(), 1, size_t(text.size()), stderr);
    fflush(stderr);
}

QStringList TestSuite::selectedTestCasesOfAllShards(const QStringList &testCases, quint32 randomSeed) const
{
    const auto tagsOf = [this](const QString &name) {
        // Same selection as in testsuite.cpp: unreadable config.xml means no tags.
        const FunctionCallResult<TestConfig> config = readTestConfig(configPath(m_directory.filePath(name)));
        return config.failed() ? QStringList() : config.value().tags;
    };
    const QStringList selected =
        TestCaseSelection::select(this->testCases(), testCases, m_skippedTestCases, m_tags, tagsOf);
    return randomSeed == 0 ? selected : TestCaseSelection::shuffled(selected, randomSeed);
}

QStringList TestSuite::selectedTestCases(const QStringList &testCases, quint32 randomSeed) const
{
    const QStringList all = selectedTestCasesOfAllShards(testCases, randomSeed);
    if (m_shardCount <= 1)
        return all;
    // The shard's members follow from the names alone; its order is that of the whole run.
    return TestCaseShards::shard(all, m_shardIndex, m_shardCount, m_shardDurations);
}

QStringList TestSuite::childArguments(const QString &serverHost, quint16 serverPort, const QString &testCaseName,
                                      const QStringList &environmentEntries) const
{
    // The test case is given by its full path under the suite, and the suite directory stays as
    // stored.
    QStringList arguments{QStringLiteral("--host"), serverHost, QStringLiteral("--port"), QString::number(serverPort),
                          QStringLiteral("--testcase"), m_directory.filePath(testCaseName),
                          QStringLiteral("--suitedir"), m_directory.path()};
    for (const QString &entry : environmentEntries)
        arguments << QStringLiteral("--envvar") << entry;
    const QString environmentFile = envVarFileName();
    // The env-var file is the command line's when given, else ENVVARS, made absolute against the
    // suite directory.
    if (!environmentFile.isEmpty())
        arguments << QStringLiteral("--envvars") << QDir::cleanPath(m_directory.absoluteFilePath(environmentFile));
    const QString launcher = applicationLauncher();
    if (!launcher.isEmpty())
        arguments << QStringLiteral("--applauncher") << launcher;
    const QStringList launcherArgs = applicationLauncherArgs();
    // --launcherargs takes one text, so the words are joined with quotes that split back into the
    // same words.
    if (!launcherArgs.isEmpty())
        arguments << QStringLiteral("--launcherargs") << joinWords(launcherArgs);
    return arguments;
}

// Turns one ended attempt into records: the child's report when usable, else one empty record. The
// outcome adds an entry to the last record and sets *status to the word for the progress line.
std::vector<TestCaseRecord> TestSuite::attemptRecords(const QString &name, const QString &reportPath, int attempt,
                                                      const QDateTime &start, const ChildProcess::Outcome &outcome,
                                                      unsigned timeoutSeconds, QString *status) const
{
    const QString directory = m_directory.filePath(name);
    QString reportProblem;
    std::vector<TestCaseRecord> records = readChildReport(reportPath, &reportProblem);
    // The report is deleted once read, so no later attempt can read it again.
    QFile::remove(reportPath);
    if (records.empty())
        records.push_back(emptyRecord(name, directory, start));
    // Every record of this attempt carries its retry number.
    for (TestCaseRecord &record : records)
        record.retryAttempt = attempt;
    // Taken after the last push, so the reference stays valid for the appends below.
    TestCaseRecord &last = records.back();

    // Abnormal ends return before the report check: their own entry explains them, and the status
    // names the kind of end instead of being derived from the records.
    switch (outcome.end) {
    case ChildProcess::End::FailedToStart:
        append(&last, ResultType::Error, QStringLiteral("Could not start pravikrunner"),
               QStringLiteral("%1: %2").arg(runnerProgram(), outcome.error));
        *status = QStringLiteral("ERROR");
        return records;
    case ChildProcess::End::TimedOut:
        append(&last, ResultType::Fatal, QStringLiteral("Test case timed out after %1 s").arg(timeoutSeconds),
               QStringLiteral("Its pravikrunner process was stopped."));
        *status = QStringLiteral("TIMEOUT");
        return records;
    case ChildProcess::End::Crashed:
        // For a crash, exitCode holds the signal number.
        append(&last, ResultType::Fatal, QStringLiteral("pravikrunner crashed"),
               QStringLiteral("Ended by %1.").arg(signalName(outcome.exitCode)));
        *status = QStringLiteral("CRASH");
        return records;
    case ChildProcess::End::Interrupted:
        append(&last, ResultType::Fatal, QStringLiteral("Test run interrupted"),
               QStringLiteral("The suite run was asked to stop; the test case's pravikrunner process was stopped."));
        *status = QStringLiteral("INTERRUPTED");
        return records;
    // collect handles Cancelled before calling here, so Cancelled only falls through with
    // Finished.
    case ChildProcess::End::Cancelled:
    case ChildProcess::End::Finished:
        break;
    }

    // A report problem is added even when the child exited with 0.
    if (!reportProblem.isEmpty())
        append(&last, ResultType::Error, reportProblem,
               QStringLiteral("pravikrunner ended with exit code %1.").arg(outcome.exitCode));
    else if (outcome.exitCode != 0 && !anyFailure(records))
        // A clean report beside a failing process must not pass as a success.
        append(&last, ResultType::Error, QStringLiteral("pravikrunner ended with exit code %1").arg(outcome.exitCode),
               QStringLiteral("Its report shows no failure."));
    *status = statusWord(records, attempt);
    return records;
}

void TestSuite::setShard(int index, int count, const QHash<QString, double> &durations)
{
    m_shardIndex = index;
    m_shardCount = count;
    m_shardDurations = durations;
}

TestSuite::RunStatus TestSuite::run(const QString &serverHost, quint16 serverPort, TestResult *result,
                                    const QStringList &testCases, const QString &resultDirectory,
                                    double snoozeFactor, unsigned timeoutSeconds, bool abortOnFail, unsigned retry,
                                    quint32 randomSeed, const QStringList &environmentEntries, bool interactive)
{
    RunStatus runStatus;
    result->setSuiteName(name());
    if (randomSeed != 0)
        progress(QStringLiteral("Random seed: %1 (--random %1 repeats this order)").arg(randomSeed));
    QStringList order = selectedTestCases(testCases, randomSeed);
    // Neither names nor tags can select these (their config.xml cannot be found by name
    // either), so a run of the whole suite names each of them as an error; of a sharded run,
    // the first shard does.
    const int firstUndecodable = order.size();
    // Only a run that names no test cases reports them.
    const QStringList undecodable = testCases.isEmpty() ? undecodableTestCases() : QStringList();
    const bool sharded = m_shardCount > 1;
    if (!sharded || m_shardIndex == 1)
        order += undecodable;
    if (sharded) {
        // The full list, undecodable names included, is what the result merges the shards' reports
        // by.
        const QStringList all = selectedTestCasesOfAllShards(testCases, randomSeed) + undecodable;
        result->setShard(QStringLiteral("%1/%2").arg(m_shardIndex).arg(m_shardCount), all);
        progress(QStringLiteral("Shard %1/%2: %3 of %4 test cases")
                     .arg(m_shardIndex).arg(m_shardCount).arg(order.size()).arg(all.size()));
    }

    // Each attempt's JSON report is written into this temporary directory, which goes away when
    // reports leaves scope.
    const QDir scratch = m_scratchDirectory.isEmpty() ? QDir::temp() : QDir(m_scratchDirectory);
    QTemporaryDir reports(scratch.filePath(QStringLiteral("pravik-suite-XXXXXX")));
    if (!reports.isValid()) {
        result->addError(QStringLiteral("Could not create a directory for the test case reports"),
                         reports.errorString(), {});
        return runStatus;
    }

    QStringList common;
    if (!resultDirectory.isEmpty())
        common << QStringLiteral("--resultdir") << resultDirectory;
    // A factor of 1 is passed by leaving the option out; 17 significant digits carry any other
    // factor over exactly.
    if (snoozeFactor != 1.0)
        common << QStringLiteral("--snoozeFactor") << QString::number(snoozeFactor, 'g', 17);
    if (m_videoCapture)
        common << QStringLiteral("--enable-video-capture") << QStringLiteral("--video-retain")
               << (m_keepPassingVideos ? QStringLiteral("always") : QStringLiteral("on-failure"));
    if (!m_failureScreenshots)
        common << QStringLiteral("--no-failure-screenshots");
    if (m_uiCoverage)
        common << QStringLiteral("--enable-ui-coverage");
    if (m_uiCoverageImages)
        common << QStringLiteral("--ui-coverage-images");
    if (interactive)
        common << QStringLiteral("--interactive");

    // Test cases run in jobs, each job one child runner at a time; what they give is held
    // until everything before it is there, so results and progress lines come in the order of
    // a run of one at a time.
    struct TestCaseRuns
    {
        std::vector<TestCaseRecord> records;
        QStringList progressLines;
        // Number of the attempt running or last run; retries raise it.
        unsigned attempt = 0;
        // Set once the test case needs no further attempt; flush waits for it.
        bool done = false;
    };
    struct Job
    {
        int slot = 0;
        int index = -1; // the test case it runs; -1 when idle
        ChildProcess child;
        QDateTime attemptStart;
        QString reportPath;
        // Set by the child's callback and cleared by collect when it takes the outcome.
        bool ended = false;
        ChildProcess::Outcome outcome;
    };

    const int total = order.size();
    // qMax keeps an impossible negative count from turning into a huge size_t.
    std::vector<TestCaseRuns> runs(size_t(qMax(total, 0)));
    std::vector<std::unique_ptr<Job>> jobs;
    // A runner that talks to the user on our terminal cannot share it.
    const int jobCount = interactive ? 1 : m_jobs;
    for (int slot = 0; slot < jobCount; ++slot) {
        jobs.push_back(std::make_unique<Job>());
        jobs.back()->slot = slot;
    }
    int next = 0;      // the next test case to start
    int flushed = 0;   // the test cases handed to the result so far
    int doneCount = 0;
    int abortAt = total; // with --abortOnFail, the first test case that failed: none after it run
    // Set by any child's callback, so the loop can skip exec when an outcome is already waiting.
    bool anyEnded = false;
    bool stopping = false;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();

    const auto position = [total](int index) { return QStringLiteral("[%1/%2]").arg(index + 1).arg(total); };
    // Marks a test case finished. Under abortOnFail the earliest failing index becomes abortAt,
    // and jobs running a later index are cancelled while earlier ones go on, as a run of one at a
    // time would have run them. Failures at 5 and then 3 leave abortAt at 3.
    const auto finishTestCase = [&](int index, bool failed) {
        runs[size_t(index)].done = true;
        ++doneCount;
        if (failed && abortOnFail && index < abortAt) {
            abortAt = index;
            for (const auto &job : jobs) {
                if (job->index > abortAt)
                    job->child.cancel();
            }
        }
    };
    const auto immediateError = [&](int index, const QString &message, const QString &detail) {
        const QString &testCase = order.at(index);
        TestCaseRecord record = emptyRecord(testCase, m_directory.filePath(testCase), now());
        append(&record, ResultType::Error, message, detail);
        runs[size_t(index)].records.push_back(std::move(record));
        // A test case that never started reports zero seconds.
        runs[size_t(index)].progressLines << QStringLiteral("%1 %2 ERROR 0.00 s").arg(position(index), testCase);
        finishTestCase(index, true);
    };
    const auto startAttempt = [&](Job &job) {
        const QString &testCase = order.at(job.index);
        const unsigned attempt = runs[size_t(job.index)].attempt;
        QStringList environment = environmentEntries;
        QStringList childEnvironment;
        if (!m_jobDisplays.isEmpty()) {
            // Slots rotate through the displays: with two displays, slots 0, 1 and 2 get displays
            // 0, 1 and 0. DISPLAY goes both into the runner's --envvar list and into the child's
            // own environment.
            childEnvironment << QStringLiteral("DISPLAY=") + m_jobDisplays.at(job.slot % m_jobDisplays.size());
            environment << childEnvironment;
        }
        // Index and attempt keep the paths distinct: the second attempt of the fourth test case
        // writes 3-1.json.
        job.reportPath = reports.filePath(QStringLiteral("%1-%2.json").arg(job.index).arg(attempt));
        QStringList arguments = childArguments(serverHost, serverPort, testCase, environment);
        arguments << QStringLiteral("--reportgen") << QStringLiteral("json,") + job.reportPath << common;
        if (attempt > 0)
            arguments << QStringLiteral("--retry") << QString::number(attempt);
        arguments << restArguments(m_autOverride, m_scriptArguments);

        // A leftover file at this path would otherwise be read as this attempt's report.
        QFile::remove(job.reportPath);
        job.attemptStart = now();
        job.ended = false;
        job.child.setProgram(runnerProgram());
        job.child.setArguments(arguments);
        job.child.setWorkingDirectory(m_directory.path());
        job.child.setEnvironment(childEnvironment);
        job.child.setTimeoutSeconds(timeoutSeconds);
        job.child.setKillGracePeriodMs(m_killGraceMs);
        job.child.setForwardInput(interactive);
        Job *target = &job;
        // The callback only records the outcome and wakes the event loop; the main loop then
        // handles it in collect. target points to a Job held by unique_ptr, so its address stays
        // fixed even if jobs grows.
        job.child.start([target, &anyEnded, &loop](const ChildProcess::Outcome &outcome) {
            target->ended = true;
            target->outcome = outcome;
            anyEnded = true;
            loop.quit();
        });
    };
    const auto fill = [&] {
        for (const auto &job : jobs) {
            // An idle job keeps taking test cases until one of them starts a child, so indices
            // that fail at once are used up in the same pass. Nothing past abortAt starts, and
            // nothing starts once the run is stopping.
            while (job->index < 0 && next < total && next <= abortAt && !stopping) {
                const int index = next++;
                const QString directory = m_directory.filePath(order.at(index));
                if (index >= firstUndecodable) {
                    immediateError(index,
                                   QStringLiteral("Test case directory name is not valid %1")
                                       .arg(QString::fromLatin1(QTextCodec::codecForLocale()->name())),
                                   QStringLiteral("%1: file names are passed on as text in the encoding of the "
                                                  "locale, which cannot carry this one. Rename the directory.")
                                       .arg(directory));
                } else if (!QFileInfo(directory).isDir()) {
                    immediateError(index, QStringLiteral("Test case directory does not exist"), directory);
                } else {
                    job->index = index;
                    startAttempt(*job);
                }
            }
        }
    };
    // Takes an ended job's outcome. A cancelled attempt leaves no record. Any other attempt
    // becomes records and a progress line, and a failed attempt with retries left restarts in the
    // same job, so the test case stays with that job.
    const auto collect = [&](Job &job) {
        job.ended = false;
        const int index = job.index;
        TestCaseRuns &testCaseRuns = runs[size_t(index)];
        if (job.outcome.end == ChildProcess::End::Cancelled) {
            // Behind a failure of --abortOnFail: a run of one at a time would not have run it.
            QFile::remove(job.reportPath);
            job.index = -1;
            return;
        }
        if (job.outcome.end == ChildProcess::End::Interrupted) {
            runStatus.interrupted = true;
            runStatus.interruptCode = job.outcome.interruptCode;
        }
        QString status;
        std::vector<TestCaseRecord> records =
            attemptRecords(order.at(index), job.reportPath, int(testCaseRuns.attempt), job.attemptStart, job.outcome,
                           timeoutSeconds, &status);
        // The retry decision rests on the records, so a timeout or crash with its Fatal entry
        // counts as a failure here as long as the record's hasFailure reports it.
        const bool failed = anyFailure(records);
        for (TestCaseRecord &record : records)
            testCaseRuns.records.push_back(std::move(record));
        const double seconds = double(job.attemptStart.msecsTo(now())) / 1000.0;
        QString line = QStringLiteral("%1 %2 %3 %4 s").arg(position(index), order.at(index), status).arg(seconds, 0, 'f', 2);
        // Retries also stop once the run is stopping.
        const bool again = failed && testCaseRuns.attempt < retry && !stopping;
        if (again)
            line += QStringLiteral(", retry %1 of %2 follows").arg(testCaseRuns.attempt + 1).arg(retry);
        testCaseRuns.progressLines << line;
        if (again) {
            ++testCaseRuns.attempt;
            startAttempt(job);
            return;
        }
        job.index = -1;
        finishTestCase(index, failed);
    };
    // Hands test cases to result strictly in order and stops at the first unfinished one while the
    // run goes on. Each index past abortAt gets a skipped record instead.
    const auto flush = [&] {
        while (flushed < total) {
            const int index = flushed;
            TestCaseRuns &testCaseRuns = runs[size_t(index)];
            // abortAt is already final for these indices, because fill never starts them and a
            // failure can only lower abortAt.
            if (index > abortAt) {
                const QString &skipped = order.at(index);
                TestCaseRecord record = emptyRecord(skipped, m_directory.filePath(skipped), now());
                append(&record, ResultType::Skipped, QStringLiteral("Not run"),
                       QStringLiteral("The run stopped after %1 failed (--abortOnFail).").arg(order.at(abortAt)));
                result->addTestCase(record);
                progress(QStringLiteral("%1 %2 SKIPPED 0.00 s").arg(position(index), skipped));
                ++flushed;
                continue;
            }
            if (!testCaseRuns.done) {
                // Once the run is stopped, what never started is not recorded.
                if (!stopping)
                    break;
                ++flushed;
                continue;
            }
            for (TestCaseRecord &record : testCaseRuns.records)
                result->addTestCase(std::move(record));
            // Counts every test case not yet done, including ones still running.
            const int remaining = total - doneCount;
            for (int line = 0; line < testCaseRuns.progressLines.size(); ++line) {
                QString text = testCaseRuns.progressLines.at(line);
                // Only a test case's last line gets an estimate, and only while more remain and
                // the run is neither aborting nor stopping. It is the average time per finished
                // test case times the number remaining: 60 s for 4 done with 6 left gives 90000
                // ms, "about 1 min 30 s left".
                if (line == testCaseRuns.progressLines.size() - 1 && remaining > 0 && abortAt == total && !stopping)
                    text += timeLeftText(clock.elapsed() * remaining / qMax(doneCount, 1));
                progress(text);
            }
            // The records have been moved out; resetting also frees the lines, and done stays
            // true.
            testCaseRuns = TestCaseRuns();
            testCaseRuns.done = true;
            ++flushed;
        }
    };

    // The first flush already shows test cases that ended at once, such as missing directories.
    fill();
    flush();
    for (;;) {
        // The loop ends once no job holds a test case; fill leaves every job idle when nothing is
        // left to start.
        const bool running = std::any_of(jobs.begin(), jobs.end(), [](const auto &job) { return job->index >= 0; });
        if (!running)
            break;
        if (!anyEnded) {
            // When exec returns and no callback set anyEnded, something other than a child quit
            // the loop, and loopCode is that exit's code.
            const int loopCode = loop.exec();
            if (!anyEnded) {
                // Asked to exit (a console signal): every running test case is stopped, all at once.
                stopping = true;
                // Every child is terminated before any is waited on, so they all stop together
                // instead of one after another.
                for (const auto &job : jobs)
                    job->child.terminate();
                for (const auto &job : jobs) {
                    if (job->index >= 0 && !job->ended) {
                        // interrupt gives each unfinished child an outcome. The run is marked
                        // interrupted with the loop's code unless the outcome is Interrupted
                        // itself, whose own code collect records.
                        job->outcome = job->child.interrupt(loopCode);
                        job->ended = true;
                        if (job->outcome.end != ChildProcess::End::Interrupted && !runStatus.interrupted) {
                            runStatus.interrupted = true;
                            runStatus.interruptCode = loopCode;
                        }
                    }
                }
            }
        }
        // Cleared before collecting, so the next round waits in exec unless a callback sets it
        // again.
        anyEnded = false;
        // An interruption seen in an earlier round stops further starts and retries.
        stopping = stopping || runStatus.interrupted;
        for (const auto &job : jobs) {
            if (job->index >= 0 && job->ended)
                collect(*job);
        }
        // collect may have just marked the run interrupted, and fill must see that before it
        // starts anything more.
        stopping = stopping || runStatus.interrupted;
        fill();
        flush();
    }
    return runStatus;
}

// Runs one pravikrunner in record mode for a test case and waits for it, with input forwarded
// because the user drives it. Returns the child's exit code, the interrupt code, or -1 when it
// could not start or crashed.
int TestSuite::record(bool disableEventCompression, bool useWaitFor, bool useScriptedObjectMap,
                      const QString &testCaseName, const QStringList &testData, const QString &serverHost,
                      quint16 serverPort, const QStringList &environmentEntries)
{
    QStringList arguments = childArguments(serverHost, serverPort, testCaseName, environmentEntries);
    arguments << QStringLiteral("--record");
    // m_language is always a canonical supported name or the JavaScript default, so the extension
    // is found, such as "js".
    const QString extension = extensionForLanguage(m_language);
    if (!extension.isEmpty())
        arguments << QStringLiteral("--lang") << extension;
    if (disableEventCompression)
        arguments << QStringLiteral("--disableEventCompression");
    if (useWaitFor)
        arguments << QStringLiteral("--useWaitFor");
    if (useScriptedObjectMap)
        arguments << QStringLiteral("--useScriptedObjectMap");
    for (const QString &data : testData)
        arguments << QStringLiteral("--testdata") << data;
    if (m_videoCapture)
        arguments << QStringLiteral("--enable-video-capture") << QStringLiteral("--video-retain")
                  << (m_keepPassingVideos ? QStringLiteral("always") : QStringLiteral("on-failure"));
    if (m_uiCoverage)
        arguments << QStringLiteral("--enable-ui-coverage");
    if (m_uiCoverageImages)
        arguments << QStringLiteral("--ui-coverage-images");
    arguments << restArguments(m_autOverride, m_scriptArguments);

    // Recording goes on as long as the user records: no time limit.
    ChildProcess child;
    child.setProgram(runnerProgram());
    child.setArguments(arguments);
    child.setWorkingDirectory(m_directory.path());
    child.setKillGracePeriodMs(m_killGraceMs);
    child.setForwardInput(true);
    const ChildProcess::Outcome outcome = child.run();
    switch (outcome.end) {
    case ChildProcess::End::Finished:
        return outcome.exitCode;
    case ChildProcess::End::Interrupted:
        return outcome.interruptCode;
    case ChildProcess::End::FailedToStart:
        progress(QStringLiteral("pravikrunner: Could not start %1: %2").arg(runnerProgram(), outcome.error));
        return -1;
    case ChildProcess::End::Crashed:
        progress(QStringLiteral("pravikrunner: the recording pravikrunner was ended by %1")
                     .arg(signalName(outcome.exitCode)));
        return -1;
    // No timeout is set and this function never cancels, so these outcomes only reach the -1
    // below.
    case ChildProcess::End::TimedOut:
    case ChildProcess::End::Cancelled:
        break;
    }
    return -1;
}

} // namespace Pravik
