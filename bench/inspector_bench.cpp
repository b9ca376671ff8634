// The inspector over its standard streams, all real: lib/_pravikserver, "pravikrunner
// --inspect" and the hooked inspectorbenchapp. Each command's time is set against the relayed
// round trip through the same server: a command should cost at most 3 round trips plus what
// its output takes to write.

#include "ratioreporter.h"
#include "relayedroundtrip.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

BenchServer *s_server = nullptr;
QProcess *s_inspector = nullptr;
QByteArray s_buffer;

// Reads the inspector's output up to and including the line last; false when it never came.
bool readUntil(const QByteArray &last, int *lineCount = nullptr)
{
    int lines = 0;
    const QDeadlineTimer deadline(120000);
    for (;;) {
        int end;
        while ((end = s_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = s_buffer.left(end);
            s_buffer.remove(0, end + 1);
            ++lines;
            if (line == last) {
                if (lineCount)
                    *lineCount = lines;
                return true;
            }
        }
        if (deadline.hasExpired() || !s_inspector->waitForReadyRead(int(deadline.remainingTime())))
            return false;
        s_buffer += s_inspector->readAllStandardOutput();
    }
}

QString s_settings;

// The inspector, started for the first benchmark that needs it.
bool startInspector()
{
    if (s_inspector->state() != QProcess::NotRunning)
        return true;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PRAVIK_USER_SETTINGS_DIR"), s_settings);
    environment.insert(QStringLiteral("PRAVIK_NO_CRASHHANDLER"), QStringLiteral("1"));
    s_inspector->setProcessEnvironment(environment);
    s_inspector->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    s_inspector->start(QStringLiteral(PRAVIKRUNNER_PATH),
                       {"--port", QString::number(s_server->port()), "--inspect", "--aut", "inspectorbenchapp"});
    return readUntil("SSPY:@ready");
}

void command(benchmark::State &state, const QByteArray &line, const QByteArray &last)
{
    if (!startInspector()) {
        state.SkipWithError("the inspector did not get ready");
        return;
    }
    int lines = 0;
    for (auto _ : state) {
        s_inspector->write(line + '\n');
        if (!readUntil("SSPY:" + last, &lines)) {
            state.SkipWithError("the inspector did not answer");
            return;
        }
    }
    state.counters["lines"] = lines;
}

// Measured first: an inspector that runs beside it would try to claim its peer, which the
// server announces to every controller.
void relayedRoundTrip(benchmark::State &state)
{
    measureRelayedRoundTrips(state, s_server->port());
}
BENCHMARK(relayedRoundTrip)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

void listObjects(benchmark::State &state)
{
    command(state, "list objects crowd", "@end \"crowd\"");
}
BENCHMARK(listObjects)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void listProperties(benchmark::State &state)
{
    command(state, "list properties wide", "@end \"wide\"");
}
BENCHMARK(listProperties)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);

// One lookup in the application: the cheapest command that reaches it.
void checkName(benchmark::State &state)
{
    command(state, "checkNames wide", "@checked: 1");
}
BENCHMARK(checkName)->Iterations(500)->UseRealTime()->Unit(benchmark::kMillisecond);

bool writeServerSettings(const QTemporaryDir &dir)
{
    if (!QDir().mkpath(dir.filePath(QStringLiteral("settings/ver1"))))
        return false;
    QFile file(dir.filePath(QStringLiteral("settings/ver1/server.ini")));
    return file.open(QIODevice::WriteOnly)
           && file.write(QStringLiteral("[General]\nAUTs/inspectorbenchapp = \"%1\"\n")
                             .arg(QStringLiteral(INSPECTORBENCHAPP_PATH))
                             .toUtf8())
                  > 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    BenchServer server;
    if (!dir.isValid() || !writeServerSettings(dir)) {
        std::fprintf(stderr, "bench_inspector: could not write the server settings\n");
        return 1;
    }
    if (!server.start(dir.filePath(QStringLiteral("settings")), {QStringLiteral("QT_QPA_PLATFORM=offscreen")})) {
        std::fprintf(stderr, "bench_inspector: could not start %s\n", PRAVIKSERVER_PATH);
        return 1;
    }
    QProcess inspector;
    s_inspector = &inspector;
    s_server = &server;
    s_settings = dir.filePath(QStringLiteral("settings"));
    RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{
        {"listObjects", "relayedRoundTrip"}, {"listProperties", "relayedRoundTrip"}, {"checkName", "relayedRoundTrip"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (inspector.state() != QProcess::NotRunning) {
        inspector.write("quit\n");
        inspector.waitForFinished(30000);
    }
    server.stop();
    return 0;
}
