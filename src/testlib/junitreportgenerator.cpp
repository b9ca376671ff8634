#include "testlib/junitreportgenerator.h"

#include "testlib/reportxml.h"
#include "testlib/reporttext.h"

#include <QHash>
#include <QXmlStreamWriter>

namespace Pravik {

namespace {

QString seconds(double value)
{
    return QString::number(value, 'f', 3);
}

// JUnit timestamps carry no time zone; ours are UTC.
QString timestamp(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QString();
}

QString describe(const ResultEntry &entry)
{
    QString text = ResultTypes::label(entry.type) + QLatin1String(": ") + entry.message;
    if (!entry.detail.isEmpty())
        text += QLatin1String("\n  ") + QString(entry.detail).replace(QLatin1Char('\n'), QLatin1String("\n  "));
    for (const LineInfo &frame : entry.callStack)
        text += QStringLiteral("\n  at %1:%2").arg(frame.fileName()).arg(frame.lineNumber());
    return text;
}

struct Outcome
{
    const TestCaseRecord *last = nullptr;
    std::vector<const TestCaseRecord *> earlier;
};

void writeTestCase(QXmlStreamWriter &writer, const QString &suiteName, const Outcome &outcome)
{
    const TestCaseRecord &testCase = *outcome.last;
    writer.writeStartElement(QStringLiteral("testcase"));
    ReportXml::attribute(writer, QStringLiteral("name"), testCase.name);
    ReportXml::attribute(writer, QStringLiteral("classname"), suiteName);
    writer.writeAttribute(QStringLiteral("time"), seconds(testCase.durationSeconds()));

    const TestCaseStatus status = testCase.status();
    const ResultEntry *first = nullptr;
    QStringList problems;
    for (const ResultEntry &entry : testCase.entries) {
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
        const QString element = status == TestCaseStatus::Error    ? QStringLiteral("error")
                                : status == TestCaseStatus::Failed ? QStringLiteral("failure")
                                                                   : QStringLiteral("skipped");
        writer.writeStartElement(element);
        ReportXml::attribute(writer, QStringLiteral("message"),
                             first->message.isEmpty() ? first->detail : first->message);
        writer.writeAttribute(QStringLiteral("type"), ResultTypes::identifier(first->type));
        if (status != TestCaseStatus::Skipped)
            writer.writeCharacters(ReportText::xmlSafe(problems.join(QLatin1Char('\n'))));
        writer.writeEndElement();
    }

    QStringList out;
    for (const TestCaseRecord *attempt : outcome.earlier) {
        out << QStringLiteral("Earlier run (attempt %1, started %2): %3")
                   .arg(attempt->retryAttempt)
                   .arg(formatReportTime(attempt->startTime), statusIdentifier(attempt->status()));
        for (const ResultEntry &entry : attempt->entries) {
            if (ResultTypes::isFailure(entry.type))
                out << QStringLiteral("  ") + describe(entry).replace(QLatin1Char('\n'), QLatin1String("\n  "));
        }
    }
    for (const ResultEntry &entry : testCase.entries) {
        if (entry.type == ResultType::Attachment)
            out << QStringLiteral("[[ATTACHMENT|%1]]").arg(entry.file);
        else if (!ResultTypes::isFailure(entry.type))
            out << describe(entry);
    }
    if (!out.isEmpty())
        ReportXml::textElement(writer, QStringLiteral("system-out"), out.join(QLatin1Char('\n')));
    writer.writeEndElement();
}

} // namespace

JUnitReportGenerator::JUnitReportGenerator(const QString &name, const ReportTarget &target)
    : DocumentReportGenerator(name, target)
{
}

QByteArray JUnitReportGenerator::render(const TestRunRecord &run) const
{
    // Last run of each test case, in the order the test cases first ran.
    std::vector<Outcome> outcomes;
    QHash<QString, size_t> indexByName;
    for (const TestCaseRecord &testCase : run.testCases) {
        auto it = indexByName.find(testCase.name);
        if (it == indexByName.end()) {
            indexByName.insert(testCase.name, outcomes.size());
            outcomes.push_back(Outcome{&testCase, {}});
        } else {
            Outcome &outcome = outcomes[*it];
            outcome.earlier.push_back(outcome.last);
            outcome.last = &testCase;
        }
    }

    int failures = 0;
    int errors = 0;
    int skipped = 0;
    double time = 0.0;
    for (const Outcome &outcome : outcomes) {
        switch (outcome.last->status()) {
        case TestCaseStatus::Failed: ++failures; break;
        case TestCaseStatus::Error: ++errors; break;
        case TestCaseStatus::Skipped: ++skipped; break;
        case TestCaseStatus::Passed: break;
        }
        time += outcome.last->durationSeconds();
    }
    const QString tests = QString::number(outcomes.size());

    QByteArray document;
    QXmlStreamWriter writer(&document);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartDocument();
    for (const QString &element : {QStringLiteral("testsuites"), QStringLiteral("testsuite")}) {
        writer.writeStartElement(element);
        ReportXml::attribute(writer, QStringLiteral("name"), run.suiteName);
        writer.writeAttribute(QStringLiteral("tests"), tests);
        writer.writeAttribute(QStringLiteral("failures"), QString::number(failures));
        writer.writeAttribute(QStringLiteral("errors"), QString::number(errors));
        writer.writeAttribute(QStringLiteral("skipped"), QString::number(skipped));
        writer.writeAttribute(QStringLiteral("time"), seconds(time));
        writer.writeAttribute(QStringLiteral("timestamp"), timestamp(run.startTime));
    }
    for (const Outcome &outcome : outcomes)
        writeTestCase(writer, run.suiteName, outcome);
    writer.writeEndDocument();
    return document;
}

} // namespace Pravik
