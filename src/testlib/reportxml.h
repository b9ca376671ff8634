#pragma once

#include "testlib/settledtestcases.h"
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
// settled: see DocumentReportGenerator::renderDocument().
QByteArray document(const QString &version, const TestRunRecord &run, SettledTestCases *settled,
                    const std::function<void(QXmlStreamWriter &writer, const TestCaseRecord &testCase)> &body);

// Writes count sibling elements, the i-th by write(writer, i), depth elements deep in the
// auto-formatted document of writer. With settled, every one after the first is put in as
// the text kept under key(i), rendered on its own when none is: after an element's end an
// auto-formatting writer stands where it would stand after any other, so the text of an
// element rendered at the same depth is the text the writer would write. (The first may
// follow a start tag that the writer has not closed yet, so it goes through the writer.)
// Each write() must end its element.
void writeParts(QXmlStreamWriter &writer, int depth, size_t count, SettledTestCases *settled,
                const std::function<QByteArray(size_t i)> &key,
                const std::function<void(QXmlStreamWriter &writer, size_t i)> &write);

} // namespace Pravik::ReportXml
