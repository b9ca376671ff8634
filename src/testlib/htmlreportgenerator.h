#pragma once

#include "testlib/documentreportgenerator.h"
#include "testlib/testlibexport.h"

namespace Pravik {

// "html": one self-contained page (styles and one small script inline, nothing fetched) with
// the summary, a filter by outcome and text, every test case with its nested sections and
// entries, positions, its videos steered by the entry chosen, and links to the attachments
// relative to the page so that the folder can be moved or archived.
class PRAVIK_TESTLIB_EXPORT HtmlReportGenerator : public DocumentReportGenerator
{
public:
    explicit HtmlReportGenerator(const ReportTarget &target);

    QByteArray renderDocument(const TestRunRecord &run, SettledTestCases *settled) const override;
};

} // namespace Pravik
