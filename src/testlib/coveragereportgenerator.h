#pragma once

#include "testlib/documentreportgenerator.h"
#include "testlib/settledcoverage.h"
#include "testlib/testlibexport.h"

namespace Pravik {

// "coverage" and "coveragejson": the GUI coverage of the whole run (CoverageSummary) as a
// self-contained page (totals per application and window, a collapsible tree per window,
// unexercised and never shown elements told apart, pictures on hover) or as JSON for tools. Both read the coverage reports that the test
// cases attached; a run without coverage reports gets a page that says so.
class PRAVIK_TESTLIB_EXPORT CoverageReportGenerator : public DocumentReportGenerator
{
public:
    enum class Format { Html, Json };

    CoverageReportGenerator(Format format, const ReportTarget &target);

    // The summary merges the coverage of every test case, so no text stands for one test case
    // alone; a rewrite (with settled) merges only the reports of test cases it has not merged.
    QByteArray renderDocument(const TestRunRecord &run, SettledTestCases *settled) const override;

private:
    Format m_format;
    // What the rewrites of the file keep of the run's coverage: each report is read once.
    mutable SettledCoverage m_rewrites;
};

} // namespace Pravik
