/*
 * Renders a test run as JUnit XML. renderDocument groups the run's records into outcomes, one per
 * test case with all its attempts, and opens testsuites and testsuite with the same counts. It
 * then passes each outcome to writeTestCase through ReportXml::writeParts, which may take a
 * settled test case's text from SettledTestCases instead of rendering it again. writeTestCase
 * reports the last attempt: a failure, error or skipped child chosen from its status, and a
 * system-out that puts steps and entries in time order and recounts earlier attempts. Free text
 * goes through ReportXml or ReportText::xmlSafe, so odd characters in test output still give
 * well-formed XML.
 */
#include "testlib/junitreportgenerator.h"

#include "testlib/reportxml.h"
#include "testlib/reporttext.h"
#include "testlib/testcaseoutcome.h"

#include <QXmlStreamWriter>

namespace Pravik {

namespace {

// Three decimals: 1.23456 becomes "1.235".
QString seconds(double value)
{
    return QString::number(value, 'f', 3);
}

// JUnit timestamps carry no time zone; ours are UTC.
QString timestamp(const QDateTime &time)
{
    // An invalid time gives an empty attribute value instead of a malformed date.
    return time.isValid() ? time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QString();
}

// The heading is "label: message", then the detail with every line indented two spaces, then one
// "at file:line" line per call stack frame. It is used both in the failure or error body and in
// system-out.
QString describe(const ResultEntry &entry)
{
    QString text = ResultTypes::label(entry.type) + QLatin1String(": ") + entry.message;
    if (!entry.detail.isEmpty())
        text += QLatin1String("\n  ") + QString(entry.detail).replace(QLatin1Char('\n'), QLatin1String("\n  "));
    for (const LineInfo &frame : entry.callStack)
        text += QStringLiteral("\n  at %1:%2").arg(frame.fileName()).arg(frame.lineNumber());
    return text;
}

// "STEP +0.250s clickButton :Shop.cart_QPushButton: passed in 12 ms", and a failed step's error.
QString describe(const TestStep &step)
{
    // Milliseconds become seconds: an offset of 250 gives "+0.250s".
    QString text = QStringLiteral("STEP +%1s %2").arg(QString::number(step.offsetMs / 1000.0, 'f', 3), step.action);
    if (!step.target.isEmpty())
        text += QLatin1Char(' ') + step.target;
    text += QStringLiteral(": %1 in %2 ms").arg(stepOutcomeIdentifier(step.outcome)).arg(step.durationMs);
    if (!step.error.isEmpty())
        text += QLatin1String(": ") + step.error;
    if (!step.location.isEmpty())
        text += QStringLiteral(" (%1:%2)").arg(step.location.fileName()).arg(step.location.lineNumber());
    return text;
}

// The value is made XML-safe by ReportXml::attribute; the name is written as given.
void property(QXmlStreamWriter &writer, const QString &name, const QString &value)
{
    writer.writeEmptyElement(QStringLiteral("property"));
    writer.writeAttribute(QStringLiteral("name"), name);
    ReportXml::attribute(writer, QStringLiteral("value"), value);
}

void writeTestCase(QXmlStreamWriter &writer, const QString &suiteName, const TestCaseOutcome &outcome)
{
    // Only the last attempt sets the testcase's time, status and failure element; earlier attempts
    // appear only in system-out.
    const TestCaseRecord &testCase = outcome.last();
    writer.writeStartElement(QStringLiteral("testcase"));
    ReportXml::attribute(writer, QStringLiteral("name"), testCase.name);
    ReportXml::attribute(writer, QStringLiteral("classname"), suiteName);
    writer.writeAttribute(QStringLiteral("time"), seconds(testCase.durationSeconds()));

    // JUnit has no flaky state: a flaky test case is a passing testcase, and the runs are
    // told in properties (which JUnit readers either show or skip), never in new counts.
    if (outcome.attempts.size() > 1 || outcome.isFlaky()) {
        writer.writeStartElement(QStringLiteral("properties"));
        property(writer, QStringLiteral("outcome"), outcome.identifier());
        property(writer, QStringLiteral("attempts"), outcome.attemptsText());
        writer.writeEndElement();
    }

    const TestCaseStatus status = testCase.status();
    const ResultEntry *first = nullptr;
    QStringList problems;
    for (const ResultEntry &entry : testCase.entries) {
        // For a skipped test case only Skipped entries count, otherwise only failure types. With
        // status Error and entries [failed check, error], first is set to the check, then replaced
        // by the error, and both descriptions go into problems.
        const bool counts = status == TestCaseStatus::Skipped ? entry.type == ResultType::Skipped
                                                              : ResultTypes::isFailure(entry.type);
        if (!counts)
            continue;
        // An error element names the first error, even when a failed check came before it.
        if (!first || (status == TestCaseStatus::Error && !ResultTypes::isError(first->type)
                       && ResultTypes::isError(entry.type)))
            first = &entry;
        problems << describe(entry);
    }
    if (first) {
        // Only a status of Error or Failed gives an error or failure element; any other status
        // that had a counted entry gives skipped. The message falls back to the detail when the
        // message is empty.
        const QString element = status == TestCaseStatus::Error    ? QStringLiteral("error")
                                : status == TestCaseStatus::Failed ? QStringLiteral("failure")
                                                                   : QStringLiteral("skipped");
        writer.writeStartElement(element);
        ReportXml::attribute(writer, QStringLiteral("message"),
                             first->message.isEmpty() ? first->detail : first->message);
        writer.writeAttribute(QStringLiteral("type"), ResultTypes::identifier(first->type));
        // A skipped element keeps only its message; failure and error also carry every counted
        // entry's description, one after another.
        if (status != TestCaseStatus::Skipped)
            writer.writeCharacters(ReportText::xmlSafe(problems.join(QLatin1Char('\n'))));
        writer.writeEndElement();
    }

    QStringList out;
    // The bound i + 1 < size leaves out the last attempt, which is reported above; with a single
    // attempt nothing is written here.
    for (size_t i = 0; i + 1 < outcome.attempts.size(); ++i) {
        const TestCaseRecord *attempt = outcome.attempts[i];
        out << QStringLiteral("Earlier run (attempt %1, started %2): %3")
                   .arg(attempt->retryAttempt)
                   .arg(formatReportTime(attempt->startTime), statusIdentifier(attempt->status()));
        for (const ResultEntry &entry : attempt->entries) {
            if (ResultTypes::isFailure(entry.type))
                out << QStringLiteral("  ") + describe(entry).replace(QLatin1Char('\n'), QLatin1String("\n  "));
        }
    }
    // Steps and entries in the order they happened; a step's picture is an attachment too.
    auto nextStep = testCase.steps.cbegin();
    // Writes every step not yet written whose time is at or before time; an invalid time writes
    // all that remain. nextStep persists between calls, so each step is written once, and the loop
    // stops at the first later step, so steps keep their stored order.
    auto writeStepsUntil = [&](const QDateTime &time) {
        for (; nextStep != testCase.steps.cend() && (!time.isValid() || nextStep->time <= time); ++nextStep) {
            out << describe(*nextStep);
            if (!nextStep->picture.isEmpty())
                out << QStringLiteral("[[ATTACHMENT|%1]]").arg(nextStep->picture);
        }
    };
    // Failure entries are already in the failure or error body, so only attachments and other
    // entries are written here, each after the steps that came before it.
    for (const ResultEntry &entry : testCase.entries) {
        writeStepsUntil(entry.time);
        if (entry.type == ResultType::Attachment)
            out << QStringLiteral("[[ATTACHMENT|%1]]").arg(entry.file);
        else if (!ResultTypes::isFailure(entry.type))
            out << describe(entry);
    }
    // An invalid time writes the steps that came after the last entry.
    writeStepsUntil(QDateTime());
    if (outcome.isFlaky())
        out << QStringLiteral("Flaky: passed on a retry (%1)").arg(outcome.attemptsText());
    // With nothing to tell, system-out is left out entirely.
    if (!out.isEmpty())
        ReportXml::textElement(writer, QStringLiteral("system-out"), out.join(QLatin1Char('\n')));
    writer.writeEndElement();
}

} // namespace

JUnitReportGenerator::JUnitReportGenerator(const QString &name, const ReportTarget &target)
    : DocumentReportGenerator(name, target)
{
}

QByteArray JUnitReportGenerator::renderDocument(const TestRunRecord &run, SettledTestCases *settled) const
{
    const std::vector<TestCaseOutcome> outcomes = testCaseOutcomes(run);
    const OutcomeCounts counts = countOutcomes(outcomes);
    // Only last attempts' durations are summed, matching the testcase time attributes, so retries
    // do not add to the suite time.
    double time = 0.0;
    for (const TestCaseOutcome &outcome : outcomes)
        time += outcome.last().durationSeconds();
    const QString tests = QString::number(counts.testCases);

    QByteArray document;
    QXmlStreamWriter writer(&document);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartDocument();
    // Both elements get identical attributes and stay open; writeEndDocument closes them.
    for (const QString &element : {QStringLiteral("testsuites"), QStringLiteral("testsuite")}) {
        writer.writeStartElement(element);
        ReportXml::attribute(writer, QStringLiteral("name"), run.suiteName);
        writer.writeAttribute(QStringLiteral("tests"), tests);
        writer.writeAttribute(QStringLiteral("failures"), QString::number(counts.failed));
        writer.writeAttribute(QStringLiteral("errors"), QString::number(counts.errors));
        writer.writeAttribute(QStringLiteral("skipped"), QString::number(counts.skipped));
        writer.writeAttribute(QStringLiteral("time"), seconds(time));
        writer.writeAttribute(QStringLiteral("timestamp"), timestamp(run.startTime));
    }
    // A depth of 2 matches the two open elements, so parts rendered on their own are indented as
    // if inside testsuite.
    ReportXml::writeParts(
        writer, 2, outcomes.size(), settled,
        [&](size_t i) {
            const QByteArray key = SettledTestCases::key("testcase", run, outcomes[i].last(), &outcomes[i]);
            // The suite name is added to the key because a part's text holds the classname. An
            // empty key is returned unchanged rather than being given the suffix.
            return key.isEmpty() ? key : key + run.suiteName.toUtf8();
        },
        [&](QXmlStreamWriter &partWriter, size_t i) { writeTestCase(partWriter, run.suiteName, outcomes[i]); });
    writer.writeEndDocument();
    return document;
}

} // namespace Pravik
