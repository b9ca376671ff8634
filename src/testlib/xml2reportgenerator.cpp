/*
 * Renders the xml2.2 report layout. The shared ReportXml::document writer supplies the framing,
 * and the callback writes each test case's entries as flat result elements in recorded order, with
 * no nesting.
 */
#include "testlib/xml2reportgenerator.h"

#include "testlib/reportxml.h"

namespace Pravik {

Xml2ReportGenerator::Xml2ReportGenerator(const ReportTarget &target)
    : DocumentReportGenerator(QStringLiteral("xml2.2"), target)
{
}

QByteArray Xml2ReportGenerator::renderDocument(const TestRunRecord &run, SettledTestCases *settled) const
{
    return ReportXml::document(QStringLiteral("2.2"), run, settled, [](QXmlStreamWriter &writer, const TestCaseRecord &testCase) {
        for (const ResultEntry &entry : testCase.entries) {
            writer.writeStartElement(QStringLiteral("result"));
            ReportXml::entryContent(writer, entry);
            writer.writeEndElement();
        }
    });
}

} // namespace Pravik
