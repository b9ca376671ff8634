/*
 * Reads arbitrary bytes as a JSON test-run report and skips input that does not read. A report
 * that reads must survive regenerating and rereading its JSON with the same counts of test cases,
 * entries and steps. Its XML3, JUnit and HTML renderings must be well-formed XML. Each entry
 * formatted for stdout must hold no control characters.
 */
#include "testlib/htmlreportgenerator.h"
#include "testlib/jsonreportgenerator.h"
#include "testlib/jsonreportreader.h"
#include "testlib/junitreportgenerator.h"
#include "testlib/stdoutreportgenerator.h"
#include "testlib/xml3reportgenerator.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <cstddef>
#include <cstdint>

namespace {

// Installed as the Qt message handler, so logging from the code under test prints nothing.
void discardMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
}

// Whatever a child runner's report holds, every format made from it must be well-formed.
void checkWellFormed(const QByteArray &document)
{
    QXmlStreamReader reader(document);
    while (!reader.atEnd())
        reader.readNext();
    // Any XML error, a document that ends early among them, traps.
    if (reader.hasError())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(&discardMessage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<int>(size));
    // Input that fails to read is not an error here; only a report that reads goes on to the
    // checks.
    Pravik::FunctionCallResult<Pravik::TestRunRecord> read = Pravik::JsonReportReader::read(input);
    if (read.failed())
        return 0;
    const Pravik::TestRunRecord &run = read.value();
    // One default-constructed target is shared by every generator below.
    const Pravik::ReportTarget standardOutput;

    // Writing and reading again keeps every test case and entry.
    Pravik::FunctionCallResult<Pravik::TestRunRecord> again =
        Pravik::JsonReportReader::read(Pravik::JsonReportGenerator::toJson(run, Pravik::TestType::TestSuite));
    // Test cases are compared by index, so the reader must keep them in the order they were
    // written.
    if (again.failed() || again.value().testCases.size() != run.testCases.size())
        __builtin_trap();
    for (size_t i = 0; i < run.testCases.size(); ++i) {
        if (again.value().testCases[i].entries.size() != run.testCases[i].entries.size()
            || again.value().testCases[i].steps.size() != run.testCases[i].steps.size())
            __builtin_trap();
    }

    checkWellFormed(Pravik::Xml3ReportGenerator(standardOutput).render(run));
    checkWellFormed(Pravik::JUnitReportGenerator(QStringLiteral("junit"), standardOutput).render(run));
    checkWellFormed(Pravik::HtmlReportGenerator(standardOutput).render(run));
    for (const Pravik::TestCaseRecord &testCase : run.testCases) {
        for (const Pravik::ResultEntry &entry : testCase.entries) {
            const QString line = Pravik::StdoutReportGenerator::formatEntry(entry, 0);
            for (const QChar c : line) {
                // Traps on any C0 control character, newline and tab among them, or on DEL.
                if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                    __builtin_trap();
            }
        }
    }
    return 0;
}
