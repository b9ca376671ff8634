#pragma once

#include "testlib/documentreportgenerator.h"
#include "testlib/testlibexport.h"
#include "testlib/testtype.h"

#include <vector>

namespace Pravik {

// "json1.2": the whole result, losslessly, so that a suite run can merge the report of a
// test case that ran in another process (JsonReportReader reads it back).
class PRAVIK_TESTLIB_EXPORT JsonReportGenerator : public DocumentReportGenerator
{
public:
    JsonReportGenerator(const ReportTarget &target, TestType testType);

    QByteArray render(const TestRunRecord &run) const override;
    // Step pictures are written relative to baseDirectory, the report's folder, so that a
    // result folder can be moved whole; absolute without one.
    static QByteArray toJson(const TestRunRecord &run, TestType testType, const QString &baseDirectory = QString());

private:
    // A test case's text in the report, kept while its record and outcome stay the same.
    struct SettledTestCase
    {
        QByteArray key;
        QByteArray text;
    };
    static QByteArray renderJson(const TestRunRecord &run, TestType testType, const QString &baseDirectory,
                                 std::vector<SettledTestCase> *settled);

    TestType m_testType;
    // A suite's report is rewritten as its test cases end: the test cases before the last
    // one are rendered once, not at every rewrite.
    mutable std::vector<SettledTestCase> m_settled;
};

} // namespace Pravik
