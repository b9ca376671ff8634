#include "testlib/xml2reportgenerator.h"

#include "testlib/reportxml.h"

namespace Pravik {

Xml2ReportGenerator::Xml2ReportGenerator(const ReportTarget &target)
    : DocumentReportGenerator(QStringLiteral("xml2.2"), target)
{
}

QByteArray Xml2ReportGenerator::render(const TestRunRecord &run) const
{
    QByteArray document;
    QXmlStreamWriter writer(&document);
    ReportXml::startDocument(writer, QStringLiteral("2.2"));
    const std::vector<TestCaseOutcome> outcomes = testCaseOutcomes(run);
    const auto outcomeOfLast = outcomesByLastRun(outcomes);
    ReportXml::startSuite(writer, run, countOutcomes(outcomes));
    for (const TestCaseRecord &testCase : run.testCases) {
        writer.writeStartElement(QStringLiteral("testcase"));
        ReportXml::testCaseHeader(writer, testCase, outcomeOfLast.value(&testCase));
        for (const ResultEntry &entry : testCase.entries) {
            writer.writeStartElement(QStringLiteral("result"));
            ReportXml::entryContent(writer, entry);
            writer.writeEndElement();
        }
        writer.writeEndElement();
    }
    writer.writeEndDocument();
    return document;
}

} // namespace Pravik
