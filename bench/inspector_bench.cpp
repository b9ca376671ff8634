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

void command(benchmark::State &state, const QByteArray &line, const QByteArray &last)
{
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

void relayedRoundTrip(benchmark::State &state)
{
    RelayedRoundTrip roundTrip;
    if (!roundTrip.setUp(s_server->port())) {
        state.SkipWithError("could not connect to the server");
        return;
    }
    for (auto _ : state) {
        if (!roundTrip.call()) {
            state.SkipWithError("call failed");
            break;
        }
    }
}
BENCHMARK(relayedRoundTrip)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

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
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PRAVIK_USER_SETTINGS_DIR"), dir.filePath(QStringLiteral("settings")));
    environment.insert(QStringLiteral("PRAVIK_NO_CRASHHANDLER"), QStringLiteral("1"));
    inspector.setProcessEnvironment(environment);
    inspector.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    inspector.start(QStringLiteral(PRAVIKRUNNER_PATH),
                    {"--port", QString::number(server.port()), "--inspect", "--aut", "inspectorbenchapp"});
    s_inspector = &inspector;
    s_server = &server;
    if (!readUntil("SSPY:@ready")) {
        std::fprintf(stderr, "bench_inspector: the inspector did not get ready\n");
        return 1;
    }
    RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{
        {"listObjects", "relayedRoundTrip"}, {"listProperties", "relayedRoundTrip"}, {"checkName", "relayedRoundTrip"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    inspector.write("quit\n");
    inspector.waitForFinished(30000);
    server.stop();
    return 0;
}
