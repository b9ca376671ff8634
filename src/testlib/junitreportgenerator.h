#pragma once

#include "testlib/documentreportgenerator.h"
#include "testlib/testlibexport.h"

namespace Pravik {

// The JUnit XML that CI servers read: <testsuites>/<testsuite>/<testcase>, one testcase per
// test case with <failure>, <error> or <skipped>, and the counts and times they expect.
// When a test case ran more than once (retries), its last run counts; the earlier runs are
// told in its <system-out>.
class PRAVIK_TESTLIB_EXPORT JUnitReportGenerator : public DocumentReportGenerator
{
public:
    JUnitReportGenerator(const QString &name, const ReportTarget &target);

    QByteArray renderDocument(const TestRunRecord &run, SettledTestCases *settled) const override;
};

} // namespace Pravik
