// What a suite's report files cost while the suite runs. The suite runner rewrites its report
// files as test cases end (after each of the first 50, then after each fiftieth part of those
// so far), so that a run that dies leaves the report of what it finished.
//
//   rewrites     300 test cases handed to a TestResult one at a time, as the suite runner does,
//                with reports in every document format (xml2.2, xml3.5, junit, json1.2, html)
//                written to files; then the run finishes (the final write)
//   oneReport    the baseline: the same finished run written once in each format, so
//                "ratio rewrites / oneReport" is how many whole reports the rewrites cost
//                (about 170 rewrites, of files half their final size on average)
//   coverageRewrites   the same run, each test case with a GUI coverage report attached
//                (coverage_N.xml, a window of 60 elements), written as the coverage and
//                coveragejson reports as test cases end; coverageOneReport, its baseline,
//                writes the finished run once in both
//
// Each test case has 16 steps (every fourth with a picture), two nested sections with six
// checks and five logs, an attachment and a video; every twentieth one fails and passes on a
// retry. Counters: cpu_ms, the process's processor time per iteration (the rewrites' file
// writes wait for the disk, which the wall time counts and the processor time does not);
// mb, the size of the five finished reports; coverage_reads, the bytes the process read per
// iteration divided by the bytes of all coverage reports: how many times each report was read.

#include "ratioreporter.h"

#include "testlib/multireportgenerator.h"
#include "testlib/testreportgenerator.h"
#include "testlib/testreportgeneratorfactory.h"
#include "testlib/testresult.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <time.h>

