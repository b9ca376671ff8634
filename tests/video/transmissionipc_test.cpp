// A stream from a hook connection to a runner connection through a real relay server: the
// proxy, the muxer and a producer on the hook's side, with the protocol's messages as they
// travel.

#include "ipc/binarystreammessages.h"
#include "video/binarystreamproducer.h"
#include "video/h264streammuxer.h"
#include "video/transmission.h"

#include "streamtestsupport.h"
#include "support/serverthread.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace Pravik;
using namespace Pravik::Testing;
namespace M = BinaryStreamMessages;

namespace {

// Both sides use this one id. The producer ignores acknowledgements and stops that carry any other
// id.
constexpr uint StreamId = 7;

// The AUT's end, as small as a producer can be: sends records while the window allows, and
// answers the runner's acknowledgements and stop.
class HookSideProducer : public BinaryStreamProducer, public IPCResponseHandlerIface
{
public:
    HookSideProducer(IPC *connection, QList<QByteArray> records)
        : BinaryStreamProducer(2)
        , m_connection(connection)
        , m_records(std::move(records))
    {
        // Each segment the base class emits goes out as a segment message tagged with the hook's
        // app id. The connection is not owned: in the test it is declared before the producer, so
        // it outlives it.
        connect(this, &BinaryStream::nextSegment, [this](const QByteArray &segment) {
            m_connection->send(M::SegmentName, M::segment(m_connection->appId(), StreamId, segment));
        });
    }

    // Configuring, pausing and resuming do nothing here. Only stop gets an answer.
    FunctionCallResult<void> configure(const QVariantMap &) override { return {}; }
    void pause() override {}
    void resume() override {}
    void stop() override
    {
        m_connection->send(M::ClosedName, M::closed(m_connection->appId(), StreamId, 0, QStringLiteral("Stream stopped")));
    }

    void produce()
    {
        while (!m_records.isEmpty() && canSendMore()) {
            sendNextSegment(m_records.takeFirst());
            maxInFlight = std::max(maxInFlight, bytesInFlight());
        }
    }

    // An acknowledgement frees its byte count and then sends more, so after the first produce()
    // the stream is driven entirely by the runner. Messages that fail to decode or name another
    // stream fall through unanswered.
    void handleSend(int, const QString &name, const ArgumentList &args) override
    {
        uint streamId = 0;
        uint count = 0;
        if (name == M::BytesReceivedName && M::decodeBytesReceived(args, &streamId, &count) && streamId == StreamId) {
            bytesReceived(count);
            produce();
        } else if (name == M::StopName && M::decodeStop(args, &streamId) && streamId == StreamId) {
            ++stops;
            stop();
        }
    }

    bool allSent() const { return m_records.isEmpty(); }
    uint maxInFlight = 0;
    int stops = 0;

private:
    IPC *m_connection;
    QList<QByteArray> m_records;
};

} // namespace

TEST(TransmissionOverIpc, AStreamFromAHookConnectionBecomesAnMp4AndEndsOnStop)
{
    QTemporaryDir directory;
    Server::Options options;
    // Port 0 lets the server take any free port. The real one is read back through server.port().
    options.port = 0;
    options.settingsPath = directory.filePath(QStringLiteral("server.ini"));
    ServerThread server(options);
    ASSERT_TRUE(server.startServer()) << qPrintable(server.error());
    const SocketAddress address{QStringLiteral("127.0.0.1"), server.port()};

    RecordingHandler runnerHandler;
    FunctionCallResult<IPC *> runner = IPC::connectTo(address, controllerData(QStringLiteral("VideoCapture")));
    ASSERT_TRUE(runner.succeeded()) << qPrintable(runner.errorText());
    std::unique_ptr<IPC> runnerConnection(runner.value());
    runnerConnection->setResponseHandler(&runnerHandler);
    FunctionCallResult<IPC *> hook = IPC::connectTo(address, hookData());
    ASSERT_TRUE(hook.succeeded()) << qPrintable(hook.errorText());
    std::unique_ptr<IPC> hookConnection(hook.value());
    // The runner must first receive the server's requestAUTConnection before it can ask to wait
    // for the hook's app id.
    ASSERT_TRUE(waitUntil([&] { return runnerHandler.hasSend(QStringLiteral("requestAUTConnection")); }));
    bool error = false;
    runnerConnection->call(QStringLiteral("waitForClient"), {hookConnection->appId()}, &error, true);
    ASSERT_FALSE(error);

    const QList<QByteArray> records = encodedRecords(QSize(160, 120), 10);
    HookSideProducer producer(hookConnection.get(), records);
    // Acknowledgements and the stop arrive on the hook's connection, so the producer has to be its
    // handler.
    hookConnection->setResponseHandler(&producer);

    const QString path = directory.filePath(QStringLiteral("overipc.mp4"));
    auto *file = new QFile(path);
    ASSERT_TRUE(file->open(QIODevice::WriteOnly));
    // The runner's end of the same stream: the hook's app id, the same StreamId and the same 2
    // that the producer was built with.
    auto *transmission = new Transmission(runnerConnection.get(), uint(hookConnection->appId()), StreamId, 2);
    Video::H264StreamMuxer muxer(transmission, file);
    QSignalSpy updated(&muxer, &Video::H264StreamMuxer::updated);
    QSignalSpy closed(&muxer, &BinaryStreamControl::closed);

    // This first call only fills the window. Every later record is sent from handleSend as
    // acknowledgements come back.
    producer.produce();
    // Every record written and acknowledged back to the producer.
    ASSERT_TRUE(waitUntil([&] { return producer.allSent() && producer.bytesInFlight() == 0; }))
        << updated.count() << " packets written, " << producer.bytesInFlight() << " bytes in flight";
    // Each of the 10 records yields one updated signal.
    EXPECT_EQ(updated.count(), 10);
    EXPECT_LE(producer.maxInFlight, BinaryStreamProducer::Window + uint(records.first().size()));
    EXPECT_EQ(closed.count(), 0);

    // The stop travels to the producer, which answers with a closed message. That closed message
    // is what ends the wait below.
    muxer.stop();
    ASSERT_TRUE(waitUntil([&] { return closed.count() > 0; }));
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.at(0).at(0).toUInt(), 0u);
    EXPECT_EQ(closed.at(0).at(1).toString(), QStringLiteral("Stream stopped"));
    EXPECT_GE(producer.stops, 1);

    // ffprobe confirms the finished file holds all 10 frames.
    const ProbedVideo probed = probeVideo(path);
    ASSERT_TRUE(probed.error.isEmpty()) << probed.error.toStdString();
    EXPECT_EQ(probed.frames, 10);
}
