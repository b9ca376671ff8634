// What a test script pays per remote operation against a real application: the real server
// (lib/_pravikserver --local --listenfile), the real pravikrunner in test-case mode with
// --port, and hooktestapp (a Qt Widgets window with a button and a label) started by the
// script and hooked by libpravikhook.so, under QT_QPA_PLATFORM=offscreen.
//
//   propertyRead      label.text read 10000 times
//   buttonClick       clickButton(button) 1000 times, with the default --trace on-failure (a
//                     picture of the window after each click, deleted as the test case passes);
//                     the median of five rounds, each beside a round of buttonClickWithoutTrace
//   buttonClickWithoutTrace  buttonClick with --trace off: the click and its step alone
//   clickAround720    in a 1280x720 window, clickButton(button) and a click on the line edit
//                     in turn, 1000 clicks with the default --trace: the pointer moves with
//                     each; clickAround720WithoutTrace the same with --trace off
//   propertyReadPython, buttonClickPython  the same two as test.py scripts (goal: at most 1.2
//                     times the JavaScript figures)
//   boundCall         label.clearFocus(), a method bound by the hook's tables rather than
//                     listed by the meta-object, called 10000 times
//   metaCall          label.clear(), a slot without arguments or result like it, 10000
//                     times: the baseline of boundCall (goal: a ratio of about 1)
//   propertyReadWithCoverage  propertyRead with --enable-ui-coverage: what GUI coverage adds to
//                     an operation that uses no element (goal: at most 1.2 times propertyRead)
//   propertyRead720   propertyRead with the window at 1280x720
//   propertyReadWithVideo  propertyRead720 while --enable-video-capture records the window
//                     (goal: at most 1.25 times propertyRead720); counter video_fps: the frames
//                     of its video per second between the first and the last (goal: 20)
//   waitForStill      waitForObject of the button, on screen and still all along, as the
//                     first wait for it in a fresh application (the label was waited for
//                     before it); 20 applications, each started for one such wait
//   relayedRoundTrip  one blocking IPC call relayed by the same server to a peer and back,
//                     the floor a remote operation cannot go below
//
//   suiteTestCase     one test case of a generated suite of 50, each starting hooktestapp,
//                     waiting for its button and ending: the whole suite run through
//                     pravikrunner --testsuite, divided by 50
//   bareStart         starting hooktestapp without the hook and letting it quit once its
//                     window is shown, the floor of a test case that starts a program
//   hookStart         the same start with the hook: the bootstrap preloaded, the hook loaded
//                     and listening for an attaching test (which makes it start without a
//                     server); bareStartQt6 and hookStartQt6 the same with hooktestapp's
//                     Qt 6 build
//
// The time is taken inside the script, with Date.now() right around the loop, and handed
// back through test.log in the runner's JSON report. The other way, timing whole runs and
// subtracting a run with an empty loop, would take the difference of two figures of several
// seconds each (runner and AUT start-up, class registration, the object lookup), whose noise
// on a shared machine is larger than the loop itself; inside the script only the loop is
// timed and the empty loop's own cost (microseconds for 10000 turns) is negligible. A short
// warm-up before the loop keeps first-use costs (class records, name resolution) out of it.
//
// Each operation benchmark runs its test case once; its time per iteration is the time per
// operation, so "ratio propertyRead / relayedRoundTrip" reads as round trips per read. The
// counter per_rt of each operation is the same ratio against round trips measured right
// before and after its test case, the steadier figure when the machine's load changes.

#include "ratioreporter.h"
#include "relayedroundtrip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr int RoundTrips = 20000;
constexpr int NeighbourRoundTrips = 3000;
constexpr int Reads = 10000;
constexpr int Clicks = 1000;
constexpr int StillWaits = 20;
constexpr int SuiteTestCases = 50;
constexpr int BareStarts = 20;
constexpr int RunLimitMs = 600000;
const QString Marker = QStringLiteral("pravikbench ");

QTemporaryDir *s_dir = nullptr;
BenchServer *s_server = nullptr;

bool writeFile(const QString &path, const QString &text)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

