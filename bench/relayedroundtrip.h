#pragma once

#include "ipc/ipc.h"
#include "ipc/ipcresponsehandleriface.h"

#include <QProcess>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

namespace benchmark {
class State;
}

// What the benchmarks that talk to a real server share: starting lib/_pravikserver the way
// the runner does, and the relayed IPC round trip (controller -> server -> peer -> server ->
// controller) that their ratios are taken against.

// The real server program, started with --local --listenfile and the given settings folder;
// its token goes into this process's PRAVIK_SERVER_TOKEN.
class BenchServer
{
public:
    ~BenchServer() { stop(); }
    // extraEnvironment: NAME=value entries the server (and the AUTs it starts) get as well.
    bool start(const QString &settingsDir, const QStringList &extraEnvironment = {});
    void stop();
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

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

// A controller in the calling thread and a peer with its own thread and event loop (as a hook
// has), both connected to a running server; call() is one blocking relayed round trip.
class RelayedRoundTrip
{
public:
    static const Pravik::ArgumentList &arguments();

    ~RelayedRoundTrip() { tearDown(); }
    bool setUp(quint16 port);
    bool call();
    void tearDown();

private:
    std::unique_ptr<Pravik::IPC> m_controller;
    std::unique_ptr<Pravik::IPC> m_peer;
    EchoPeer m_echo;
    LoopThread m_peerThread;
    int m_appId = -1;
};

// The baseline benchmark itself: one relayed round trip through the server at port per
// iteration; skipped with the reason when the connection or a call fails.
void measureRelayedRoundTrips(benchmark::State &state, quint16 port);
