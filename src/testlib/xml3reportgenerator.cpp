/*
 * Renders the xml3.5 report layout. Each test case is first built into a section tree, then
 * writeItems walks it depth-first. It emits nested section elements and, for each entry, either an
 * attachment element or a result element. A section's times, detail and call-stack locations are
 * all taken from its start entry.
 */
#include "testlib/xml3reportgenerator.h"

#include "testlib/reportxml.h"
#include "testlib/sectiontree.h"

namespace Pravik {

namespace {

void writeEntry(QXmlStreamWriter &writer, const ResultEntry &entry)
{
    // Attachments get an element of their own with description, file and one empty location
    // element per call-stack frame, then return early so they never receive result content.
    if (entry.type == ResultType::Attachment) {
        writer.writeStartElement(QStringLiteral("attachment"));
        writer.writeAttribute(QStringLiteral("time"), formatReportTime(entry.time));
        ReportXml::textElement(writer, QStringLiteral("description"), entry.message);
        ReportXml::textElement(writer, QStringLiteral("file"), entry.file);
        for (const LineInfo &frame : entry.callStack) {
            writer.writeEmptyElement(QStringLiteral("location"));
            ReportXml::attribute(writer, QStringLiteral("file"), frame.fileName());
            writer.writeAttribute(QStringLiteral("line"), QString::number(frame.lineNumber()));
        }
        writer.writeEndElement();
        return;
    }
    writer.writeStartElement(QStringLiteral("result"));
    ReportXml::entryContent(writer, entry);
    writer.writeEndElement();
}

void writeItems(QXmlStreamWriter &writer, const SectionNode &node)
{
    for (const SectionNode::Item &item : node.items) {
        // An item holds either an entry or a child section; when the entry is null, the section
        // pointer is dereferenced.
        if (item.entry) {
            writeEntry(writer, *item.entry);
            continue;
        }
        const SectionNode &section = *item.section;
        writer.writeStartElement(QStringLiteral("section"));
        ReportXml::attribute(writer, QStringLiteral("name"), section.name());
        writer.writeAttribute(QStringLiteral("start"), formatReportTime(section.start->time));
        // A section without an end entry is written with only a start attribute.
        if (section.end)
            writer.writeAttribute(QStringLiteral("end"), formatReportTime(section.end->time));
        if (!section.start->detail.isEmpty())
            ReportXml::textElement(writer, QStringLiteral("detail"), section.start->detail);
        for (const LineInfo &frame : section.start->callStack) {
            writer.writeEmptyElement(QStringLiteral("location"));
            ReportXml::attribute(writer, QStringLiteral("file"), frame.fileName());
            writer.writeAttribute(QStringLiteral("line"), QString::number(frame.lineNumber()));
        }
        // Recursing before the end tag places the children inside this section element, so the XML
        // nesting mirrors the tree.
        writeItems(writer, section);
        writer.writeEndElement();
    }
}

} // namespace

Xml3ReportGenerator::Xml3ReportGenerator(const ReportTarget &target)
    : DocumentReportGenerator(QStringLiteral("xml3.5"), target)
{
}

QByteArray Xml3ReportGenerator::renderDocument(const TestRunRecord &run, SettledTestCases *settled) const
{
    return ReportXml::document(QStringLiteral("3.5"), run, settled, [](QXmlStreamWriter &writer, const TestCaseRecord &testCase) {
        // The tree is built fresh for each test case and dereferenced directly, so build must
        // return non-null.
        writeItems(writer, *SectionNode::build(testCase));
    });
}

} // namespace Pravik
