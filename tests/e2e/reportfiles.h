#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

namespace Pravik::Testing {

// One <testcase> of a JUnit report: outcome is "failure", "error", "skipped" or empty (passed).
struct JUnitCase
{
    QString outcome;
    QString message;
    QString type;
    QString text;
    QString systemOut;
};

struct JUnitReport
{
    QString error; // why the file could not be read; empty when it was
    int tests = -1;
    int failures = -1;
    int errors = -1;
    int skipped = -1;
    QStringList order;
    QMap<QString, JUnitCase> cases;
};

JUnitReport readJUnitReport(const QString &path);

// The parsed JSON report; an empty object when the file is missing or no JSON object.
QJsonObject readJsonReport(const QString &path);
// Every run of the named test case in the JSON report, in report order (retries included).
QList<QJsonObject> jsonTestCaseRuns(const QJsonObject &report, const QString &name);
// The results of one run as "type|message|detail" lines, for readable comparisons; the
// attachments (screenshots, videos, coverage reports) are left out, see attachments().
QStringList resultLines(const QJsonObject &testCaseRun);
// The attachment entries of one run, in report order.
QList<QJsonObject> attachments(const QJsonObject &testCaseRun);

} // namespace Pravik::Testing
