#pragma once

#include "testlib/testcaseoutcome.h"
#include "testlib/testrecord.h"

#include <QByteArray>
#include <QXmlStreamWriter>

#include <functional>

namespace Pravik::ReportXml {

// Every text goes through ReportText::xmlSafe().
void attribute(QXmlStreamWriter &writer, const QString &name, const QString &value);
void textElement(QXmlStreamWriter &writer, const QString &name, const QString &text);

// <counts testcases=".." passes=".." .../>; testCases < 0 leaves that attribute out.
void counts(QXmlStreamWriter &writer, const ResultCounts &counts, int testCases);
// The attributes and children shared by both XML formats: type, code, time, duration,
// then <message>, <detail>, one <location> per call-stack frame and <file>.
void entryContent(QXmlStreamWriter &writer, const ResultEntry &entry);
// A whole document of the XML formats: the suite with its counts and outcomes, then each run
// of a test case as <testcase> with its header (name, directory, times, status, attempt,
// <summary>, <description>, <counts>; the last run of a test case also its outcome, "flaky"
// for a pass on a retry, and after retries its <attempts>), followed by what body writes.
QByteArray document(const QString &version, const TestRunRecord &run,
                    const std::function<void(QXmlStreamWriter &writer, const TestCaseRecord &testCase)> &body);

} // namespace Pravik::ReportXml
