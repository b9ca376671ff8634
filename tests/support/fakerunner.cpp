// A stand-in for "pravikrunner --testcase" in suite runs. It appends its arguments to
// runs.log in the test case directory (one line per run, arguments separated by tabs) and
// then does what fake.txt there says: one word per run, the last word for every later run.
//   pass, fail, error        report with one entry of that kind, exit 0
//   exit3                    report with a pass, exit code 3
//   noreport                 no report, exit 0
//   broken                   a report that is no JSON, exit 0
//   crash                    no report, killed by SIGSEGV
//   passcrash                report with a pass, then killed by SIGSEGV
//   hang                     waits for ever (TERM ends it)
//   hangstubborn             ignores TERM and waits for ever (only KILL ends it)
//   interrupt                sends SIGINT to its parent, then waits for ever
//   meet<N>                  waits until N runners of the suite are in a meet at the same time
//                            (files in <suite>/meet), then passes; fails after 60 s
//   after<N>                 waits until N runners of the suite have ended (lines of
//                            <suite>/ended.log), then passes; fails after 60 s
// pass, fail, error and the waits add a line to <suite>/ended.log as they end.
// Started as a worker, it takes one test case after another as pravikrunner does, and each
// run adds "<pid> worker" (or "<pid> single") to <suite>/pids.log. Two actions break the
// worker's side of the exchange, each after a report with a pass:
//   garble                   says something that is no end, then waits for the next test case
//   quitidle                 tells its end, then exits when the next test case comes
//   hangtellend              hangs; TERM makes it tell its end and exit at the end of its input

#include "scheduler/childprocess.h"
#include "scheduler/workerchannel.h"
#include "testlib/testreportgenerator.h"
#include "testlib/testreportgeneratorfactory.h"
#include "testlib/testresult.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace Pravik;

