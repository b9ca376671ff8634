/*
 * Collects test case results that arrive in any order and hands them to the TestResult and the
 * progress output in the suite's order. addAttempt keeps each attempt's records, progress line and
 * first failure under the test case's index; finish marks an index done. flush walks on from the
 * first index not handed over yet and stops at the first one not done, unless stopping. Indices
 * after an --abortOnFail index are reported as skipped, and the last progress line of a test case
 * may end with an estimate of the time left.
 */
#include "scheduler/resulthandover.h"

#include "scheduler/attemptreport.h"
#include "testlib/resulttype.h"
#include "testlib/testresult.h"

#include <QDateTime>
#include <QFileInfo>

#include <utility>

namespace Pravik {

namespace {

// The first failure of an attempt as the end of its progress line, so that a run whose reports
// go into files (or nowhere) still says why on the terminal; empty when nothing failed.
QString firstFailureText(const std::vector<TestCaseRecord> &records)
{
    for (const TestCaseRecord &record : records) {
        for (const ResultEntry &entry : record.entries) {
            if (!ResultTypes::isFailure(entry.type))
                continue;
            QString text = entry.message;
            // The detail follows after ": " when it adds something; e.g. message "x" and detail
            // "y" give "x: y".
            if (!entry.detail.isEmpty() && entry.detail != entry.message)
                text += (text.isEmpty() ? QString() : QStringLiteral(": ")) + entry.detail;
            text = text.simplified();
            constexpr int maximumLength = 240;
            // Cut to 237 characters plus "...", 240 in all, before the location is added.
            if (text.size() > maximumLength)
                text = text.left(maximumLength - 3) + QStringLiteral("...");
            const LineInfo where = entry.location();
            if (!where.fileName().isEmpty())
                text += QStringLiteral(" (%1:%2)").arg(QFileInfo(where.fileName()).fileName()).arg(where.lineNumber());
            return QStringLiteral("; first error: ") + text;
        }
    }
    return QString();
}

// ", about 45 s left", ", about 3 min 20 s left", ", about 2 h 5 min left": an estimate
// needs no more.
QString timeLeftText(qint64 ms)
{
    // Rounded to the nearest second: 1499 ms gives 1 s, and 59500 ms gives 60 s, shown as "1 min 0
    // s".
    const qint64 seconds = (ms + 500) / 1000;
    if (seconds < 1)
        return QStringLiteral(", less than 1 s left");
    if (seconds < 60)
        return QStringLiteral(", about %1 s left").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral(", about %1 min %2 s left").arg(seconds / 60).arg(seconds % 60);
    // E.g. 7530 s gives "about 2 h 5 min left".
    return QStringLiteral(", about %1 h %2 min left").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

} // namespace

ResultHandOver::ResultHandOver(const QStringList &order, const QDir &suiteDirectory, TestResult *result,
                               std::function<void(const QString &)> progress)
    : m_order(order), m_suiteDirectory(suiteDirectory), m_result(result), m_progress(std::move(progress)),
      m_pending(size_t(order.size()))
{
    m_clock.start();
}

QString ResultHandOver::progressLine(int index, const QString &status, double seconds) const
{
    return QStringLiteral("[%1/%2] %3 %4 %5 s")
        .arg(index + 1)
        .arg(m_order.size())
        .arg(m_order.at(index), status)
        .arg(seconds, 0, 'f', 2);
}

void ResultHandOver::addAttempt(int index, std::vector<TestCaseRecord> records, const QString &progressLine)
{
    Pending &pending = m_pending[size_t(index)];
    // One reason per attempt, in step with its progress line; empty when nothing failed.
    pending.reasons << firstFailureText(records);
    for (TestCaseRecord &record : records)
        pending.records.push_back(std::move(record));
    pending.progressLines << progressLine;
}

void ResultHandOver::finish(int index)
{
    m_pending[size_t(index)].done = true;
    ++m_doneCount;
}

void ResultHandOver::flush(int abortAt, bool stopping)
{
    const int total = m_order.size();
    while (m_flushed < total) {
        const int index = m_flushed;
        // abortAt is the index of the test case that failed under --abortOnFail, or total when
        // none did, so that nothing is skipped.
        if (index > abortAt) {
            handOverSkipped(index, abortAt);
        } else if (m_pending[size_t(index)].done) {
            handOverDone(index, abortAt == total && !stopping);
        } else if (!stopping) {
            break;
        }
        ++m_flushed;
    }
}

void ResultHandOver::handOverSkipped(int index, int abortAt)
{
    const QString &skipped = m_order.at(index);
    TestCaseRecord record = emptyRecord(skipped, m_suiteDirectory.filePath(skipped), QDateTime::currentDateTimeUtc());
    appendEntry(&record, ResultType::Skipped, QStringLiteral("Not run"),
                QStringLiteral("The run stopped after %1 failed (--abortOnFail).").arg(m_order.at(abortAt)));
    m_result->addTestCase(record);
    // A skipped test case shows 0.00 s.
    m_progress(progressLine(index, QStringLiteral("SKIPPED"), 0.0));
}

// estimate: the last progress line tells how long the rest will take.
void ResultHandOver::handOverDone(int index, bool estimate)
{
    Pending &pending = m_pending[size_t(index)];
    for (TestCaseRecord &record : pending.records)
        m_result->addTestCase(std::move(record));
    const int remaining = m_order.size() - m_doneCount;
    for (int line = 0; line < pending.progressLines.size(); ++line) {
        QString text = pending.progressLines.at(line);
        if (line == pending.progressLines.size() - 1 && remaining > 0 && estimate)
            text += timeLeftText(m_clock.elapsed() * remaining / qMax(m_doneCount, 1));
        m_progress(text + pending.reasons.value(line));
    }
    // The slot is emptied to free its records and keeps done set.
    pending = Pending();
    pending.done = true;
}

} // namespace Pravik
