/*
 * Derives counts, status and durations from the entries and times of test case and run records,
 * and converts report times to and from text. A test case's counts, status and hasFailure() all
 * come from its entries alone. A run's counts add up those of its test cases, and its duration
 * falls back on their times while the run has no end.
 */
#include "testlib/testrecord.h"

#include <algorithm>

namespace Pravik {

void ResultCounts::add(ResultType type)
{
    switch (type) {
    case ResultType::Pass: ++passes; break;
    case ResultType::Fail: ++fails; break;
    case ResultType::ExpectedFail: ++expectedFails; break;
    case ResultType::UnexpectedPass: ++unexpectedPasses; break;
    case ResultType::Warning: ++warnings; break;
    case ResultType::Error: ++errors; break;
    case ResultType::Fatal: ++fatals; break;
    case ResultType::Skipped: ++skipped; break;
    case ResultType::Log: ++logs; break;
    case ResultType::Attachment: ++attachments; break;
    // Section boundaries and end-of-test markers are structure rather than results, so no counter
    // changes.
    case ResultType::EndOfTest:
    case ResultType::SectionStart:
    case ResultType::SectionEnd:
        break;
    }
}

void ResultCounts::add(const ResultCounts &other)
{
    passes += other.passes;
    fails += other.fails;
    expectedFails += other.expectedFails;
    unexpectedPasses += other.unexpectedPasses;
    warnings += other.warnings;
    errors += other.errors;
    fatals += other.fatals;
    skipped += other.skipped;
    logs += other.logs;
    attachments += other.attachments;
}

QString statusIdentifier(TestCaseStatus status)
{
    switch (status) {
    case TestCaseStatus::Passed: return QStringLiteral("passed");
    case TestCaseStatus::Failed: return QStringLiteral("failed");
    case TestCaseStatus::Error: return QStringLiteral("error");
    case TestCaseStatus::Skipped: return QStringLiteral("skipped");
    }
    // This return is reached only for a value outside the enumerators, which is reported as an
    // error.
    return QStringLiteral("error");
}

ResultCounts TestCaseRecord::counts() const
{
    ResultCounts result;
    for (const ResultEntry &entry : entries)
        result.add(entry.type);
    return result;
}

bool TestCaseRecord::hasFailure() const
{
    return std::any_of(entries.begin(), entries.end(),
                       [](const ResultEntry &entry) { return ResultTypes::isFailure(entry.type); });
}

TestCaseStatus TestCaseRecord::status() const
{
    const ResultCounts c = counts();
    // Errors and fatals take precedence over fails: 3 passes, 1 fail and 1 error give Error.
    // Skipped needs at least one skip and no pass or expected fail, so a record with no entries is
    // Passed.
    if (c.errors + c.fatals > 0)
        return TestCaseStatus::Error;
    if (c.fails + c.unexpectedPasses > 0)
        return TestCaseStatus::Failed;
    if (c.skipped > 0 && c.passes == 0 && c.expectedFails == 0)
        return TestCaseStatus::Skipped;
    return TestCaseStatus::Passed;
}

namespace {

double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    if (!from.isValid() || !to.isValid())
        return 0.0;
    // An invalid time on either side gives 0, and an end before the start is clamped to 0 rather
    // than giving a negative span.
    return std::max<qint64>(0, from.msecsTo(to)) / 1000.0;
}

} // namespace

double TestCaseRecord::durationSeconds() const
{
    QDateTime end = endTime;
    // While the test case runs, endTime is invalid and the time of the last entry is used as the
    // end; with no entries the duration is 0.
    if (!end.isValid() && !entries.empty())
        end = entries.back().time;
    return secondsBetween(startTime, end);
}

ResultCounts TestRunRecord::counts() const
{
    ResultCounts result;
    for (const TestCaseRecord &testCase : testCases)
        result.add(testCase.counts());
    return result;
}

double TestRunRecord::durationSeconds() const
{
    QDateTime end = endTime;
    for (const TestCaseRecord &testCase : testCases) {
        const QDateTime caseEnd = testCase.endTime.isValid() ? testCase.endTime : testCase.startTime;
        // A valid run endTime is kept as is. Otherwise the latest test case end is used, or a test
        // case's start when it has no end.
        if (!endTime.isValid() && caseEnd.isValid() && (!end.isValid() || caseEnd > end))
            end = caseEnd;
    }
    return secondsBetween(startTime, end);
}

QString formatReportTime(const QDateTime &time)
{
    // Invalid times become an empty string, and valid ones are converted to UTC before formatting.
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime parseReportTime(const QString &text)
{
    // Text that does not parse gives an invalid QDateTime. A parsed time is converted to UTC, so
    // any offset in the text is applied.
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? time.toUTC() : QDateTime();
}

} // namespace Pravik
