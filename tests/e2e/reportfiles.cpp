/*
 * Reads the report files a run leaves behind: a JUnit XML report into a JUnitReport, and a JSON
 * report whose testCases entries are picked by name and split into comparable result lines and
 * attachments. readJUnitReport walks the XML once and remembers the latest testcase name, so that
 * each failure, error, skipped or system-out element after it is filed under that case. The JSON
 * helpers chain: readJsonReport, then jsonTestCaseRuns, then resultLines or attachments on each
 * run.
 */
#include "reportfiles.h"

#include <QFile>
#include <QJsonDocument>
#include <QXmlStreamReader>

namespace Pravik::Testing {

namespace {

// A missing or non-integer attribute gives -1, the same value JUnitReport starts with, so an
// absent count and an unparsable one look alike; tests="abc" gives -1.
int intAttribute(const QXmlStreamAttributes &attributes, const char *name)
{
    bool ok = false;
    const int value = attributes.value(QLatin1String(name)).toInt(&ok);
    return ok ? value : -1;
}

} // namespace

JUnitReport readJUnitReport(const QString &path)
{
    JUnitReport report;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report.error = path + QStringLiteral(": ") + file.errorString();
        return report;
    }
    QXmlStreamReader xml(&file);
    // Holds the name of the latest testcase started; an outcome element seen before any testcase
    // is filed under the empty name.
    QString current;
    while (!xml.atEnd()) {
        // Only start elements are handled and nesting is not tracked, so a child element is tied
        // to a case only by coming after it.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = xml.name();
        const QXmlStreamAttributes attributes = xml.attributes();
        if (name == QLatin1String("testsuites")) {
            report.tests = intAttribute(attributes, "tests");
            report.failures = intAttribute(attributes, "failures");
            report.errors = intAttribute(attributes, "errors");
            report.skipped = intAttribute(attributes, "skipped");
        } else if (name == QLatin1String("testcase")) {
            current = attributes.value(QLatin1String("name")).toString();
            report.order.append(current);
            // A repeated testcase name is appended to order again, but it resets the single map
            // entry, so the later case replaces the earlier one.
            report.cases[current] = JUnitCase();
        } else if (name == QLatin1String("failure") || name == QLatin1String("error")
                   || name == QLatin1String("skipped")) {
            JUnitCase &testCase = report.cases[current];
            // The element name itself becomes the outcome; a case with several such children keeps
            // the fields of the last one.
            testCase.outcome = name.toString();
            testCase.message = attributes.value(QLatin1String("message")).toString();
            testCase.type = attributes.value(QLatin1String("type")).toString();
            // readElementText consumes everything up to the matching end element, so nested
            // children become text and the loop never sees them.
            testCase.text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (name == QLatin1String("system-out")) {
            report.cases[current].systemOut = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    // On a parse error the cases read so far stay in report, and error reads "path:line: message".
    if (xml.hasError())
        report.error = QStringLiteral("%1:%2: %3").arg(path).arg(xml.lineNumber()).arg(xml.errorString());
    return report;
}

QJsonObject readJsonReport(const QString &path)
{
    QFile file(path);
    // An unreadable file and text that is not a JSON object both give an empty object, so callers
    // then find no testCases.
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

QList<QJsonObject> jsonTestCaseRuns(const QJsonObject &report, const QString &name)
{
    QList<QJsonObject> runs;
    const QJsonArray testCases = report.value(QStringLiteral("testCases")).toArray();
    for (const QJsonValue &testCase : testCases) {
        // Names must match exactly; an entry with no name compares as an empty string.
        if (testCase.toObject().value(QStringLiteral("name")).toString() == name)
            runs.append(testCase.toObject());
    }
    return runs;
}

QStringList resultLines(const QJsonObject &testCaseRun)
{
    QStringList lines;
    const QJsonArray results = testCaseRun.value(QStringLiteral("results")).toArray();
    for (const QJsonValue &value : results) {
        const QJsonObject result = value.toObject();
        if (result.value(QStringLiteral("type")).toString() == QLatin1String("attachment"))
            continue;
        // A missing field becomes empty, so {type:"pass", message:"real name"} gives "pass|real
        // name|".
        lines.append(result.value(QStringLiteral("type")).toString() + QLatin1Char('|')
                     + result.value(QStringLiteral("message")).toString() + QLatin1Char('|')
                     + result.value(QStringLiteral("detail")).toString());
    }
    return lines;
}

QList<QJsonObject> attachments(const QJsonObject &testCaseRun)
{
    QList<QJsonObject> found;
    const QJsonArray results = testCaseRun.value(QStringLiteral("results")).toArray();
    for (const QJsonValue &value : results) {
        if (value.toObject().value(QStringLiteral("type")).toString() == QLatin1String("attachment"))
            found << value.toObject();
    }
    return found;
}

} // namespace Pravik::Testing
