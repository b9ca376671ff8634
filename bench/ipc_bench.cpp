// A blocking call controller -> server -> peer -> server -> controller, against the floor of
// a raw TCP relay that forwards the same number of bytes through two hops with no framing,
// routing or encoding at all. Both run 20000 calls in the same process and the same run.

#include "ratioreporter.h"

#include "ipc/ipc.h"
#include "ipc/ipcresponsehandleriface.h"
#include "ipc/messagecodec.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Calls = 20000;

struct Figures
{
    double p50 = 0;
    double p99 = 0;
    double callsPerSecond = 0;
};
Figures s_raw;
Figures s_ipc;

Figures summarise(std::vector<double> &latencies, double seconds)
{
    std::sort(latencies.begin(), latencies.end());
    Figures figures;
    figures.p50 = latencies[latencies.size() / 2];
    figures.p99 = latencies[latencies.size() * 99 / 100];
    figures.callsPerSecond = double(latencies.size()) / seconds;
    return figures;
}

void report(benchmark::State &state, const Figures &figures)
{
    state.counters["p50_us"] = figures.p50;
    state.counters["p99_us"] = figures.p99;
    state.counters["calls_per_s"] = figures.callsPerSecond;
}

// The sizes of one call frame and its reply frame, so the raw relay moves the same bytes.
int s_requestSize = 0;
int s_replySize = 0;
const Pravik::ArgumentList s_args{42, QStringLiteral("abc")};

void computeSizes()
{
    Pravik::FrameHeader header{Pravik::FrameType::Call, 1, 2, 1};
    s_requestSize = Pravik::MessageCodec::encodeMessage(header, QStringLiteral("echo"), s_args.toVariantList()).size();
    header.type = Pravik::FrameType::Reply;
    s_replySize = Pravik::MessageCodec::encodeReply(header, {QVariant(42)}).size();
}

// --- raw baseline ---------------------------------------------------------------------------

int listenSocket(int *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(fd, 4);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

void noDelay(int fd)
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    noDelay(fd);
    return fd;
}

bool readExactly(int fd, char *buffer, int size)
{
    int done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size_t(size - done));
        if (n <= 0)
            return false;
        done += int(n);
    }
    return true;
}

// Forwards whatever arrives on one socket to the other, unchanged.
void forward(int from, int to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n <= 0)
            break;
        if (::write(to, buffer, size_t(n)) != n)
            break;
    }
    ::shutdown(to, SHUT_WR);
}

void rawRelay(benchmark::State &state)
{
    int port = 0;
    const int listener = listenSocket(&port);
    const int controller = connectTo(port);
    const int relayControllerSide = ::accept(listener, nullptr, nullptr);
    const int peer = connectTo(port);
    const int relayPeerSide = ::accept(listener, nullptr, nullptr);
    noDelay(relayControllerSide);
    noDelay(relayPeerSide);
    std::thread up(forward, relayControllerSide, relayPeerSide);
    std::thread down(forward, relayPeerSide, relayControllerSide);
    std::thread echo([peer] {
        std::vector<char> request(static_cast<size_t>(s_requestSize));
        std::vector<char> reply(static_cast<size_t>(s_replySize), 'r');
        while (readExactly(peer, request.data(), s_requestSize)) {
            if (::write(peer, reply.data(), reply.size()) != ssize_t(reply.size()))
                break;
        }
        ::shutdown(peer, SHUT_WR);
    });

    std::vector<char> request(static_cast<size_t>(s_requestSize), 'q');
    std::vector<char> reply(static_cast<size_t>(s_replySize));
    std::vector<double> latencies;
    latencies.reserve(Calls);
    const Clock::time_point begin = Clock::now();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (::write(controller, request.data(), request.size()) != ssize_t(request.size())
            || !readExactly(controller, reply.data(), s_replySize)) {
            state.SkipWithError("raw relay broke");
            break;
        }
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    ::shutdown(controller, SHUT_WR);
    echo.join();
    up.join();
    down.join();
    for (int fd : {controller, relayControllerSide, peer, relayPeerSide, listener})
        ::close(fd);
    s_raw = summarise(latencies, seconds);
    report(state, s_raw);
}
BENCHMARK(rawRelay)->Iterations(Calls)->Unit(benchmark::kMicrosecond)->UseRealTime();

// --- through pravikserver -------------------------------------------------------------------