// The script starts the AUT, warms up, times `operation` repeated `count` times and logs
// "pravikbench <count> <milliseconds>"; `check` then verifies that the operations did their work.
// setup: statements run after the wait, before the warm-up.
QString script(const QString &object, const QString &operation, int count, const QString &check,
               const QString &autArguments = QString(), const QString &setup = QString())
{
    return QStringLiteral("function main() {\n"
                          "    startApplication(\"hooktestapp%6\");\n"
                          "    var target = waitForObject(%1);\n"
                          "    var result;\n"
                          "    %7\n"
                          "    for (var w = 0; w < 20; ++w)\n"
                          "        %2;\n"
                          "    var start = Date.now();\n"
                          "    for (var i = 0; i < %3; ++i)\n"
                          "        %2;\n"
                          "    var elapsed = Date.now() - start;\n"
                          "    %4;\n"
                          "    test.log(\"%5\" + %3 + \" \" + elapsed);\n"
                          "}\n")
        .arg(object, operation)
        .arg(count)
        .arg(check, Marker, autArguments.isEmpty() ? QString() : QLatin1Char(' ') + autArguments, setup);
}

// script() in Python, timed with time.perf_counter().
QString pythonScript(const QString &object, const QString &operation, int count, const QString &check)
{
    return QStringLiteral("import time\n"
                          "\n"
                          "def main():\n"
                          "    startApplication(\"hooktestapp\")\n"
                          "    target = waitForObject(%1)\n"
                          "    result = None\n"
                          "    for w in range(20):\n"
                          "        %2\n"
                          "    start = time.perf_counter()\n"
                          "    for i in range(%3):\n"
                          "        %2\n"
                          "    elapsed = (time.perf_counter() - start) * 1000\n"
                          "    %4\n"
                          "    test.log(\"%5\" + \"%3 %f\" % elapsed)\n")
        .arg(object, operation)
        .arg(count)
        .arg(check, Marker);
}

// Each turn starts the application anew, so that the timed wait is the first one for its
// object in that application; the label is waited for first, so that the button has been on
// the screen, still, all along. The window is closed at the end of the turn, which ends the
// application.
QString stillWaitScript()
{
    return QStringLiteral("function main() {\n"
                          "    var elapsed = 0;\n"
                          "    for (var i = 0; i < %1; ++i) {\n"
                          "        var app = startApplication(\"hooktestapp\");\n"
                          "        waitForObject({type: \"QLabel\", objectName: \"label\"});\n"
                          "        var start = Date.now();\n"
                          "        waitForObject({type: \"QPushButton\", objectName: \"button\"});\n"
                          "        elapsed += Date.now() - start;\n"
                          "        closeWindow(waitForObject({type: \"QPushButton\", objectName: \"button\"}));\n"
                          "    }\n"
                          "    test.log(\"%2\" + %1 + \" \" + elapsed);\n"
                          "}\n")
        .arg(StillWaits)
        .arg(Marker);
}

bool writeSuite(const QString &folder)
{
    if (!writeFile(folder + QStringLiteral("/suite.conf"),
                   QStringLiteral("AUT=hooktestapp\nLANGUAGE=JavaScript\nWRAPPERS=Qt\nIMPLICITAUTSTART=false\n")))
        return false;
    for (int i = 0; i < SuiteTestCases; ++i) {
        if (!writeFile(folder + QStringLiteral("/tst_%1/test.js").arg(i, 2, 10, QLatin1Char('0')),
                       QStringLiteral("function main() {\n"
                                      "    startApplication(\"hooktestapp\");\n"
                                      "    waitForObject({type: \"QPushButton\", objectName: \"button\"});\n"
                                      "}\n")))
            return false;
    }
    return true;
}

void findMarker(const QJsonValue &value, QString *found)
{
    if (value.isString() && value.toString().startsWith(Marker)) {
        *found = value.toString();
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            findMarker(it.value(), found);
    } else if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            findMarker(item, found);
    }
}

