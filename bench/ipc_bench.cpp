// A blocking call controller -> server -> peer -> server -> controller, against the floor of
// a raw TCP relay that forwards the same number of bytes through two hops with no framing,
// routing or encoding at all. Both run 20000 calls in the same process and the same run.

#include "ratioreporter.h"
#include "relayedroundtrip.h"

#include "ipc/messagecodec.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
// Sets the iteration count of both single-path benchmarks, and also how many calls each path gets
// in interleaved: 20000 / 250 gives 80 blocks, each running 250 calls of both paths.
constexpr int Calls = 20000;

// The summary of one path's run; p50 and p99 are in microseconds, because every latency is
// recorded with std::micro.
struct Figures
{
    double p50 = 0;
    double p99 = 0;
    double callsPerSecond = 0;
};
// Filled by measure() and read by main() after every benchmark has run; a path that made no call
// keeps its zeros.
Figures s_raw;
Figures s_ipc;

// Sorts in place and picks by index. With 20000 latencies, p50 is element 10000 and p99 is element
// 19800. The calls per second use the wall time passed in, not the sum of the latencies.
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
// Encodes a real call to "echo" with RelayedRoundTrip's arguments and a reply carrying 42, keeping
// only their byte counts. It must run before RawPath::setUp, which sizes its buffers and the echo
// thread's reads from these counts.
void computeSizes()
{
    Pravik::FrameHeader header{Pravik::FrameType::Call, 1, 2, 1};
    s_requestSize = Pravik::MessageCodec::encodeMessage(header, QStringLiteral("echo"), RelayedRoundTrip::arguments().toVariantList()).size();
    header.type = Pravik::FrameType::Reply;
    s_replySize = Pravik::MessageCodec::encodeReply(header, {QVariant(42)}).size();
}

// --- raw baseline ---------------------------------------------------------------------------

int listenSocket(int *port)
{
    // The zeroed address leaves the port at 0, so the kernel picks a free loopback port;
    // getsockname reads it back into *port. A backlog of 4 covers the two connects in
    // RawPath::setUp.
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

// Disables Nagle's algorithm, so each small frame is sent at once instead of waiting for the
// previous segment's acknowledgement.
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

// A TCP read can return fewer bytes than asked, so this loops until size bytes have arrived. It
// returns false on end of stream (0) or on an error, which is how the echo thread learns that the
// controller has gone.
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
        // A short write or a failed write ends forwarding as well.
        if (::write(to, buffer, size_t(n)) != n)
            break;
    }
    ::shutdown(to, SHUT_WR);
}

