/*
 * Starts the real server program and runs relayed IPC calls through it. BenchServer::start sets
 * the server's settings folder, waits until the server writes its listen file, reads the port from
 * its first line, and puts the rest into PRAVIK_SERVER_TOKEN. RelayedRoundTrip::setUp then reads
 * that token for both connections, so a server must be started first. The controller connects in
 * the calling thread and the echoing peer in a LoopThread. measureRelayedRoundTrips times one call
 * per iteration.
 */
#include "relayedroundtrip.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcessEnvironment>

bool BenchServer::start(const QString &settingsDir, const QStringList &extraEnvironment)
{
    const QString listenFile = settingsDir + QStringLiteral("/listen");
    // A listen file left from an earlier start would let the poll below read an old port.
    QFile::remove(listenFile);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PRAVIK_USER_SETTINGS_DIR"), settingsDir);
    for (const QString &entry : extraEnvironment) {
        const int equals = entry.indexOf(QLatin1Char('='));
        environment.insert(entry.left(equals), entry.mid(equals + 1));
    }
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(QStringLiteral(PRAVIKSERVER_PATH), {"--quiet", "--local", "--listenfile", listenFile});
    if (!m_process.waitForStarted(30000))
        return false;
    // Polling is fine here: this is set-up, outside every measurement.
    for (int i = 0; i < 3000 && m_process.state() == QProcess::Running; ++i) {
        QFile file(listenFile);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray content = file.readAll();
            // The trailing newline shows the file is written at least that far. Everything after
            // the first line is taken as the token.
            if (content.endsWith('\n')) {
                const QByteArray line = content.left(content.indexOf('\n'));
                m_port = quint16(line.mid(line.lastIndexOf(':') + 1).trimmed().toUInt());
                // The runners and connections the benchmarks make present it from there.
                qputenv("PRAVIK_SERVER_TOKEN", content.mid(line.size() + 1).trimmed());
                // A port that does not parse as a number comes out as 0, which counts as failure.
                return m_port != 0;
            }
        }
        QThread::msleep(10);
    }
    return false;
}

void BenchServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The server gets 30 seconds to exit after terminate before it is killed; the last wait
    // collects the killed process.
    m_process.terminate();
    if (!m_process.waitForFinished(30000))
        m_process.kill();
    m_process.waitForFinished(30000);
}

const Pravik::ArgumentList &RelayedRoundTrip::arguments()
{
    static const Pravik::ArgumentList args{42, QStringLiteral("abc")};
    return args;
}

bool RelayedRoundTrip::setUp(quint16 port)
{
    const Pravik::SocketAddress address{QStringLiteral("127.0.0.1"), port};
    Pravik::AsyncIPC::ClientData controllerData;
    controllerData.name = QStringLiteral("bench");
    controllerData.secret = qgetenv("PRAVIK_SERVER_TOKEN");
    m_controller.reset(Pravik::IPC::connectTo(address, controllerData).value());
    // The peer connects inside the peer thread, so its IPC object belongs to that thread's event
    // loop. ready is released after this runs even if the connection failed, which is why both
    // pointers are checked after the acquire.
    m_peerThread.setUp = [this, address] {
        Pravik::AsyncIPC::ClientData hookData;
        hookData.kind = Pravik::AsyncIPC::ClientData::Hook;
        hookData.secret = qgetenv("PRAVIK_SERVER_TOKEN");
        m_peer.reset(Pravik::IPC::connectTo(address, hookData).value());
        if (m_peer)
            m_peer->setResponseHandler(&m_echo);
    };
    m_peerThread.tearDown = [this] { m_peer.reset(); };
    m_peerThread.start();
    m_peerThread.ready.acquire();
    if (!m_controller || !m_peer)
        return false;
    m_appId = m_peer->appId();
    // Succeeds only when the server answers waitForClient with the peer's own appId.
    return m_controller->call(QStringLiteral("waitForClient"), {m_appId}).toInt() == m_appId;
}

bool RelayedRoundTrip::call()
{
    bool error = false;
    const QVariant answer = m_controller->call(m_appId, QStringLiteral("echo"), arguments(), &error);
    // EchoPeer returns the first argument, 42, so any other answer means the call did not make the
    // full round trip.
    return !error && answer.toInt() == 42;
}

// The controller is dropped first; m_peer is reset by the thread's tearDown after its event loop
// quits. A second call does nothing, so the destructor can call it after an explicit tearDown.
void RelayedRoundTrip::tearDown()
{
    m_controller.reset();
    if (m_peerThread.isRunning()) {
        m_peerThread.quit();
        m_peerThread.wait();
    }
}

void measureRelayedRoundTrips(benchmark::State &state, quint16 port)
{
    RelayedRoundTrip roundTrip;
    if (!roundTrip.setUp(port)) {
        state.SkipWithError("could not connect to the server");
        return;
    }
    // No explicit tearDown is needed: roundTrip's destructor calls it when the function returns.
    for (auto _ : state) {
        if (!roundTrip.call()) {
            state.SkipWithError("call failed");
            break;
        }
    }
}