// Runs pravikrunner in the mode `mode` ("--testcase", "--testsuite") on folder `name`,
// writing a JSON report; false with `error` set when it fails.
bool runRunner(const QString &mode, const QString &name, const QString &report, QString *error,
               const QStringList &options = {})
{
    QFile::remove(report);
    QProcess runner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PRAVIK_USER_SETTINGS_DIR"), s_dir->filePath(QStringLiteral("settings")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    runner.setProcessEnvironment(environment);
    runner.setProcessChannelMode(QProcess::MergedChannels);
    runner.start(QStringLiteral(PRAVIKRUNNER_PATH),
                 QStringList{"--port", QString::number(s_server->port()), mode, s_dir->filePath(name),
                             "--reportgen", "json," + report, "--exitCodeOnFail", "1", "--resultdir", s_dir->path()}
                     + options);
    if (!runner.waitForFinished(RunLimitMs)) {
        runner.kill();
        runner.waitForFinished(30000);
        *error = QStringLiteral("pravikrunner did not finish");
        return false;
    }
    const QByteArray output = runner.readAll();
    if (runner.exitStatus() != QProcess::NormalExit || runner.exitCode() != 0) {
        *error = QStringLiteral("pravikrunner failed (exit code %1):\n%2").arg(runner.exitCode()).arg(QString::fromLocal8Bit(output));
        return false;
    }
    return true;
}

// Runs test case `name` through pravikrunner; the seconds per operation, or a negative number
// with `error` set.
double runTestCase(const QString &name, QString *error, const QStringList &options = {})
{
    const QString report = s_dir->filePath(name + QStringLiteral(".json"));
    if (!runRunner(QStringLiteral("--testcase"), name, report, error, options))
        return -1;
    QFile file(report);
    QString line;
    if (file.open(QIODevice::ReadOnly))
        findMarker(QJsonDocument::fromJson(file.readAll()).object(), &line);
    const QStringList words = line.mid(Marker.size()).split(QLatin1Char(' '));
    bool countOk = false;
    bool millisecondsOk = false;
    const int count = words.value(0).toInt(&countOk);
    const double milliseconds = words.value(1).toDouble(&millisecondsOk);
    if (!countOk || !millisecondsOk || count <= 0) {
        *error = QStringLiteral("no timing in the report %1").arg(report);
        return -1;
    }
    return milliseconds / 1000.0 / count;
}

// Mean seconds of `calls` relayed round trips through the benchmark's server; negative on failure.
double roundTrips(int calls)
{
    RelayedRoundTrip roundTrip;
    if (!roundTrip.setUp(s_server->port()))
        return -1;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        if (!roundTrip.call())
            return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

void reportOperation(benchmark::State &state, double seconds, int count, double roundTrip)
{
    state.SetIterationTime(seconds);
    state.counters["us_per_op"] = seconds * 1e6;
    state.counters["ops"] = count;
    state.counters["rt_us"] = roundTrip * 1e6;
    state.counters["per_rt"] = seconds / roundTrip;
}

// On a machine shared with other work the load changes from one benchmark to the next, so
// each operation also takes the round trip right before and right after its test case:
// counter "per_rt" is the ratio against that neighbouring baseline.
void operation(benchmark::State &state, const char *testCase, int count, const QStringList &options = {})
{
    for (auto _ : state) {
        const double before = roundTrips(NeighbourRoundTrips);
        QString error;
        const double seconds = runTestCase(QString::fromLatin1(testCase), &error, options);
        const double after = roundTrips(NeighbourRoundTrips);
        if (seconds < 0 || before < 0 || after < 0) {
            state.SkipWithError(seconds < 0 ? qPrintable(error) : "round trip failed");
            break;
        }
        reportOperation(state, seconds, count, (before + after) / 2);
    }
}

void propertyRead(benchmark::State &state)
{
    operation(state, "tst_property_read", Reads);
}
BENCHMARK(propertyRead)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void propertyReadPython(benchmark::State &state)
{
    operation(state, "tst_property_read_py", Reads);
}
BENCHMARK(propertyReadPython)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void boundCall(benchmark::State &state)
{
    operation(state, "tst_bound_call", Reads);
}
BENCHMARK(boundCall)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void metaCall(benchmark::State &state)
{
    operation(state, "tst_meta_call", Reads);
}
BENCHMARK(metaCall)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void propertyReadWithCoverage(benchmark::State &state)
{
    operation(state, "tst_property_read", Reads, {QStringLiteral("--enable-ui-coverage")});
}
BENCHMARK(propertyReadWithCoverage)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void propertyRead720(benchmark::State &state)
{
    operation(state, "tst_property_read_720", Reads);
}
BENCHMARK(propertyRead720)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Frames of the newest video in the result folder per second, from its first frame to its
// last (ffprobe); negative when there is none.
double videoFramesPerSecond()
{
    const QFileInfoList videos = QDir(s_dir->path()).entryInfoList({QStringLiteral("video_*.mp4")}, QDir::Files,
                                                                   QDir::Time);
    if (videos.isEmpty())
        return -1;
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                            "packet=pts_time", "-of", "csv=p=0", videos.first().filePath()});
    if (!probe.waitForFinished(RunLimitMs))
        return -1;
    std::vector<double> times;
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        bool ok = false;
        const double time = line.trimmed().toDouble(&ok);
        if (ok)
            times.push_back(time);
    }
    // The first picture is placed at the recording's start and stands for the recorder's own
    // start-up until it came; the rate is that of the pictures from the first one taken on.
    if (times.size() < 3)
        return -1;
    std::sort(times.begin(), times.end());
    const double first = times[1];
    const double last = times.back();
    return last > first ? double(times.size() - 2) / (last - first) : -1;
}

