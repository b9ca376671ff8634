#pragma once

#include "testlib/documentreportgenerator.h"
#include "testlib/testlibexport.h"

namespace Pravik {

// "xml3.5": sections nest as elements, attachments are elements of their own. The older
// names of the family produce this same current layout.
class PRAVIK_TESTLIB_EXPORT Xml3ReportGenerator : public DocumentReportGenerator
{
public:
    explicit Xml3ReportGenerator(const ReportTarget &target);

    QByteArray renderDocument(const TestRunRecord &run, SettledTestCases *settled) const override;
};

} // namespace Pravik