namespace {

using namespace Pravik;

constexpr int TestCases = 300;
constexpr int StepsPerTestCase = 16;
constexpr int CoverageElements = 60;

const QTemporaryDir &benchDir()
{
    static QTemporaryDir dir;
    return dir;
}

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

ResultEntry entry(const QDateTime &time, ResultType type, const QString &message, const QString &detail = QString(),
                  int line = 0)
{
    ResultEntry e;
    e.time = time;
    e.type = type;
    e.message = message;
    e.detail = detail;
    if (line > 0)
        e.callStack = {LineInfo(QStringLiteral("/suites/suite_big/tst_x/test.js"), line),
                       LineInfo(QStringLiteral("/suites/suite_big/shared/scripts/lib.js"), line + 100)};
    return e;
}

TestCaseRecord testCase(int index, int attempt, bool fails, const QDateTime &start)
{
    TestCaseRecord record;
    record.name = QStringLiteral("tst_case_%1").arg(index, 3, 10, QLatin1Char('0'));
    record.directory = QStringLiteral("/suites/suite_big/") + record.name;
    record.summary = QStringLiteral("Fills the order form of customer %1").arg(index);
    record.startTime = start;
    record.retryAttempt = attempt;
    record.complete = true;
    QDateTime t = start;
    auto next = [&t] { return t = t.addMSecs(40); };
    for (int i = 0; i < StepsPerTestCase; ++i) {
        TestStep step;
        step.action = i == 0 ? QStringLiteral("startApplication") : i % 2 ? QStringLiteral("waitForObject")
                                                                          : QStringLiteral("clickButton");
        step.target = QStringLiteral(":Orders.customer_%1_QLineEdit").arg(i);
        step.time = next();
        step.offsetMs = start.msecsTo(step.time);
        step.videoOffsetMs = step.offsetMs + 100;
        step.durationMs = 12 + i;
        step.location = LineInfo(record.directory + QStringLiteral("/test.js"), 10 + i);
        if (i % 4 == 3)
            step.picture = benchDir().filePath(QStringLiteral("trace/%1_%2.png").arg(record.name).arg(i));
        record.steps.push_back(step);
    }
    record.entries.push_back(entry(next(), ResultType::SectionStart, QStringLiteral("Open the order form")));
    for (int i = 0; i < 5; ++i)
        record.entries.push_back(entry(next(), ResultType::Pass, QStringLiteral("Field %1 shown").arg(i),
                                       QStringLiteral("Comparing \"%1\" & <value>").arg(i), 30 + i));
    record.entries.push_back(entry(next(), ResultType::SectionStart, QStringLiteral("Fill it in")));
    for (int i = 0; i < 5; ++i)
        record.entries.push_back(entry(next(), ResultType::Log, QStringLiteral("typed %1 characters").arg(i * 7)));
    record.entries.push_back(entry(next(), ResultType::SectionEnd, QStringLiteral("Fill it in")));
    record.entries.push_back(entry(next(), fails ? ResultType::Fail : ResultType::Pass, QStringLiteral("Total shown"),
                                   QStringLiteral("expected 10\nactual %1").arg(fails ? 9 : 10), 60));
    record.entries.push_back(entry(next(), ResultType::SectionEnd, QStringLiteral("Open the order form")));
    ResultEntry shot = entry(next(), ResultType::Attachment, QStringLiteral("Screenshot"));
    shot.file = benchDir().filePath(record.name + QStringLiteral("/shot.png"));
    record.entries.push_back(shot);
    ResultEntry video = entry(next(), ResultType::Attachment, QStringLiteral("Video of the test case"));
    video.file = benchDir().filePath(record.name + QStringLiteral("/video.mp4"));
    video.durationMs = int(start.msecsTo(video.time));
    record.entries.push_back(video);
    record.endTime = next();
    return record;
}

// The records in the order the suite runner hands them over: a retry right after its first run.
const std::vector<TestCaseRecord> &records()
{
    static std::vector<TestCaseRecord> list;
    if (!list.empty())
        return list;
    QDateTime start(QDate(2026, 1, 10), QTime(10, 0, 0), Qt::UTC);
    for (int i = 0; i < TestCases; ++i) {
        const bool flaky = i % 20 == 7;
        list.push_back(testCase(i, 0, flaky, start));
        start = list.back().endTime;
        if (flaky) {
            list.push_back(testCase(i, 1, false, start));
            start = list.back().endTime;
        }
    }
    return list;
}

// A coverage report of the order form: a window of CoverageElements buttons, of which the
// test case of the given index used a few.
QByteArray coverageReport(int index)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"1.0\" application=\"orders\">"
                     "<execution><state>\n<element id=\"w\" type=\"window\" class=\"QMainWindow\">"
                     "<realname>{type='QMainWindow' title='Orders'}</realname><superclass/>"
                     "<abstractProperties><visual isTopLevel=\"1\"/><text>Orders</text></abstractProperties>"
                     "<children>\n";
    for (int i = 0; i < CoverageElements; ++i) {
        const QByteArray n = QByteArray::number(i);
        xml += "<element id=\"w/b" + n + "\" type=\"button\" class=\"QPushButton\"><realname>{text='Field " + n
               + "' type='QPushButton'}</realname><superclass/><abstractProperties><visual isTopLevel=\"0\"/><text>Field "
               + n + "</text></abstractProperties><coveragedata><coverage name=\"clicked\">"
               + QByteArray::number((i + index) % 7 == 0 ? 1 : 0) + "</coverage><coverage name=\"pressed\">0</coverage>"
               + "</coveragedata></element>\n";
    }
    return xml + "</children></element>\n</state></execution></ui>\n";
}

// The records of records(), each with a coverage report attached, written to the bench's folder.
const std::vector<TestCaseRecord> &coverageRecords()
{
    static std::vector<TestCaseRecord> list;
    if (!list.empty())
        return list;
    list = records();
    for (size_t i = 0; i < list.size(); ++i) {
        ResultEntry report = entry(list[i].endTime, ResultType::Attachment, QStringLiteral("GUI Coverage Result"));
        report.file = benchDir().filePath(QStringLiteral("coverage_%1.xml").arg(i + 1));
        QFile file(report.file);
        if (!file.open(QIODevice::WriteOnly) || file.write(coverageReport(int(i))) < 0)
            return list = {};
        list[i].entries.push_back(report);
    }
    return list;
}

qint64 coverageBytes()
{
    qint64 bytes = 0;
    for (const TestCaseRecord &record : coverageRecords())
        bytes += QFileInfo(record.entries.back().file).size();
    return bytes;
}

// The bytes this process has read from files and sockets so far.
qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return 0;
}

