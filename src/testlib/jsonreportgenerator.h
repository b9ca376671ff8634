#pragma once

#include "testlib/documentreportgenerator.h"
#include "testlib/testlibexport.h"
#include "testlib/testtype.h"

namespace Pravik {

// "json1.2": the whole result, losslessly, so that a suite run can merge the report of a
// test case that ran in another process (JsonReportReader reads it back).
class PRAVIK_TESTLIB_EXPORT JsonReportGenerator : public DocumentReportGenerator
{
public:
    JsonReportGenerator(const ReportTarget &target, TestType testType);

    QByteArray renderDocument(const TestRunRecord &run, SettledTestCases *settled) const override;
    // Step pictures are written relative to baseDirectory, the report's folder, so that a
    // result folder can be moved whole; absolute without one.
    static QByteArray toJson(const TestRunRecord &run, TestType testType, const QString &baseDirectory = QString());

private:
    static QByteArray renderJson(const TestRunRecord &run, TestType testType, const QString &baseDirectory,
                                 SettledTestCases *settled);

    TestType m_testType;
};

} // namespace Pravik
