// --merge-reports: the json reports of a suite's shards, run on several machines, written
// in every format as the reports of one run.

#include "runner/console.h"
#include "runner/optionvalues.h"
#include "runner/reportgeneratorlist.h"
#include "runner/resultlog.h"
#include "runner/testmodes.h"
#include "shared/getopt.h"
#include "testlib/reportmerge.h"
#include "testlib/testreportgeneratorfactory.h"
#include "testlib/testresult.h"

#include <QDir>
#include <QFile>

namespace Pravik {

namespace {

// Reports of thousands of test cases are a few megabytes; a file far beyond that is no report.
const qint64 s_maximumReportSize = 512 * 1024 * 1024;

// Reads the whole report; false when it is larger than the limit. A pipe or a device has no
// size to check beforehand (/dev/zero never ends), so it is read in pieces up to the limit.
bool readReport(QFile &file, QByteArray *content)
{
    if (!file.isSequential()) {
        if (file.size() > s_maximumReportSize)
            return false;
        *content = file.readAll();
        return true;
    }
    while (content->size() <= s_maximumReportSize) {
        const QByteArray piece = file.read(qMin<qint64>(1024 * 1024, s_maximumReportSize + 1 - content->size()));
        if (piece.isEmpty())
            break;
        *content += piece;
    }
    return content->size() <= s_maximumReportSize;
}

} // namespace

int runMergeReportsMode(const QStringList &arguments, const ProcessSettings &)
{
    QStringList reportGen, files;
    QString resultDir, exitCodeOnFail;
    GetOpt parser(arguments);
    parser.addRepeatableOption(QStringLiteral("reportgen"), &reportGen);
    parser.addOption(QStringLiteral("resultdir"), &resultDir);
    parser.addOption(QStringLiteral("exitCodeOnFail"), &exitCodeOnFail);
    parser.addArgumentList(&files);
    if (!parser.parse())
        return 1;
    int failureCode = -1;
    bool exitCodeOnFailGiven = false;
    if (!takeExitCodeOnFail(parser, exitCodeOnFail, &failureCode, &exitCodeOnFailGiven))
        return 1;
    const auto fail = [failureCode](const QString &message) {
        Console::printError(message);
        return failureCode;
    };
    if (files.isEmpty())
        return fail(QStringLiteral("No reports to merge. Expected the json reports of the shards after the options."));

    std::vector<ReportMerge::Report> reports;
    for (const QString &path : qAsConst(files)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("Cannot read the report %1: %2").arg(path, file.errorString()));
        QByteArray content;
        if (!readReport(file, &content))
            return fail(QStringLiteral("%1: larger than %2 bytes; not a report").arg(path).arg(s_maximumReportSize));
        if (file.error() != QFileDevice::NoError)
            return fail(QStringLiteral("Cannot read the report %1: %2").arg(path, file.errorString()));
        reports.push_back({path, content});
    }
    FunctionCallResult<TestRunRecord> merged = ReportMerge::merge(reports);
    if (merged.failed())
        return fail(merged.errorText());

    const QString resultDirectory =
        resultDir.isEmpty() ? QString() : QDir::cleanPath(QDir::current().absoluteFilePath(resultDir));
    QString error;
    const FunctionCallResult<TestReportGenerator *> generator = TestReportGeneratorFactory::create(
        reportGeneratorsForResultDirectory(reportGen, resultDirectory), &error, TestType::TestSuite);
    if (!error.isEmpty())
        return fail(error);

    TestRunRecord &run = merged.value();
    TestResult result(generator.value());
    result.setSuiteName(run.suiteName);
    result.setRunTimes(run.startTime, run.endTime);
    result.addTestCases(std::move(run.testCases));
    if (!result.finish())
        return ResultLog::s_reportNotWrittenExitCode;
    if (exitCodeOnFailGiven && result.hasFailure() && !result.isSuccessfulRetry())
        return failureCode;
    return 0;
}

} // namespace Pravik
