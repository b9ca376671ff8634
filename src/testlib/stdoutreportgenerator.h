#pragma once

#include "testlib/reporttarget.h"
#include "testlib/testlibexport.h"
#include "testlib/testreportgenerator.h"

#include <QByteArray>

namespace Pravik {

// "stdout": one readable line per entry, as it happens, for a terminal or a log. Entries
// inside sections are indented; each test case ends with a line of its counts and the run
// with a summary. A regular file as target is replaced as a whole like every report.
class PRAVIK_TESTLIB_EXPORT StdoutReportGenerator : public TestReportGenerator
{
public:
    explicit StdoutReportGenerator(const ReportTarget &target);
    ~StdoutReportGenerator() override;

    QString name() const override { return QStringLiteral("stdout"); }

    void testCaseStarted(const TestRunRecord &run, const TestCaseRecord &testCase) override;
    void resultAdded(const TestRunRecord &run, const TestCaseRecord &testCase, const ResultEntry &entry) override;
    void testCaseCompleted(const TestRunRecord &run, const TestCaseRecord &testCase) override;
    bool writeReport(const TestRunRecord &run, bool final, FileReplacement::Flush flush, QString *error) override;

    static QString formatEntry(const ResultEntry &entry, int depth);

private:
    void emitLine(const QString &line);

    ReportTarget m_target;
    QByteArray m_fileContent; // everything so far, for a file target
    QString m_streamError;
    int m_depth = 0;
    bool m_linesSinceSummary = true;
};

} // namespace Pravik
