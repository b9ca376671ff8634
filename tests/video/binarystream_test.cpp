/*
 * Tests the flow control of BinaryStreamProducer through a subclass whose controls do nothing, and
 * the encode and decode pairs of BinaryStreamMessages. The producer counts each segment passed to
 * sendNextSegment as in flight until bytesReceived acknowledges it. canSendMore holds while fewer
 * than Window bytes are in flight, so a segment sent just below the window can overshoot it by its
 * whole size. The message tests round-trip each message and check that argument lists of the wrong
 * length or types are refused.
 */
#include "ipc/binarystreammessages.h"
#include "video/binarystreamproducer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <random>

using namespace Pravik;

namespace {

class TestProducer : public BinaryStreamProducer
{
public:
    TestProducer()
        : BinaryStreamProducer(2)
    {
    }
    // Every control override is empty, so only the base class's counting of sent and acknowledged
    // bytes is exercised.
    FunctionCallResult<void> configure(const QVariantMap &) override { return {}; }
    void pause() override {}
    void resume() override {}
    void stop() override {}
};

} // namespace

TEST(BinaryStreamProducer, SendsWhileLessThanTheWindowIsInFlightSoOneSegmentMayGoPastIt)
{
    TestProducer producer;
    QSignalSpy segments(&producer, &BinaryStream::nextSegment);
    // Window - 1 bytes in flight leaves the producer one byte below the window, so it may still
    // send.
    producer.sendNextSegment(QByteArray(int(BinaryStreamProducer::Window) - 1, 'x'));
    EXPECT_TRUE(producer.canSendMore());
    // The 1000-byte segment goes out whole although it takes the count to Window + 999, past the
    // window.
    producer.sendNextSegment(QByteArray(1000, 'y'));
    EXPECT_EQ(producer.bytesInFlight(), BinaryStreamProducer::Window - 1 + 1000);
    EXPECT_FALSE(producer.canSendMore());
    // Acknowledging 1000 bytes brings the count back to Window - 1, below the window again.
    producer.bytesReceived(1000);
    EXPECT_EQ(producer.bytesInFlight(), BinaryStreamProducer::Window - 1);
    EXPECT_TRUE(producer.canSendMore());
    producer.bytesReceived(1);
    // An empty segment is still emitted, as the third nextSegment signal with an empty payload.
    producer.sendNextSegment(QByteArray());
    EXPECT_EQ(segments.count(), 3);
    EXPECT_TRUE(segments.at(2).at(0).toByteArray().isEmpty());
}

TEST(BinaryStreamProducer, AnAcknowledgementOfMoreThanIsInFlightCannotStallTheStream)
{
    TestProducer producer;
    producer.sendNextSegment(QByteArray(10, 'x'));
    // Acknowledging 11 of 10 bytes leaves the count at 0 instead of wrapping the unsigned value to
    // an enormous one that would keep canSendMore false.
    producer.bytesReceived(11);
    EXPECT_EQ(producer.bytesInFlight(), 0u);
    EXPECT_TRUE(producer.canSendMore());
}

// A producer that sends whenever it may, against a consumer that acknowledges late and in
// odd pieces: what is unacknowledged never exceeds the window by more than one segment.
TEST(BinaryStreamProducer, UnacknowledgedBytesStayWithinTheWindowPlusOneSegment)
{
    TestProducer producer;
    quint64 received = 0;
    quint64 acknowledged = 0;
    // received mirrors every emitted byte, so received - acknowledged is the test's own in-flight
    // count.
    QObject::connect(&producer, &BinaryStream::nextSegment,
                     [&](const QByteArray &segment) { received += quint64(segment.size()); });
    // A fixed seed makes the sequence of sizes and acknowledgements reproducible.
    std::mt19937 random(7);
    // Segment sizes from 0 to 3 MiB, empty segments included.
    std::uniform_int_distribution<int> segmentSize(0, 3 * 1024 * 1024);
    int largest = 0;
    quint64 maxUnacknowledged = 0;
    int refusals = 0;
    for (int round = 0; round < 2000; ++round) {
        if (producer.canSendMore()) {
            const int size = segmentSize(random);
            largest = std::max(largest, size);
            producer.sendNextSegment(QByteArray(size, '\0'));
        } else {
            ++refusals;
        }
        maxUnacknowledged = std::max(maxUnacknowledged, received - acknowledged);
        // The producer's count must equal the test's own after every round, not just at the end.
        ASSERT_EQ(producer.bytesInFlight(), received - acknowledged);
        // Acknowledging only every third round, in a random piece from 1 byte up to all that is
        // outstanding, lets the window fill so that sends are refused.
        if (round % 3 == 0 && received > acknowledged) {
            const auto piece = uint(std::uniform_int_distribution<quint64>(1, received - acknowledged)(random));
            producer.bytesReceived(piece);
            acknowledged += piece;
        }
    }
    // Without any refusal the window was never reached and the bound below would prove nothing.
    EXPECT_GT(refusals, 0) << "the test never reached the window";
    // A send is allowed only with at most Window - 1 bytes in flight, so one segment of at most
    // largest bytes can follow; that sum bounds the outstanding bytes.
    EXPECT_LE(maxUnacknowledged, quint64(BinaryStreamProducer::Window) - 1 + quint64(largest));
}