TestReportGenerator *generators(const QStringList &names)
{
    const QDir dir(benchDir().path());
    QStringList specs;
    for (const QString &name : names)
        specs << name + QLatin1Char(',') + dir.filePath(QStringLiteral("report.") + name);
    QString error;
    const FunctionCallResult<TestReportGenerator *> made =
        TestReportGeneratorFactory::create(specs, &error, TestType::TestSuite);
    return made.succeeded() ? made.value() : nullptr;
}

const QStringList &documentFormats()
{
    static const QStringList formats{QStringLiteral("xml2.2"), QStringLiteral("xml3.5"), QStringLiteral("junit"),
                                     QStringLiteral("json"), QStringLiteral("html")};
    return formats;
}

const QStringList &coverageFormats()
{
    static const QStringList formats{QStringLiteral("coverage"), QStringLiteral("coveragejson")};
    return formats;
}

qint64 reportBytes(const QStringList &formats)
{
    qint64 bytes = 0;
    for (const QString &name : formats)
        bytes += QFileInfo(QDir(benchDir().path()).filePath(QStringLiteral("report.") + name)).size();
    return bytes;
}

void rewriteRun(benchmark::State &state, const std::vector<TestCaseRecord> &run, const QStringList &formats)
{
    if (run.empty()) {
        state.SkipWithError("cannot write the coverage reports");
        return;
    }
    double cpuMs = 0;
    const qint64 readBefore = bytesRead();
    for (auto _ : state) {
        const double before = processCpuMs();
        TestResult result(generators(formats));
        if (!result.reportGenerator()) {
            state.SkipWithError("cannot make the report generators");
            return;
        }
        result.setSuiteName(QStringLiteral("suite_big"));
        for (const TestCaseRecord &record : run)
            result.addTestCase(record);
        if (!result.finish()) {
            state.SkipWithError("a report could not be written");
            return;
        }
        cpuMs += processCpuMs() - before;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    state.counters["mb"] = benchmark::Counter(double(reportBytes(formats)) / 1e6);
    if (formats == coverageFormats())
        state.counters["coverage_reads"] =
            benchmark::Counter(double(bytesRead() - readBefore) / double(coverageBytes()), benchmark::Counter::kAvgIterations);
}

void writeOnce(benchmark::State &state, const std::vector<TestCaseRecord> &records, const QStringList &formats)
{
    if (records.empty()) {
        state.SkipWithError("cannot write the coverage reports");
        return;
    }
    TestRunRecord run;
    run.suiteName = QStringLiteral("suite_big");
    run.testCases = records;
    run.startTime = run.testCases.front().startTime;
    run.endTime = run.testCases.back().endTime;
    double cpuMs = 0;
    const qint64 readBefore = bytesRead();
    for (auto _ : state) {
        const double before = processCpuMs();
        std::unique_ptr<TestReportGenerator> generator(generators(formats));
        QString error;
        if (!generator || !generator->writeReport(run, true, FileReplacement::Flush::ToDisk, &error)) {
            state.SkipWithError("a report could not be written");
            return;
        }
        cpuMs += processCpuMs() - before;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    state.counters["mb"] = benchmark::Counter(double(reportBytes(formats)) / 1e6);
    if (formats == coverageFormats())
        state.counters["coverage_reads"] =
            benchmark::Counter(double(bytesRead() - readBefore) / double(coverageBytes()), benchmark::Counter::kAvgIterations);
}

void rewrites(benchmark::State &state)
{
    rewriteRun(state, records(), documentFormats());
}
BENCHMARK(rewrites)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void oneReport(benchmark::State &state)
{
    writeOnce(state, records(), documentFormats());
}
BENCHMARK(oneReport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void coverageRewrites(benchmark::State &state)
{
    rewriteRun(state, coverageRecords(), coverageFormats());
}
BENCHMARK(coverageRewrites)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void coverageOneReport(benchmark::State &state)
{
    writeOnce(state, coverageRecords(), coverageFormats());
}
BENCHMARK(coverageOneReport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

PRAVIK_BENCHMARK_MAIN_WITH_RATIOS({"rewrites", "oneReport"}, {"coverageRewrites", "coverageOneReport"})
