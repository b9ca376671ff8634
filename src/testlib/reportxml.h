#pragma once

#include "testlib/testcaseoutcome.h"
#include "testlib/testrecord.h"

#include <QXmlStreamWriter>

namespace Pravik::ReportXml {

// Every text goes through ReportText::xmlSafe().
void attribute(QXmlStreamWriter &writer, const QString &name, const QString &value);
void textElement(QXmlStreamWriter &writer, const QString &name, const QString &text);

// <counts testcases=".." passes=".." .../>; testCases < 0 leaves that attribute out.
void counts(QXmlStreamWriter &writer, const ResultCounts &counts, int testCases);
// The attributes and children shared by both XML formats: type, code, time, duration,
// then <message>, <detail>, one <location> per call-stack frame and <file>.
void entryContent(QXmlStreamWriter &writer, const ResultEntry &entry);
// name, directory, start, end, duration, status, attempt, complete, final, then <summary>,
// <description> and <counts>. The last run of a test case (outcome given) also carries the
// test case's outcome ("flaky" for a pass on a retry) and, after retries, its <attempts>.
void testCaseHeader(QXmlStreamWriter &writer, const TestCaseRecord &testCase, const TestCaseOutcome *outcome);
// <suite name start end duration> with <counts> (test cases counted once) and <outcomes>,
// left open.
void startSuite(QXmlStreamWriter &writer, const TestRunRecord &run, const OutcomeCounts &outcomes);
void startDocument(QXmlStreamWriter &writer, const QString &version);

} // namespace Pravik::ReportXml
