// The merge of shards' json reports, which come from other machines. The input is several
// reports separated by lines of "----"; whatever they hold, the merge either refuses them
// or keeps every test case of every report, and its result writes and reads back.

#include "testlib/jsonreportgenerator.h"
#include "testlib/jsonreportreader.h"
#include "testlib/reportmerge.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void discardMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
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
    std::vector<Pravik::ReportMerge::Report> reports;
    size_t testCases = 0;
    int number = 0;
    for (const QByteArray &part : input.split('\n')) {
        if (part == "----" || reports.empty()) {
            reports.push_back({QStringLiteral("report%1.json").arg(++number), QByteArray()});
            if (part == "----")
                continue;
        }
        reports.back().json += part + '\n';
    }
    for (const Pravik::ReportMerge::Report &report : reports) {
        const Pravik::FunctionCallResult<Pravik::TestRunRecord> read = Pravik::JsonReportReader::read(report.json);
        if (!read.failed())
            testCases += read.value().testCases.size();
    }

    const Pravik::FunctionCallResult<Pravik::TestRunRecord> merged = Pravik::ReportMerge::merge(reports);
    if (merged.failed()) {
        if (merged.errorText().isEmpty())
            __builtin_trap();
        return 0;
    }
    if (merged.value().testCases.size() != testCases)
        __builtin_trap();
    const Pravik::FunctionCallResult<Pravik::TestRunRecord> again = Pravik::JsonReportReader::read(
        Pravik::JsonReportGenerator::toJson(merged.value(), Pravik::TestType::TestSuite));
    if (again.failed() || again.value().testCases.size() != testCases)
        __builtin_trap();
    return 0;
}
