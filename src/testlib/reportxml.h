#pragma once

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
// name, directory, start, end, duration, status, attempt, complete, then <summary>,
// <description> and <counts>.
void testCaseHeader(QXmlStreamWriter &writer, const TestCaseRecord &testCase);
// <suite name start end duration> with <counts>, left open.
void startSuite(QXmlStreamWriter &writer, const TestRunRecord &run);
void startDocument(QXmlStreamWriter &writer, const QString &version);

} // namespace Pravik::ReportXml