void propertyReadWithVideo(benchmark::State &state)
{
    operation(state, "tst_property_read_720", Reads,
              {QStringLiteral("--enable-video-capture"), QStringLiteral("--video-retain"), QStringLiteral("always")});
    const double fps = videoFramesPerSecond();
    if (fps < 0)
        state.SkipWithError("no video was recorded (is ffprobe installed?)");
    else
        state.counters["video_fps"] = fps;
}
BENCHMARK(propertyReadWithVideo)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// What the trace adds to a click is a few percent, while one run of a test case is a fifth
// faster or slower than the next on a shared two-core machine, whatever it runs. So
// buttonClick runs the test case with the default trace and with --trace off in turn,
// PairedRounds times each (the order swapped every other round), and reports the median of
// its own; buttonClickWithoutTrace reports the median of the rounds without the trace, taken
// side by side with them. Run alone, buttonClickWithoutTrace measures itself. With
// PRAVIK_BENCH_ROUNDS set, every round's time per click is printed.
constexpr int PairedRounds = 5;
struct PairedMedian
{
    double seconds = -1;
    double roundTrip = -1;
};
PairedMedian s_clickWithoutTrace;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void buttonClick(benchmark::State &state)
{
    const QStringList withoutTrace = {QStringLiteral("--trace"), QStringLiteral("off")};
    for (auto _ : state) {
        const double before = roundTrips(NeighbourRoundTrips);
        std::vector<double> traced;
        std::vector<double> untraced;
        QString error;
        for (int round = 0; round < PairedRounds && error.isEmpty(); ++round) {
            for (const bool trace : {round % 2 == 0, round % 2 != 0}) {
                const double seconds = runTestCase(QStringLiteral("tst_button_click"), &error,
                                                   trace ? QStringList() : withoutTrace);
                if (seconds < 0)
                    break;
                (trace ? traced : untraced).push_back(seconds);
                if (qEnvironmentVariableIsSet("PRAVIK_BENCH_ROUNDS"))
                    std::fprintf(stderr, "%s %.0f\n", trace ? "traced" : "untraced", seconds * 1e6);
            }
        }
        const double after = roundTrips(NeighbourRoundTrips);
        if (!error.isEmpty() || before < 0 || after < 0) {
            state.SkipWithError(!error.isEmpty() ? qPrintable(error) : "round trip failed");
            break;
        }
        reportOperation(state, median(traced), Clicks, (before + after) / 2);
        state.counters["rounds"] = PairedRounds;
        s_clickWithoutTrace = {median(untraced), (before + after) / 2};
    }
}
BENCHMARK(buttonClick)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void buttonClickWithoutTrace(benchmark::State &state)
{
    if (s_clickWithoutTrace.seconds < 0) {
        operation(state, "tst_button_click", Clicks, {QStringLiteral("--trace"), QStringLiteral("off")});
        return;
    }
    for (auto _ : state) {
        reportOperation(state, s_clickWithoutTrace.seconds, Clicks, s_clickWithoutTrace.roundTrip);
        state.counters["rounds"] = PairedRounds;
    }
}
BENCHMARK(buttonClickWithoutTrace)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void buttonClickPython(benchmark::State &state)
{
    operation(state, "tst_button_click_py", Clicks);
}
BENCHMARK(buttonClickPython)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void clickAround720(benchmark::State &state)
{
    operation(state, "tst_click_around_720", Clicks);
}
BENCHMARK(clickAround720)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void clickAround720WithoutTrace(benchmark::State &state)
{
    operation(state, "tst_click_around_720", Clicks, {QStringLiteral("--trace"), QStringLiteral("off")});
}
BENCHMARK(clickAround720WithoutTrace)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void waitForStill(benchmark::State &state)
{
    operation(state, "tst_wait_still", StillWaits);
}
BENCHMARK(waitForStill)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The whole suite's run, per test case: runner start, each test case's child runner, its
// application's start, the wait, the end, the reports.
void suiteTestCase(benchmark::State &state)
{
    for (auto _ : state) {
        QString error;
        const auto start = std::chrono::steady_clock::now();
        if (!runRunner(QStringLiteral("--testsuite"), QStringLiteral("suite_start_wait"),
                       s_dir->filePath(QStringLiteral("suite.json")), &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds / SuiteTestCases);
        state.counters["test_cases"] = SuiteTestCases;
    }
}
BENCHMARK(suiteTestCase)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Starts program (a build of hooktestapp) until its window is shown, with the hook or without.
void timeStarts(benchmark::State &state, const QString &program, bool hooked)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (hooked) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) {
            state.SkipWithError("no free port for the hook to listen on");
            return;
        }
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BOOTSTRAP_PATH));
        environment.insert(QStringLiteral("PRAVIK_ATTACH_PORT"), QString::number(probe.serverPort()));
        environment.insert(QStringLiteral("PRAVIK_ATTACH_TOKEN"), QStringLiteral("bench"));
    }
    for (auto _ : state) {
        QProcess aut;
        aut.setProcessEnvironment(environment);
        aut.start(program, {QStringLiteral("--quit-when-shown")});
        if (!aut.waitForFinished(RunLimitMs) || aut.exitStatus() != QProcess::NormalExit || aut.exitCode() != 0) {
            state.SkipWithError("hooktestapp --quit-when-shown did not end by itself");
            break;
        }
    }
}