TEST(BinaryStreamMessages, EachMessageDecodesToWhatWasEncoded)
{
    namespace M = BinaryStreamMessages;
    M::Segment segment;
    // The payload starts with a NUL byte and is built with an explicit length of 3, so the round
    // trip must keep bytes after a zero.
    ASSERT_TRUE(M::decodeSegment(M::segment(-3, 7, QByteArray("\0ab", 3)), &segment));
    // The sender id is signed and survives a negative value; the stream id comes back unsigned.
    EXPECT_EQ(segment.senderId, -3);
    EXPECT_EQ(segment.streamId, 7u);
    EXPECT_EQ(segment.segment, QByteArray("\0ab", 3));

    M::Closed closed;
    ASSERT_TRUE(M::decodeClosed(M::closed(4, 7, 3, QStringLiteral("Screenshot failed: x")), &closed));
    EXPECT_EQ(closed.applicationId, 4);
    EXPECT_EQ(closed.streamId, 7u);
    EXPECT_EQ(closed.code, 3u);
    EXPECT_EQ(closed.message, QStringLiteral("Screenshot failed: x"));

    uint streamId = 0;
    uint count = 0;
    ASSERT_TRUE(M::decodeBytesReceived(M::bytesReceived(7, 4096), &streamId, &count));
    EXPECT_EQ(streamId, 7u);
    EXPECT_EQ(count, 4096u);

    M::Configure configure;
    ASSERT_TRUE(M::decodeConfigure(M::configure(7, {{QStringLiteral("fpsLimit"), 5}}), &configure));
    EXPECT_EQ(configure.options.value(QStringLiteral("fpsLimit")).toInt(), 5);

    int applicationId = 0;
    // A pause message carries only the application id and is read back with decodeConnectionId.
    ASSERT_TRUE(M::decodeConnectionId(M::pause(12), &applicationId));
    EXPECT_EQ(applicationId, 12);
    ASSERT_TRUE(M::decodeStop(M::stop(9), &streamId));
    EXPECT_EQ(streamId, 9u);

    // recordScreen has no decoder here, so its list is checked position by position: application
    // id, the second argument, then an options map.
    const ArgumentList open = M::recordScreen(12, 2);
    EXPECT_EQ(open.at(0), QVariant(12));
    EXPECT_EQ(open.at(1), QVariant(2));
    EXPECT_EQ(open.at(2).toMap().value(QStringLiteral("singleStream")), QVariant(true));
    EXPECT_EQ(open.at(2).toMap().value(QStringLiteral("targetDensity")), QVariant(0.0));
}

TEST(BinaryStreamMessages, ListsOfAnotherShapeAreRefused)
{
    namespace M = BinaryStreamMessages;
    struct Case
    {
        const char *name;
        ArgumentList args;
    };
    // Each case breaks one rule of the segment list: exactly three values, an unsigned stream id,
    // and a byte array payload. Text convertible to a number and a negative int are refused too,
    // so types are checked, not conversions.
    const Case segments[] = {
        {"empty", {}},
        {"no payload", {QVariant(1), QVariant(2u)}},
        {"payload as text", {QVariant(1), QVariant(2u), QVariant(QStringLiteral("abc"))}},
        {"stream id as text", {QVariant(1), QVariant(QStringLiteral("2")), QVariant(QByteArray("a"))}},
        {"negative stream id", {QVariant(1), QVariant(-2), QVariant(QByteArray("a"))}},
        {"one value too many", {QVariant(1), QVariant(2u), QVariant(QByteArray("a")), QVariant(0)}},
    };
    for (const Case &c : segments) {
        M::Segment segment;
        EXPECT_FALSE(M::decodeSegment(c.args, &segment)) << c.name;
    }
    M::Closed closed;
    // A closed message needs four values; in the second list a negative code is refused because
    // the code is unsigned.
    EXPECT_FALSE(M::decodeClosed({QVariant(1), QVariant(2u), QVariant(0u)}, &closed));
    EXPECT_FALSE(M::decodeClosed({QVariant(1), QVariant(2u), QVariant(-1), QVariant(QString())}, &closed));
}