// Two hops of plain byte forwarding: one thread per direction, blocked in read().
class RawPath
{
public:
    // Both connections go to the same listener. Each accept directly follows its connect, so
    // m_relayControllerSide pairs with m_controller and m_relayPeerSide pairs with m_peer. m_up
    // carries requests from the controller to the peer, and m_down carries replies back.
    bool setUp()
    {
        int port = 0;
        m_listener = listenSocket(&port);
        m_controller = connectTo(port);
        m_relayControllerSide = ::accept(m_listener, nullptr, nullptr);
        m_peer = connectTo(port);
        m_relayPeerSide = ::accept(m_listener, nullptr, nullptr);
        noDelay(m_relayControllerSide);
        noDelay(m_relayPeerSide);
        m_up = std::thread(forward, m_relayControllerSide, m_relayPeerSide);
        m_down = std::thread(forward, m_relayPeerSide, m_relayControllerSide);
        const int peer = m_peer;
        // The echo thread replies only after a whole request has arrived, so each call waits for
        // the full request to pass two hops and the full reply to come back.
        m_echo = std::thread([peer] {
            std::vector<char> request(static_cast<size_t>(s_requestSize));
            std::vector<char> reply(static_cast<size_t>(s_replySize), 'r');
            while (readExactly(peer, request.data(), s_requestSize)) {
                if (::write(peer, reply.data(), reply.size()) != ssize_t(reply.size()))
                    break;
            }
            ::shutdown(peer, SHUT_WR);
        });
        m_request.assign(static_cast<size_t>(s_requestSize), 'q');
        m_reply.resize(static_cast<size_t>(s_replySize));
        return m_controller >= 0 && m_peer >= 0;
    }
    // One blocking call: the request is written, then exactly s_replySize bytes are read back.
    bool call()
    {
        return ::write(m_controller, m_request.data(), m_request.size()) == ssize_t(m_request.size())
               && readExactly(m_controller, m_reply.data(), s_replySize);
    }
    // Shutting the controller's write side starts a chain of end-of-stream signals. m_up sees EOF
    // and shuts its side toward the peer. The echo thread's readExactly then fails, and it shuts
    // the peer's side. m_down then sees EOF. So all three threads end, and the joins return before
    // any descriptor is closed.
    void tearDown()
    {
        ::shutdown(m_controller, SHUT_WR);
        for (std::thread *thread : {&m_echo, &m_up, &m_down}) {
            if (thread->joinable())
                thread->join();
        }
        for (int fd : {m_controller, m_relayControllerSide, m_peer, m_relayPeerSide, m_listener}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

private:
    int m_listener = -1;
    int m_controller = -1;
    int m_relayControllerSide = -1;
    int m_peer = -1;
    int m_relayPeerSide = -1;
    std::thread m_up;
    std::thread m_down;
    std::thread m_echo;
    std::vector<char> m_request;
    std::vector<char> m_reply;
};

// A controller in this thread calling a peer (with its own thread and event loop, as a hook
// has) through a pravikserver process.
class ServerPath
{
public:
    // The server gets its own temporary settings folder, and the round trip connects to the port
    // that start() read.
    bool setUp()
    {
        return m_dir.isValid() && m_server.start(m_dir.path()) && m_roundTrip.setUp(m_server.port());
    }
    bool call() { return m_roundTrip.call(); }
    void tearDown()
    {
        m_roundTrip.tearDown();
        m_server.stop();
    }

private:
    QTemporaryDir m_dir;
    BenchServer m_server;
    RelayedRoundTrip m_roundTrip;
};

// Path is RawPath or ServerPath, both offering setUp, call and tearDown. tearDown also runs after
// a failed setUp, to release whatever was opened before the failure.
template<typename Path>
void measure(benchmark::State &state, Figures *figures)
{
    Path path;
    if (!path.setUp()) {
        state.SkipWithError("could not set up");
        path.tearDown();
        return;
    }
    std::vector<double> latencies;
    latencies.reserve(Calls);
    // begin covers the whole loop, so calls per second also counts the gaps between calls that the
    // per-call latencies leave out.
    const Clock::time_point begin = Clock::now();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (!path.call()) {
            state.SkipWithError("call failed");
            break;
        }
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    path.tearDown();
    // With no successful call, *figures keeps its zeros, and printFigures then leaves this path
    // out.
    if (latencies.empty())
        return;
    *figures = summarise(latencies, seconds);
    report(state, *figures);
}

void rawRelay(benchmark::State &state)
{
    measure<RawPath>(state, &s_raw);
}
BENCHMARK(rawRelay)->Iterations(Calls)->Unit(benchmark::kMicrosecond)->UseRealTime();

void throughServer(benchmark::State &state)
{
    measure<ServerPath>(state, &s_ipc);
}
BENCHMARK(throughServer)->Iterations(Calls)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Both paths in alternating blocks of calls, so that a machine shared with other work
// loads both alike: the fairest of the three ratios.
Figures s_rawInterleaved;
Figures s_ipcInterleaved;

void interleaved(benchmark::State &state)
{
    RawPath raw;
    ServerPath server;
    if (!raw.setUp() || !server.setUp()) {
        state.SkipWithError("could not set up");
        raw.tearDown();
        server.tearDown();
        return;
    }
    // Blocks alternate which path goes first: in even blocks the raw path runs first, in odd
    // blocks the server path does. So neither path always follows the other.
    constexpr int Block = 250;
    std::vector<double> rawLatencies;
    std::vector<double> ipcLatencies;
    double rawSeconds = 0;
    double ipcSeconds = 0;
    // With Iterations(1), this loop body runs once and makes all 80 blocks. Each path's seconds
    // add up only its own blocks, so its calls per second leave out the time spent on the other
    // path.
    for (auto _ : state) {
        for (int block = 0; block < Calls / Block; ++block) {
            for (int which = 0; which < 2; ++which) {
                const bool rawFirst = block % 2 == 0;
                const bool doRaw = (which == 0) == rawFirst;
                std::vector<double> &latencies = doRaw ? rawLatencies : ipcLatencies;
                const Clock::time_point blockStart = Clock::now();
                for (int i = 0; i < Block; ++i) {
                    const Clock::time_point start = Clock::now();
                    if (!(doRaw ? raw.call() : server.call())) {
                        state.SkipWithError("call failed");
                        raw.tearDown();
                        server.tearDown();
                        return;
                    }
                    latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
                }
                (doRaw ? rawSeconds : ipcSeconds) += std::chrono::duration<double>(Clock::now() - blockStart).count();
            }
        }
    }
    raw.tearDown();
    server.tearDown();
    s_rawInterleaved = summarise(rawLatencies, rawSeconds);
    s_ipcInterleaved = summarise(ipcLatencies, ipcSeconds);
    state.counters["raw_p50_us"] = s_rawInterleaved.p50;
    state.counters["ipc_p50_us"] = s_ipcInterleaved.p50;
}
BENCHMARK(interleaved)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints nothing when either p50 is zero, that is when that benchmark was filtered out or made no
// successful call.
void printFigures(const char *label, const Figures &raw, const Figures &ipc)
{
    if (raw.p50 <= 0 || ipc.p50 <= 0)
        return;
    std::printf("%s\n", label);
    std::printf("  raw relay:      p50 %.1f us  p99 %.1f us  %.0f calls/s\n", raw.p50, raw.p99, raw.callsPerSecond);
    std::printf("  through server: p50 %.1f us  p99 %.1f us  %.0f calls/s\n", ipc.p50, ipc.p99, ipc.callsPerSecond);
    // A ratio of 1 would mean the server costs nothing beyond moving the same bytes through two
    // hops.
    std::printf("  ratio p50 throughServer / rawRelay = %.2f\n", ipc.p50 / raw.p50);
    std::printf("  ratio p99 throughServer / rawRelay = %.2f\n", ipc.p99 / raw.p99);
}

} // namespace

// The QCoreApplication is created before any benchmark runs, so the Qt objects that ServerPath
// makes have an application instance.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    computeSizes();
    benchmark::Initialize(&argc, argv);
    // The single-path benchmarks are registered with Iterations and UseRealTime, so their full
    // names carry those suffixes.
    RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{
        {"throughServer/iterations:20000/real_time", "rawRelay/iterations:20000/real_time"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("call frame %d bytes, reply frame %d bytes, %d calls each\n", s_requestSize, s_replySize, Calls);
    printFigures("one path after the other:", s_raw, s_ipc);
    printFigures("interleaved in blocks of 250 calls:", s_rawInterleaved, s_ipcInterleaved);
    return 0;
}