void bareStart(benchmark::State &state)
{
    timeStarts(state, QStringLiteral(HOOKTESTAPP_PATH), false);
}
BENCHMARK(bareStart)->Iterations(BareStarts)->UseRealTime()->Unit(benchmark::kMillisecond);

void hookStart(benchmark::State &state)
{
    timeStarts(state, QStringLiteral(HOOKTESTAPP_PATH), true);
}
BENCHMARK(hookStart)->Iterations(BareStarts)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef HOOKTESTAPP_QT6_PATH
void bareStartQt6(benchmark::State &state)
{
    timeStarts(state, QStringLiteral(HOOKTESTAPP_QT6_PATH), false);
}
BENCHMARK(bareStartQt6)->Iterations(BareStarts)->UseRealTime()->Unit(benchmark::kMillisecond);

void hookStartQt6(benchmark::State &state)
{
    timeStarts(state, QStringLiteral(HOOKTESTAPP_QT6_PATH), true);
}
BENCHMARK(hookStartQt6)->Iterations(BareStarts)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

void relayedRoundTrip(benchmark::State &state)
{
    measureRelayedRoundTrips(state, s_server->port());
}
BENCHMARK(relayedRoundTrip)->Iterations(RoundTrips)->UseRealTime()->Unit(benchmark::kMicrosecond);

