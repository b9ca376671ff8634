/*
 * Shared XML writing for the reports. attribute and textElement pass text through xmlSafe, and
 * counts, entryContent and testCaseHeader write fixed pieces of a record. document builds a whole
 * pravikreport document: the root, the suite with its counts and outcomes, then one testcase
 * element for each record, with the caller's body inside. writeParts is the part loop used here
 * and by the JUnit generator. Given a SettledTestCases, it writes every part after the first as
 * raw bytes, the text that settled gives for the part's key, and it hands over a lambda that
 * renders the part in a writer of its own.
 */
#include "testlib/reportxml.h"

#include "testlib/reporttext.h"

namespace Pravik::ReportXml {

void attribute(QXmlStreamWriter &writer, const QString &name, const QString &value)
{
    writer.writeAttribute(name, ReportText::xmlSafe(value));
}

void textElement(QXmlStreamWriter &writer, const QString &name, const QString &text)
{
    writer.writeTextElement(name, ReportText::xmlSafe(text));
}

// A negative testCases leaves out the testcases attribute: test case headers pass -1, and the
// suite passes its count of test cases.
void counts(QXmlStreamWriter &writer, const ResultCounts &c, int testCases)
{
    writer.writeEmptyElement(QStringLiteral("counts"));
    if (testCases >= 0)
        writer.writeAttribute(QStringLiteral("testcases"), QString::number(testCases));
    writer.writeAttribute(QStringLiteral("passes"), QString::number(c.passes));
    writer.writeAttribute(QStringLiteral("fails"), QString::number(c.fails));
    writer.writeAttribute(QStringLiteral("expectedfails"), QString::number(c.expectedFails));
    writer.writeAttribute(QStringLiteral("unexpectedpasses"), QString::number(c.unexpectedPasses));
    writer.writeAttribute(QStringLiteral("warnings"), QString::number(c.warnings));
    writer.writeAttribute(QStringLiteral("errors"), QString::number(c.errors));
    writer.writeAttribute(QStringLiteral("fatals"), QString::number(c.fatals));
    writer.writeAttribute(QStringLiteral("skipped"), QString::number(c.skipped));
}

void entryContent(QXmlStreamWriter &writer, const ResultEntry &entry)
{
    writer.writeAttribute(QStringLiteral("type"), ResultTypes::identifier(entry.type));
    // The numeric value of the type is written next to its identifier.
    writer.writeAttribute(QStringLiteral("code"), QString::number(static_cast<int>(entry.type)));
    writer.writeAttribute(QStringLiteral("time"), formatReportTime(entry.time));
    // A negative duration means none and is left out.
    if (entry.durationMs >= 0)
        writer.writeAttribute(QStringLiteral("durationms"), QString::number(entry.durationMs));
    textElement(writer, QStringLiteral("message"), entry.message);
    if (!entry.detail.isEmpty())
        textElement(writer, QStringLiteral("detail"), entry.detail);
    for (const LineInfo &frame : entry.callStack) {
        writer.writeEmptyElement(QStringLiteral("location"));
        attribute(writer, QStringLiteral("file"), frame.fileName());
        writer.writeAttribute(QStringLiteral("line"), QString::number(frame.lineNumber()));
    }
    if (!entry.file.isEmpty())
        textElement(writer, QStringLiteral("file"), entry.file);
}

static void testCaseHeader(QXmlStreamWriter &writer, const TestCaseRecord &testCase, const TestCaseOutcome *outcome)
{
    attribute(writer, QStringLiteral("name"), testCase.name);
    attribute(writer, QStringLiteral("directory"), testCase.directory);
    writer.writeAttribute(QStringLiteral("start"), formatReportTime(testCase.startTime));
    writer.writeAttribute(QStringLiteral("end"), formatReportTime(testCase.endTime));
    writer.writeAttribute(QStringLiteral("duration"), QString::number(testCase.durationSeconds(), 'f', 3));
    writer.writeAttribute(QStringLiteral("status"), statusIdentifier(testCase.status()));
    writer.writeAttribute(QStringLiteral("attempt"), QString::number(testCase.retryAttempt));
    writer.writeAttribute(QStringLiteral("complete"),
                          testCase.complete ? QStringLiteral("true") : QStringLiteral("false"));
    // outcome is non-null only for a test case's last record, so final marks the run that decides
    // the result.
    writer.writeAttribute(QStringLiteral("final"), outcome ? QStringLiteral("true") : QStringLiteral("false"));
    if (outcome)
        writer.writeAttribute(QStringLiteral("outcome"), outcome->identifier());
    if (!testCase.summary.isEmpty())
        textElement(writer, QStringLiteral("summary"), testCase.summary);
    if (!testCase.description.isEmpty())
        textElement(writer, QStringLiteral("description"), testCase.description);
    counts(writer, testCase.counts(), -1);
    // The attempts list is written only for a test case that was retried or is flaky, the same
    // rule the JUnit properties follow.
    if (outcome && (outcome->attempts.size() > 1 || outcome->isFlaky())) {
        writer.writeStartElement(QStringLiteral("attempts"));
        for (const TestCaseRecord *attempt : outcome->attempts) {
            writer.writeEmptyElement(QStringLiteral("attempt"));
            writer.writeAttribute(QStringLiteral("number"), QString::number(attempt->retryAttempt));
            writer.writeAttribute(QStringLiteral("status"), statusIdentifier(attempt->status()));
            writer.writeAttribute(QStringLiteral("start"), formatReportTime(attempt->startTime));
            writer.writeAttribute(QStringLiteral("duration"), QString::number(attempt->durationSeconds(), 'f', 3));
        }
        writer.writeEndElement();
    }
}

// <suite name start end duration> with <counts> (test cases counted once) and <outcomes>,
// left open.
static void startSuite(QXmlStreamWriter &writer, const TestRunRecord &run, const OutcomeCounts &outcomes)
{
    writer.writeStartElement(QStringLiteral("suite"));
    attribute(writer, QStringLiteral("name"), run.suiteName);
    writer.writeAttribute(QStringLiteral("start"), formatReportTime(run.startTime));
    writer.writeAttribute(QStringLiteral("end"), formatReportTime(run.endTime));
    writer.writeAttribute(QStringLiteral("duration"), QString::number(run.durationSeconds(), 'f', 3));
    // The result counts cover every record, but testcases is the number of test cases, each
    // counted once.
    counts(writer, run.counts(), outcomes.testCases);
    writer.writeEmptyElement(QStringLiteral("outcomes"));
    writer.writeAttribute(QStringLiteral("passed"), QString::number(outcomes.passed));
    writer.writeAttribute(QStringLiteral("flaky"), QString::number(outcomes.flaky));
    writer.writeAttribute(QStringLiteral("failed"), QString::number(outcomes.failed));
    writer.writeAttribute(QStringLiteral("errors"), QString::number(outcomes.errors));
    writer.writeAttribute(QStringLiteral("skipped"), QString::number(outcomes.skipped));
    // Every run of the test cases, retries included.
    writer.writeAttribute(QStringLiteral("runs"), QString::number(run.testCases.size()));
}

static void startDocument(QXmlStreamWriter &writer, const QString &version)
{
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("pravikreport"));
    writer.writeAttribute(QStringLiteral("version"), version);
}

