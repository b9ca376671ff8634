// Suites at scale, through the real pravikrunner --testsuite --local (its own private server),
// under QT_QPA_PLATFORM=offscreen.
//
//   suiteJobs2    a generated suite of 32 test cases, each starting hooktestapp (hooked),
//                 waiting for its button, clicking it 20 times and checking the label, run
//                 with --jobs 2
//   suiteSerial   the same suite one test case at a time: the baseline, measured in the same
//                 run, so "ratio suiteSerial / suiteJobs2" is the speed-up of two jobs (goal
//                 at least 1.7 on a two-core machine)
//   suiteSerialWithoutTrace  suiteSerial with --trace off: "ratio suiteSerial /
//                 suiteSerialWithoutTrace" is what the default trace (on-failure) costs a
//                 suite that passes (goal: close to 1)
//   longRun       1000 test cases that start no application, with --jobs 2; what the suite
//                 runner holds is sampled from /proc as it goes: counters rss_first_mb (once
//                 a tenth has run), rss_last_mb (near the end), fds_first / fds_last,
//                 runner_cpu_s (the suite runner's own processor time), and after
//                 the run left_processes (processes naming the run's folder), left_temp_files
//                 (in its TMPDIR) and settings_changed (files of its settings folder changed)
//
// The suites alternate (serial, parallel, serial without trace, three times each) and each benchmark takes the mean
// of its runs, so a change in the machine's load meets both alike.

#include "ratioreporter.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

#include <unistd.h>

namespace {

constexpr int SuiteTestCases = 32;
constexpr int LongRunTestCases = 1000;
constexpr int Rounds = 3;
constexpr int RunLimitMs = 3600000;

QTemporaryDir *s_dir = nullptr;
double s_seconds[3] = {0, 0, 0}; // serial, two jobs, serial without trace: the sums of the rounds
QString s_error;

bool writeFile(const QString &path, const QString &text)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

// tmp: the name of the run's TMPDIR inside the benchmark's folder.
QProcessEnvironment environment(const QString &tmp = QStringLiteral("tmp"))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *inherited : {"PRAVIKRUNNER_HOST", "PRAVIKRUNNER_PORT", "PRAVIKRUNNER_DEBUGLOG"})
        env.remove(QString::fromLatin1(inherited));
    env.insert(QStringLiteral("PRAVIK_USER_SETTINGS_DIR"), s_dir->filePath(QStringLiteral("settings")));
    env.insert(QStringLiteral("TMPDIR"), s_dir->filePath(tmp));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

bool prepare()
{
    QString aut = QStringLiteral(HOOKTESTAPP_PATH);
    aut.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("\""), QLatin1String("\\\""));
    if (!writeFile(s_dir->filePath(QStringLiteral("settings/ver1/server.ini")),
                   QStringLiteral("[General]\nAUTs/hooktestapp = \"%1\"\n").arg(aut))
        || !QDir().mkpath(s_dir->filePath(QStringLiteral("tmp")))
        || !QDir().mkpath(s_dir->filePath(QStringLiteral("tmp-long"))))
        return false;
    const QString conf = QStringLiteral("LANGUAGE=JavaScript\nWRAPPERS=Qt\nIMPLICITAUTSTART=false\n");
    if (!writeFile(s_dir->filePath(QStringLiteral("gui/suite.conf")), conf)
        || !writeFile(s_dir->filePath(QStringLiteral("long/suite.conf")), conf))
        return false;
    for (int i = 0; i < SuiteTestCases; ++i) {
        if (!writeFile(s_dir->filePath(QStringLiteral("gui/tst_%1/test.js").arg(i, 2, 10, QLatin1Char('0'))),
                       QStringLiteral("function main() {\n"
                                      "    startApplication(\"hooktestapp\");\n"
                                      "    var button = waitForObject({type: \"QPushButton\", objectName: \"button\"});\n"
                                      "    for (var i = 0; i < 20; ++i)\n"
                                      "        clickButton(button);\n"
                                      "    test.compare(findObject({type: \"QLabel\", objectName: \"label\"}).text, "
                                      "\"pressed: \");\n"
                                      "}\n")))
            return false;
    }
    for (int i = 0; i < LongRunTestCases; ++i) {
        if (!writeFile(s_dir->filePath(QStringLiteral("long/tst_%1/test.js").arg(i, 4, 10, QLatin1Char('0'))),
                       QStringLiteral("function main() {\n    test.verify(true, \"ran\");\n}\n")))
            return false;
    }
    return true;
}

QStringList suiteArguments(const QString &suite, const QString &jobs)
{
    return {QStringLiteral("--testsuite"), s_dir->filePath(suite), QStringLiteral("--local"),
            QStringLiteral("--jobs"), jobs, QStringLiteral("--exitCodeOnFail"), QStringLiteral("1"),
            QStringLiteral("--reportgen"), QStringLiteral("json,") + s_dir->filePath(suite + QStringLiteral(".json"))};
}

