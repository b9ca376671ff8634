#pragma once

#include "testlib/reporttarget.h"
#include "testlib/testlibexport.h"
#include "testlib/testreportgenerator.h"

#include <QByteArray>

namespace Pravik {

// A format that is one document: the whole report is rendered anew and replaces the
// previous one. Files are rewritten after every test case, so a run that dies midway
// leaves the report of what ran; standard output and devices get the document once, at
// the end.
class PRAVIK_TESTLIB_EXPORT DocumentReportGenerator : public TestReportGenerator
{
public:
    DocumentReportGenerator(const QString &name, const ReportTarget &target);

    QString name() const override { return m_name; }
    const ReportTarget &target() const { return m_target; }

    bool writeReport(const TestRunRecord &run, bool final, QString *error) override;

    virtual QByteArray render(const TestRunRecord &run) const = 0;

private:
    QString m_name;
    ReportTarget m_target;
};

} // namespace Pravik
