/*
 * Turns the run's coverage into a report file, an HTML page or JSON by the chosen format; the
 * report name passed to the base class also follows the format.
 */
#include "testlib/coveragereportgenerator.h"

#include "testlib/coveragesummary.h"

namespace Pravik {

CoverageReportGenerator::CoverageReportGenerator(Format format, const ReportTarget &target)
    : DocumentReportGenerator(format == Format::Html ? QStringLiteral("coverage") : QStringLiteral("coveragejson"), target)
    , m_format(format)
{
}

QByteArray CoverageReportGenerator::renderDocument(const TestRunRecord &run, SettledTestCases *settled) const
{
    // A rewrite takes its summary from m_rewrites; a first render reads every attached report of
    // the run anew.
    const CoverageSummary summary = settled ? m_rewrites.summary(run) : CoverageSummary::fromRun(run);
    return m_format == Format::Html ? summary.toHtml() : summary.toJson();
}

} // namespace Pravik
