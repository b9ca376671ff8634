/*
 * Turns one attempt of a test case, run by a child pravikrunner process, into an AttemptReport. It
 * reads the child's JSON report, or builds one empty record from the test case's config.xml when
 * the report has no usable test cases, and stamps each record with the attempt number. It then
 * appends to the last record an entry for an abnormal end, a broken report, or a nonzero exit code
 * beside a report without failures, and derives a status word. An abnormal end returns at once, so
 * no report-problem entry follows it.
 */
#include "scheduler/attemptreport.h"

#include "scheduler/childarguments.h"
#include "testlib/jsonreportreader.h"
#include "testlib/testconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Pravik {

namespace {

// Precedence is ERROR, then FAIL, then SKIPPED, then FLAKY or PASS. For example, attempt 1 with
// every record passed gives FLAKY, and attempt 0 gives PASS. An empty list is never SKIPPED.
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
    if (allSkipped && !records.empty())
        return QStringLiteral("SKIPPED");
    return attempt > 0 ? QStringLiteral("FLAKY") : QStringLiteral("PASS");
}

// The test cases of a child's report; empty with *problem set when there is nothing usable.
std::vector<TestCaseRecord> readChildReport(const QString &path, QString *problem)
{
    // Each early return leaves the list empty and problem set, and attemptReport then builds a
    // record of its own.
    QFile file(path);
    if (!file.exists()) {
        *problem = QStringLiteral("pravikrunner wrote no report");
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("The report of pravikrunner cannot be read: %1").arg(file.errorString());
        return {};
    }
    FunctionCallResult<TestRunRecord> read = JsonReportReader::read(file.readAll(), QFileInfo(path).absolutePath());
    if (read.failed()) {
        *problem = QStringLiteral("The report of pravikrunner is broken: %1").arg(read.errorText());
        return {};
    }
    // An empty report still sets problem, so the caller adds an Error entry to its substitute
    // record.
    if (read.value().testCases.empty())
        *problem = QStringLiteral("The report of pravikrunner holds no test case");
    return std::move(read.value().testCases);
}

// The entry that says how the runner ended when that ends the attempt by itself; false when
// its report speaks for it.
bool appendUnfinished(TestCaseRecord *last, const ChildProcess::Outcome &outcome, const QString &runner,
                      unsigned timeoutSeconds, QString *status)
{
    // Cancelled and Finished return false, leaving the verdict to the report and the exit code.
    switch (outcome.end) {
    case ChildProcess::End::FailedToStart:
        appendEntry(last, ResultType::Error, QStringLiteral("Could not start pravikrunner"),
                    QStringLiteral("%1: %2").arg(runner, outcome.error));
        *status = QStringLiteral("ERROR");
        return true;
    case ChildProcess::End::TimedOut:
        appendEntry(last, ResultType::Fatal, QStringLiteral("Test case timed out after %1 s").arg(timeoutSeconds),
                    QStringLiteral("Its pravikrunner process was stopped."));
        *status = QStringLiteral("TIMEOUT");
        return true;
    case ChildProcess::End::Crashed:
        appendEntry(last, ResultType::Fatal, QStringLiteral("pravikrunner crashed"),
                    QStringLiteral("Ended by %1.").arg(signalName(outcome.exitCode)));
        *status = QStringLiteral("CRASH");
        return true;
    case ChildProcess::End::Interrupted:
        appendEntry(last, ResultType::Fatal, QStringLiteral("Test run interrupted"),
                    QStringLiteral("The suite run was asked to stop; the test case's pravikrunner process was stopped."));
        *status = QStringLiteral("INTERRUPTED");
        return true;
    case ChildProcess::End::Cancelled:
    case ChildProcess::End::Finished:
        break;
    }
    return false;
}

} // namespace

TestCaseRecord emptyRecord(const QString &name, const QString &directory, const QDateTime &start)
{
    TestCaseRecord record;
    record.name = name;
    record.directory = directory;
    QString summary, description, ignored;
    // Without a readable config.xml, summary and description stay empty.
    if (tryReadTestConfig(QDir(directory).filePath(QStringLiteral("config.xml")), &ignored, &summary, &description)) {
        record.summary = summary;
        record.description = description;
    }
    record.startTime = start;
    // Start and end are the same, so the record lasts no time until an entry moves its end.
    record.endTime = start;
    record.complete = true;
    return record;
}

void appendEntry(TestCaseRecord *record, ResultType type, const QString &message, const QString &detail)
{
    ResultEntry entry;
    entry.time = QDateTime::currentDateTimeUtc();
    entry.type = type;
    entry.message = message;
    entry.detail = detail;
    record->entries.push_back(entry);
    // The end time only moves forward, and only on complete records.
    if (record->complete && (!record->endTime.isValid() || record->endTime < entry.time))
        record->endTime = entry.time;
}

bool anyFailure(const std::vector<TestCaseRecord> &records)
{
    for (const TestCaseRecord &record : records) {
        if (record.hasFailure())
            return true;
    }
    return false;
}

AttemptReport attemptReport(const Attempt &attempt, const ChildProcess::Outcome &outcome, const QString &runner,
                            unsigned timeoutSeconds)
{
    AttemptReport report;
    QString reportProblem;
    report.records = readChildReport(attempt.reportPath, &reportProblem);
    // From here on the list has at least one record, so back() below is valid.
    if (report.records.empty())
        report.records.push_back(emptyRecord(attempt.testCase, attempt.directory, attempt.start));
    for (TestCaseRecord &record : report.records)
        record.retryAttempt = attempt.number;
    TestCaseRecord &last = report.records.back();
    // An abnormal end sets the status itself and skips the report-problem and exit-code entries.
    if (appendUnfinished(&last, outcome, runner, timeoutSeconds, &report.status))
        return report;

    // The exit code is reported alongside the report problem, because a missing or broken report
    // may come from the process's own failure.
    if (!reportProblem.isEmpty())
        appendEntry(&last, ResultType::Error, reportProblem,
                    QStringLiteral("pravikrunner ended with exit code %1.").arg(outcome.exitCode));
    else if (outcome.exitCode != 0 && !anyFailure(report.records))
        // A clean report beside a failing process must not pass as a success.
        appendEntry(&last, ResultType::Error, QStringLiteral("pravikrunner ended with exit code %1").arg(outcome.exitCode),
                    QStringLiteral("Its report shows no failure."));
    // The status is derived after any entry above has been appended to the last record.
    report.status = statusWord(report.records, attempt.number);
    return report;
}

} // namespace Pravik