// Seconds of one run of the GUI suite; negative with s_error set when it failed.
double runGuiSuite(const QString &jobs, const QStringList &options = {})
{
    QProcess runner;
    runner.setProcessEnvironment(environment());
    runner.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    runner.start(QStringLiteral(PRAVIKRUNNER_PATH), suiteArguments(QStringLiteral("gui"), jobs) + options);
    if (!runner.waitForFinished(RunLimitMs) || runner.exitStatus() != QProcess::NormalExit || runner.exitCode() != 0) {
        runner.kill();
        runner.waitForFinished();
        s_error = QStringLiteral("the suite failed with --jobs %1:\n%2").arg(jobs, QString::fromLocal8Bit(runner.readAll()));
        return -1;
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

// The suites are run in turns before either benchmark reports, so both see the same machine.
void measureGuiSuites()
{
    static bool measured = false;
    if (measured)
        return;
    measured = true;
    for (int round = 0; round < Rounds && s_error.isEmpty(); ++round) {
        static const char *const names[] = {"serial", "--jobs 2", "serial, --trace off"};
        for (int which = 0; which < 3 && s_error.isEmpty(); ++which) {
            const double seconds =
                runGuiSuite(which == 1 ? QStringLiteral("2") : QStringLiteral("1"),
                            which == 2 ? QStringList{QStringLiteral("--trace"), QStringLiteral("off")} : QStringList());
            if (seconds >= 0) {
                s_seconds[which] += seconds;
                std::printf("round %d, %s: %.2f s\n", round + 1, names[which], seconds);
                std::fflush(stdout);
            }
        }
    }
}

void guiSuite(benchmark::State &state, int which)
{
    measureGuiSuites();
    for (auto _ : state) {
        if (!s_error.isEmpty()) {
            state.SkipWithError(qPrintable(s_error));
            break;
        }
        state.SetIterationTime(s_seconds[which] / Rounds);
        state.counters["test_cases"] = SuiteTestCases;
    }
}

void suiteSerial(benchmark::State &state)
{
    guiSuite(state, 0);
}
BENCHMARK(suiteSerial)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void suiteJobs2(benchmark::State &state)
{
    guiSuite(state, 1);
}
BENCHMARK(suiteJobs2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void suiteSerialWithoutTrace(benchmark::State &state)
{
    guiSuite(state, 2);
}
BENCHMARK(suiteSerialWithoutTrace)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

double residentMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// User and system time of a process so far.
double processorSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // After "pid (name) ": state is field 3, utime 14 and stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

int openDescriptors(qint64 pid)
{
    return QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size();
}

QStringList settingsState()
{
    QStringList state;
    QDirIterator files(s_dir->filePath(QStringLiteral("settings")), QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        state << file.fileName()
                     + QString::fromLatin1(file.open(QIODevice::ReadOnly)
                                               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex()
                                               : QByteArray());
    }
    state.sort();
    return state;
}

int leftProcesses()
{
    int count = 0;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(s_dir->path().toLocal8Bit()))
            ++count;
    }
    return count;
}

void longRun(benchmark::State &state)
{
    for (auto _ : state) {
        const QStringList settingsBefore = settingsState();
        QProcess runner;
        // A TMPDIR of its own: Qt Gui programs (the other suites' AUT) leave a runtime-<user>
        // folder in theirs when XDG_RUNTIME_DIR is not set.
        runner.setProcessEnvironment(environment(QStringLiteral("tmp-long")));
        runner.setProcessChannelMode(QProcess::SeparateChannels);
        runner.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        runner.start(QStringLiteral(PRAVIKRUNNER_PATH), suiteArguments(QStringLiteral("long"), QStringLiteral("2")));
        if (!runner.waitForStarted()) {
            state.SkipWithError("pravikrunner did not start");
            break;
        }
        int done = 0;
        double rssFirst = -1, rssLast = -1, cpuSeconds = 0;
        int fdsFirst = -1, fdsLast = -1;
        QByteArray pending;
        while (runner.state() != QProcess::NotRunning && clock.elapsed() < RunLimitMs) {
            runner.waitForReadyRead(200);
            pending += runner.readAllStandardError();
            done += pending.count("] tst_");
            pending = pending.mid(pending.lastIndexOf('\n') + 1);
            const double rss = residentMegabytes(runner.processId());
            const int fds = openDescriptors(runner.processId());
            if (rss < 0)
                continue;
            if (rssFirst < 0 && done >= LongRunTestCases / 10) {
                rssFirst = rss;
                fdsFirst = fds;
            }
            if (done < LongRunTestCases) {
                rssLast = rss;
                fdsLast = fds;
            }
            const double cpu = processorSeconds(runner.processId());
            if (cpu > 0)
                cpuSeconds = cpu;
        }
        runner.waitForFinished(RunLimitMs);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        if (runner.exitStatus() != QProcess::NormalExit || runner.exitCode() != 0 || done < LongRunTestCases) {
            state.SkipWithError("the long run failed");
            break;
        }
        // Whatever is still on its way out gets a moment.
        QThread::msleep(500);
        state.SetIterationTime(seconds / LongRunTestCases);
        state.counters["rss_first_mb"] = rssFirst;
        state.counters["rss_last_mb"] = rssLast;
        state.counters["rss_growth"] = rssFirst > 0 ? rssLast / rssFirst : 0;
        state.counters["fds_first"] = fdsFirst;
        state.counters["fds_last"] = fdsLast;
        state.counters["left_processes"] = leftProcesses();
        state.counters["runner_cpu_s"] = cpuSeconds;
        state.counters["left_temp_files"] =
            QDir(s_dir->filePath(QStringLiteral("tmp-long"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size();
        state.counters["settings_changed"] = settingsState() != settingsBefore ? 1 : 0;
    }
}
BENCHMARK(longRun)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    s_dir = &dir;
    if (!dir.isValid() || !prepare()) {
        std::fprintf(stderr, "bench_suite: could not write the suites into a temporary folder\n");
        return 1;
    }
    RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{
        {"suiteSerial", "suiteJobs2"}, {"suiteSerial", "suiteSerialWithoutTrace"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
