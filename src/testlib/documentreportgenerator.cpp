/*
 * Writes the whole rendered document to its target: a file on every call, so it follows the run,
 * any other target only on the final call. A failed write is reported under the generator's name.
 */
#include "testlib/documentreportgenerator.h"

namespace Pravik {

DocumentReportGenerator::DocumentReportGenerator(const QString &name, const ReportTarget &target)
    : m_name(name)
    , m_target(target)
{
}

bool DocumentReportGenerator::writeReport(const TestRunRecord &run, bool final, FileReplacement::Flush flush, QString *error)
{
    if (!final && m_target.kind() != ReportTarget::Kind::File)
        return true;
    // Only a file is written more than once.
    const bool rewritten = m_target.kind() == ReportTarget::Kind::File;
    // Only a file passes m_settled, which lets a rewrite reuse the texts of test cases that
    // settled earlier.
    const QByteArray document = renderDocument(run, rewritten ? &m_settled : nullptr);
    m_settled.forgetUnused();
    QString reason;
    if (m_target.write(document, &reason, flush))
        return true;
    if (error)
        *error = QStringLiteral("%1 report: %2").arg(m_name, reason);
    return false;
}

} // namespace Pravik
