#pragma once

#include "testlib/reporttarget.h"
#include "testlib/settledtestcases.h"
#include "testlib/testlibexport.h"
#include "testlib/testreportgenerator.h"

#include <QByteArray>

namespace Pravik {

// A format that is one document: the whole report is rendered and replaces the previous
// one. Files are rewritten after every test case, so a run that dies midway leaves the
// report of what ran; standard output and devices get the document once, at the end.
class PRAVIK_TESTLIB_EXPORT DocumentReportGenerator : public TestReportGenerator
{
public:
    DocumentReportGenerator(const QString &name, const ReportTarget &target);

    QString name() const override { return m_name; }
    const ReportTarget &target() const { return m_target; }

    bool writeReport(const TestRunRecord &run, bool final, FileReplacement::Flush flush, QString *error) override;

    // The whole report, every test case rendered anew.
    QByteArray render(const TestRunRecord &run) const { return renderDocument(run, nullptr); }
    // The whole report; with settled, the test cases that settled before are put in as the
    // texts kept there, and the ones that settle now are kept for the next call. The bytes
    // are the same either way.
    virtual QByteArray renderDocument(const TestRunRecord &run, SettledTestCases *settled) const = 0;

private:
    QString m_name;
    ReportTarget m_target;
    // A file is rewritten as the run goes on: its settled test cases are rendered once.
    SettledTestCases m_settled;
};

} // namespace Pravik