bool prepare(QTemporaryDir &dir)
{
    const QString aut = QStringLiteral(HOOKTESTAPP_PATH);
    QString quoted = aut;
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("\""), QLatin1String("\\\""));
    return dir.isValid()
           && writeFile(dir.filePath(QStringLiteral("settings/ver1/server.ini")),
                        QStringLiteral("[General]\nAUTs/hooktestapp = \"%1\"\n").arg(quoted))
           && writeFile(dir.filePath(QStringLiteral("tst_property_read/test.js")),
                        script(QStringLiteral("{type: \"QLabel\", objectName: \"label\"}"),
                               QStringLiteral("result = target.text"), Reads,
                               QStringLiteral("test.compare(result, \"idle\")")))
           && writeFile(dir.filePath(QStringLiteral("tst_bound_call/test.js")),
                        script(QStringLiteral("{type: \"QLabel\", objectName: \"label\"}"),
                               QStringLiteral("target.clearFocus()"), Reads,
                               QStringLiteral("test.compare(target.hasFocus(), false)")))
           && writeFile(dir.filePath(QStringLiteral("tst_meta_call/test.js")),
                        script(QStringLiteral("{type: \"QLabel\", objectName: \"label\"}"),
                               QStringLiteral("target.clear()"), Reads,
                               QStringLiteral("test.compare(target.text, \"\")")))
           && writeFile(dir.filePath(QStringLiteral("tst_property_read_720/test.js")),
                        script(QStringLiteral("{type: \"QLabel\", objectName: \"label\"}"),
                               QStringLiteral("result = target.text"), Reads,
                               QStringLiteral("test.compare(result, \"idle\")"), QStringLiteral("--size 1280x720")))
           && writeFile(dir.filePath(QStringLiteral("tst_button_click/test.js")),
                        script(QStringLiteral("{type: \"QPushButton\", objectName: \"button\"}"),
                               QStringLiteral("clickButton(target)"), Clicks,
                               QStringLiteral("test.compare(findObject({type: \"QLabel\", objectName: "
                                              "\"label\"}).text, \"pressed: \")")))
           && writeFile(dir.filePath(QStringLiteral("tst_click_around_720/test.js")),
                        script(QStringLiteral("{type: \"QPushButton\", objectName: \"button\"}"),
                               QStringLiteral("i % 2 ? mouseClick(edit) : clickButton(target)"), Clicks,
                               QStringLiteral("test.compare(edit.hasFocus(), true)"),
                               QStringLiteral("--size 1280x720"),
                               QStringLiteral("var edit = waitForObject({type: \"QLineEdit\", objectName: \"edit\"});")))
           && writeFile(dir.filePath(QStringLiteral("tst_property_read_py/test.py")),
                        pythonScript(QStringLiteral("{\"type\": \"QLabel\", \"objectName\": \"label\"}"),
                                     QStringLiteral("result = target.text"), Reads,
                                     QStringLiteral("test.compare(result, \"idle\")")))
           && writeFile(dir.filePath(QStringLiteral("tst_button_click_py/test.py")),
                        pythonScript(QStringLiteral("{\"type\": \"QPushButton\", \"objectName\": \"button\"}"),
                                     QStringLiteral("clickButton(target)"), Clicks,
                                     QStringLiteral("test.compare(findObject({\"type\": \"QLabel\", \"objectName\": "
                                                    "\"label\"}).text, \"pressed: \")")))
           && writeFile(dir.filePath(QStringLiteral("tst_wait_still/test.js")), stillWaitScript())
           && writeSuite(dir.filePath(QStringLiteral("suite_start_wait")));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    BenchServer server;
    if (!prepare(dir)) {
        std::fprintf(stderr, "bench_hook: could not write the test cases into a temporary folder\n");
        return 1;
    }
    const QString settings = dir.filePath(QStringLiteral("settings"));
    if (!server.start(settings, {QStringLiteral("QT_QPA_PLATFORM=offscreen")})) {
        std::fprintf(stderr, "bench_hook: could not start %s\n", PRAVIKSERVER_PATH);
        return 1;
    }
    s_dir = &dir;
    s_server = &server;
    RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{
        {"propertyRead", "relayedRoundTrip"}, {"buttonClick", "relayedRoundTrip"}, {"waitForStill", "relayedRoundTrip"},
        {"propertyReadPython", "propertyRead"}, {"buttonClickPython", "buttonClick"},
        {"buttonClick", "buttonClickWithoutTrace"}, {"clickAround720", "clickAround720WithoutTrace"},
        {"suiteTestCase", "bareStart"}, {"propertyReadWithCoverage", "propertyRead"}, {"boundCall", "metaCall"},
        {"propertyReadWithVideo", "propertyRead720"}, {"hookStart", "bareStart"}, {"hookStartQt6", "bareStartQt6"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    server.stop();
    return 0;
}