namespace {

// What the worker does after its test case, instead of telling its end as it should.
enum class AfterRun { TellEnd, Garble, QuitWhenHandedAnother };
AfterRun s_after = AfterRun::TellEnd;
int s_channel = -1;
QByteArray s_endFrame;

void tellEndAndWaitForInputEnd(int)
{
    if (::write(s_channel, s_endFrame.constData(), size_t(s_endFrame.size())) < 0)
        _exit(96);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    _exit(0);
}

QString valueOf(const QStringList &arguments, const QString &option)
{
    const int at = arguments.indexOf(option);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

[[noreturn]] void waitForever()
{
    for (;;)
        pause();
}

[[noreturn]] void crash()
{
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    signal(SIGSEGV, SIG_DFL);
    raise(SIGSEGV);
    _exit(99);
}

void writeReport(const QString &reportGenerator, const QString &directory, ResultType type)
{
    if (reportGenerator.isEmpty())
        return; // recording: no report
    QString error;
    FunctionCallResult<TestReportGenerator *> generator =
        TestReportGeneratorFactory::create({reportGenerator}, &error, TestType::TestCase);
    if (generator.failed())
        _exit(98);
    TestResult result(generator.value());
    result.start(QDir(directory).dirName(), QDir(directory), QString(), QString());
    result.addResult(type, QStringLiteral("fake %1").arg(ResultTypes::identifier(type)), QString(), LineInfo(),
                     QString(), -1);
    result.completed();
    result.finish();
}

// Polls until enough() holds; false after 60 s.
template <typename Condition>
bool waitFor(Condition enough)
{
    QElapsedTimer clock;
    clock.start();
    while (!enough()) {
        if (clock.elapsed() > 60000)
            return false;
        QThread::msleep(20);
    }
    return true;
}

void noteEnd(const QString &suite, const QString &directory)
{
    QFile log(QDir(suite).filePath(QStringLiteral("ended.log")));
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(QDir(directory).dirName().toLocal8Bit() + '\n');
}

int endedCount(const QString &suite)
{
    QFile log(QDir(suite).filePath(QStringLiteral("ended.log")));
    return log.open(QIODevice::ReadOnly) ? log.readAll().count('\n') : 0;
}

} // namespace

int runTestCase(const QStringList &arguments, bool worker)
{
    const QString directory = valueOf(arguments, QStringLiteral("--testcase"));
    const QString report = valueOf(arguments, QStringLiteral("--reportgen"));

    QFile log(QDir(directory).filePath(QStringLiteral("runs.log")));
    int run = 0;
    if (log.open(QIODevice::ReadWrite | QIODevice::Append)) {
        log.seek(0);
        run = log.readAll().count('\n');
        log.write(arguments.join(QLatin1Char('\t')).toLocal8Bit() + '\n');
        log.close();
    }

    QFile script(QDir(directory).filePath(QStringLiteral("fake.txt")));
    const QStringList words = script.open(QIODevice::ReadOnly)
        ? QString::fromUtf8(script.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts)
        : QStringList{QStringLiteral("pass")};
    const QString action = words.value(qMin(run, words.size() - 1)).trimmed();

    const QString suite = valueOf(arguments, QStringLiteral("--suitedir"));
    QFile pids(QDir(suite).filePath(QStringLiteral("pids.log")));
    if (pids.open(QIODevice::WriteOnly | QIODevice::Append))
        pids.write(QByteArray::number(qint64(getpid())) + (worker ? " worker\n" : " single\n"));
    pids.close();
    if (action == QLatin1String("pass") || action == QLatin1String("fail") || action == QLatin1String("error"))
        noteEnd(suite, directory);
    if (action.startsWith(QLatin1String("meet"))) {
        const int count = action.mid(4).toInt();
        const QDir meeting(QDir(suite).filePath(QStringLiteral("meet")));
        meeting.mkpath(QStringLiteral("."));
        QFile(meeting.filePath(QDir(directory).dirName())).open(QIODevice::WriteOnly);
        const bool met = waitFor([&] { return int(meeting.entryList(QDir::Files).size()) >= count; });
        noteEnd(suite, directory);
        writeReport(report, directory, met ? ResultType::Pass : ResultType::Fail);
        return 0;
    }
    if (action.startsWith(QLatin1String("after"))) {
        const int count = action.mid(5).toInt();
        const bool seen = waitFor([&] { return endedCount(suite) >= count; });
        noteEnd(suite, directory);
        writeReport(report, directory, seen ? ResultType::Pass : ResultType::Fail);
        return 0;
    }
    if (action == QLatin1String("garble") || action == QLatin1String("quitidle")) {
        writeReport(report, directory, ResultType::Pass);
        s_after = action == QLatin1String("garble") ? AfterRun::Garble : AfterRun::QuitWhenHandedAnother;
        return 0;
    }
    if (action == QLatin1String("pass") || action == QLatin1String("exit3")) {
        writeReport(report, directory, ResultType::Pass);
        return action == QLatin1String("exit3") ? 3 : 0;
    }
    if (action == QLatin1String("fail")) {
        writeReport(report, directory, ResultType::Fail);
        return 0;
    }
    if (action == QLatin1String("error")) {
        writeReport(report, directory, ResultType::Error);
        return 0;
    }
    if (action == QLatin1String("noreport"))
        return 0;
    if (action == QLatin1String("broken")) {
        QFile file(report.section(QLatin1Char(','), 1));
        if (file.open(QIODevice::WriteOnly))
            file.write("{\"format\": \"pravik-report\", ");
        return 0;
    }
    if (action == QLatin1String("crash"))
        crash();
    if (action == QLatin1String("passcrash")) {
        writeReport(report, directory, ResultType::Pass);
        crash();
    }
    if (action == QLatin1String("hangstubborn"))
        signal(SIGTERM, SIG_IGN);
    if (action == QLatin1String("hangtellend") && worker) {
        s_endFrame = workerFrame(encodeWorkerEnd(0));
        signal(SIGTERM, &tellEndAndWaitForInputEnd);
    }
    if (action == QLatin1String("interrupt"))
        kill(getppid(), SIGINT);
    if (action == QLatin1String("hang") || action == QLatin1String("hangstubborn") || action == QLatin1String("hangtellend")
        || action == QLatin1String("interrupt"))
        waitForever();
    return 97; // an action this program does not know
}

int main(int argc, char **argv)
{
    const int channel = takeWorkerChannel();
    s_channel = channel;
    // Started ahead by the suite run: it waits for its turn as pravikrunner does, and a run
    // that does not need it leaves no trace of it.
    if (Pravik::takeStartedAhead()) {
        char go = 0;
        if (::read(STDIN_FILENO, &go, 1) != 1)
            return 0;
    }
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    for (;;) {
        const int code = runTestCase(arguments, channel >= 0);
        QByteArray request;
        const QByteArray end = s_after == AfterRun::Garble ? QByteArray("??") : encodeWorkerEnd(code);
        if (channel < 0 || !writeWorkerFrame(channel, end))
            return code;
        if (!readWorkerFrame(STDIN_FILENO, &request) || s_after == AfterRun::QuitWhenHandedAnother)
            return 0;
        arguments = decodeWorkerRequest(request);
    }
}