QByteArray document(const QString &version, const TestRunRecord &run, SettledTestCases *settled,
                    const std::function<void(QXmlStreamWriter &writer, const TestCaseRecord &testCase)> &body)
{
    QByteArray document;
    QXmlStreamWriter writer(&document);
    startDocument(writer, version);
    const std::vector<TestCaseOutcome> outcomes = testCaseOutcomes(run);
    // outcomeOfLast maps only each test case's last record to its outcome; value gives null for
    // earlier attempts.
    const auto outcomeOfLast = outcomesByLastRun(outcomes);
    startSuite(writer, run, countOutcomes(outcomes));
    // Unlike the JUnit report, every record becomes its own testcase element, earlier attempts
    // included.
    writeParts(
        writer, 2, run.testCases.size(), settled,
        [&](size_t i) {
            const TestCaseRecord &testCase = run.testCases[i];
            return SettledTestCases::key("testcase", run, testCase, outcomeOfLast.value(&testCase));
        },
        [&](QXmlStreamWriter &partWriter, size_t i) {
            const TestCaseRecord &testCase = run.testCases[i];
            partWriter.writeStartElement(QStringLiteral("testcase"));
            testCaseHeader(partWriter, testCase, outcomeOfLast.value(&testCase));
            body(partWriter, testCase);
            partWriter.writeEndElement();
        });
    writer.writeEndDocument();
    return document;
}

void writeParts(QXmlStreamWriter &writer, int depth, size_t count, SettledTestCases *settled,
                const std::function<QByteArray(size_t i)> &key,
                const std::function<void(QXmlStreamWriter &writer, size_t i)> &write)
{
    for (size_t i = 0; i < count; ++i) {
        // Without settled, every part is written through the main writer. The first part always
        // is, and its first element closes the suite start tag that is still open. After that the
        // writer has nothing pending, so later parts can be appended as raw bytes.
        if (!settled || i == 0) {
            write(writer, i);
            continue;
        }
        // Raw bytes go past the writer's state. This works because the writer's last act was
        // closing the previous part's element.
        writer.device()->write(settled->text(key(i), [&] {
            QByteArray text;
            QXmlStreamWriter partWriter(&text);
            partWriter.setAutoFormatting(writer.autoFormatting());
            partWriter.setAutoFormattingIndent(writer.autoFormattingIndent());
            // depth wrapper elements give the part the same indentation it would have inside the
            // real document.
            for (int level = 0; level < depth; ++level)
                partWriter.writeStartElement(QStringLiteral("p"));
            // The innermost start tag is still open: the part's first element closes it.
            const int start = text.size() + 1;
            write(partWriter, i);
            Q_ASSERT(text.at(start - 1) == '>');
            return text.mid(start);
        }));
    }
}

} // namespace Pravik::ReportXml