// Runs an object's work on a thread with its own event loop.
class LoopThread : public QThread
{
public:
    std::function<void()> setUp;
    std::function<void()> tearDown;
    QSemaphore ready;

protected:
    void run() override
    {
        setUp();
        ready.release();
        exec();
        tearDown();
    }
};

class EchoPeer : public Pravik::IPCResponseHandlerIface
{
public:
    QVariant handleCall(int, const QString &, const Pravik::ArgumentList &args) override { return args.at(0); }
};

// The real server program, started the way the runner starts it.
bool startServer(QProcess &server, QTemporaryDir &dir, quint16 *port)
{
    const QString listenFile = dir.filePath(QStringLiteral("listen"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PRAVIK_USER_SETTINGS_DIR"), dir.path());
    server.setProcessEnvironment(environment);
    server.setProcessChannelMode(QProcess::ForwardedChannels);
    server.start(QStringLiteral(PRAVIKSERVER_PATH), {"--quiet", "--local", "--listenfile", listenFile});
    if (!server.waitForStarted(30000))
        return false;
    for (int i = 0; i < 3000; ++i) {
        QFile file(listenFile);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray line = file.readAll();
            if (line.endsWith('\n')) {
                *port = quint16(line.mid(line.lastIndexOf(':') + 1).trimmed().toUInt());
                return *port != 0;
            }
        }
        QThread::msleep(10);
    }
    return false;
}

void throughServer(benchmark::State &state)
{
    QTemporaryDir dir;
    QProcess serverProcess;
    quint16 port = 0;
    if (!startServer(serverProcess, dir, &port)) {
        state.SkipWithError("could not start pravikserver");
        return;
    }
    const Pravik::SocketAddress address{QStringLiteral("127.0.0.1"), port};

    Pravik::AsyncIPC::ClientData controllerData;
    controllerData.name = QStringLiteral("bench");
    std::unique_ptr<Pravik::IPC> controller(Pravik::IPC::connectTo(address, controllerData).value());

    EchoPeer echo;
    std::unique_ptr<Pravik::IPC> peer;
    LoopThread peerThread;
    peerThread.setUp = [&] {
        Pravik::AsyncIPC::ClientData hookData;
        hookData.kind = Pravik::AsyncIPC::ClientData::Hook;
        peer.reset(Pravik::IPC::connectTo(address, hookData).value());
        peer->setResponseHandler(&echo);
    };
    peerThread.tearDown = [&] { peer.reset(); };
    peerThread.start();
    peerThread.ready.acquire();
    if (!controller || !peer) {
        state.SkipWithError("could not connect");
        peerThread.quit();
        peerThread.wait();
        serverProcess.kill();
        serverProcess.waitForFinished(30000);
        return;
    }
    const int appId = peer->appId();
    controller->call(QStringLiteral("waitForClient"), {appId});

    std::vector<double> latencies;
    latencies.reserve(Calls);
    const Clock::time_point begin = Clock::now();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        bool error = false;
        const QVariant answer = controller->call(appId, QStringLiteral("echo"), s_args, &error);
        if (error || answer.toInt() != 42) {
            state.SkipWithError("call failed");
            break;
        }
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    controller.reset();
    peerThread.quit();
    peerThread.wait();
    serverProcess.terminate();
    serverProcess.waitForFinished(30000);
    s_ipc = summarise(latencies, seconds);
    report(state, s_ipc);
}
BENCHMARK(throughServer)->Iterations(Calls)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    computeSizes();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{
        {"throughServer/iterations:20000/real_time", "rawRelay/iterations:20000/real_time"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("call frame %d bytes, reply frame %d bytes, %d calls each\n", s_requestSize, s_replySize, Calls);
    std::printf("raw relay:      p50 %.1f us  p99 %.1f us  %.0f calls/s\n", s_raw.p50, s_raw.p99, s_raw.callsPerSecond);
    std::printf("through server: p50 %.1f us  p99 %.1f us  %.0f calls/s\n", s_ipc.p50, s_ipc.p99, s_ipc.callsPerSecond);
    if (s_raw.p50 > 0 && s_raw.p99 > 0) {
        std::printf("ratio p50 throughServer / rawRelay = %.2f\n", s_ipc.p50 / s_raw.p50);
        std::printf("ratio p99 throughServer / rawRelay = %.2f\n", s_ipc.p99 / s_raw.p99);
    }
    return 0;
}
