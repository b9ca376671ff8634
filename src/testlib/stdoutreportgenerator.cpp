/*
 * Prints each test case as it runs: a START line, one line per entry with its label padded to a
 * fixed column and indented two spaces per open section, and an END line with status, counts and
 * duration. emitLine() sends each line straight to a stream target, or appends it to a buffer for
 * a file target. writeReport() writes that buffer out whole and, on the final call, adds a run
 * summary when lines came after the last one.
 */
#include "testlib/stdoutreportgenerator.h"

#include "testlib/reporttext.h"
#include "testlib/testcaseoutcome.h"

namespace Pravik {

namespace {

QString labelColumn(const QString &label)
{
    // The longest label is "START SECTION".
    return label.leftJustified(13, QLatin1Char(' ')) + QLatin1Char(' ');
}

QString countsText(const ResultCounts &c)
{
    return QStringLiteral("%1 passes, %2 fails, %3 errors, %4 fatal, %5 warnings, %6 skipped, "
                          "%7 expected fails, %8 unexpected passes")
        .arg(c.passes).arg(c.fails).arg(c.errors).arg(c.fatals).arg(c.warnings).arg(c.skipped)
        .arg(c.expectedFails).arg(c.unexpectedPasses);
}

} // namespace

StdoutReportGenerator::StdoutReportGenerator(const ReportTarget &target)
    : m_target(target)
{
}

StdoutReportGenerator::~StdoutReportGenerator() = default;

QString StdoutReportGenerator::formatEntry(const ResultEntry &entry, int depth)
{
    // A Fail entry at depth 1 with message "x" and detail "y" gives "FAIL" padded to 14
    // characters, two spaces, then "x: y", followed by the location and file when present.
    QString line = labelColumn(ResultTypes::label(entry.type)) + QString(2 * depth, QLatin1Char(' '))
                   + ReportText::terminalLine(entry.message);
    if (!entry.detail.isEmpty())
        line += QLatin1String(": ") + ReportText::terminalLine(entry.detail);
    const LineInfo location = entry.location();
    if (!location.isEmpty())
        line += QStringLiteral(" (%1:%2)").arg(ReportText::terminalLine(location.fileName())).arg(location.lineNumber());
    if (!entry.file.isEmpty())
        line += QLatin1String(" [") + ReportText::terminalLine(entry.file) + QLatin1Char(']');
    return line;
}

void StdoutReportGenerator::emitLine(const QString &line)
{
    // Also set by the summary line itself, which writeReport() clears right after emitting it.
    m_linesSinceSummary = true;
    const QByteArray bytes = line.toUtf8() + '\n';
    switch (m_target.kind()) {
    case ReportTarget::Kind::File:
        // The buffer holds every line of the run, since writeReport() replaces the file with the
        // whole content each time.
        m_fileContent += bytes;
        return;
    case ReportTarget::Kind::StandardOutput:
    case ReportTarget::Kind::Stream:
        // Written through at once, also to a device or pipe such as /dev/stderr: a reader
        // follows the run line by line.
        m_target.write(bytes, &m_streamError);
        return;
    }
}

void StdoutReportGenerator::testCaseStarted(const TestRunRecord &, const TestCaseRecord &testCase)
{
    // Reset for each test case, so a section left open in the previous one does not indent this
    // one.
    m_depth = 0;
    QString line = labelColumn(QStringLiteral("START")) + ReportText::terminalLine(testCase.name);
    if (testCase.retryAttempt > 0)
        line += QStringLiteral(" (retry %1)").arg(testCase.retryAttempt);
    emitLine(line);
}

void StdoutReportGenerator::resultAdded(const TestRunRecord &, const TestCaseRecord &, const ResultEntry &entry)
{
    // Decrementing before printing puts an end line at its start's depth; an end with no open
    // section stays at depth 0 instead of going negative.
    if (entry.type == ResultType::SectionEnd && m_depth > 0)
        --m_depth;
    emitLine(formatEntry(entry, m_depth));
    if (entry.type == ResultType::SectionStart)
        ++m_depth;
}

void StdoutReportGenerator::testCaseCompleted(const TestRunRecord &, const TestCaseRecord &testCase)
{
    emitLine(labelColumn(QStringLiteral("END")) + ReportText::terminalLine(testCase.name)
             + QStringLiteral(": %1 (%2) in %3 s")
                   .arg(statusIdentifier(testCase.status()), countsText(testCase.counts()))
                   .arg(testCase.durationSeconds(), 0, 'f', 3));
}

bool StdoutReportGenerator::writeReport(const TestRunRecord &run, bool final, FileReplacement::Flush flush, QString *error)
{
    // Only the final call prints a summary, and it prints again only if lines came after the last
    // one.
    if (final && m_linesSinceSummary) {
        // Like the other reports: each test case once, by its last run.
        const OutcomeCounts outcomes = countOutcomes(testCaseOutcomes(run));
        QString line = QStringLiteral("%1 test cases, %2 failed").arg(outcomes.testCases).arg(outcomes.failed + outcomes.errors);
        if (outcomes.flaky > 0)
            line += QStringLiteral(", %1 flaky").arg(outcomes.flaky);
        emitLine(labelColumn(QStringLiteral("SUMMARY")) + line + QStringLiteral("; ") + countsText(run.counts()));
        m_linesSinceSummary = false;
    }
    // A stream error takes precedence, and then the file target is not rewritten.
    QString reason = m_streamError;
    if (reason.isEmpty() && m_target.kind() == ReportTarget::Kind::File)
        m_target.write(m_fileContent, &reason, flush);
    if (reason.isEmpty())
        return true;
    // Lines that did not reach a stream are lost for good: the error stays until the end.
    if (error)
        *error = QStringLiteral("stdout report: ") + reason;
    return false;
}

} // namespace Pravik
