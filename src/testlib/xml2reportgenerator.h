#pragma once

#include "testlib/documentreportgenerator.h"
#include "testlib/testlibexport.h"

namespace Pravik {

// "xml2.2": every test case with its entries in order; sections are entries like any other.
class PRAVIK_TESTLIB_EXPORT Xml2ReportGenerator : public DocumentReportGenerator
{
public:
    explicit Xml2ReportGenerator(const ReportTarget &target);

    QByteArray renderDocument(const TestRunRecord &run, SettledTestCases *settled) const override;
};

} // namespace Pravik
