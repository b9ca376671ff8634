/*
 * Tests Transmission, the local BinaryStream that stands for a stream produced by another
 * application, here AUT id 4 with stream id 7, and reached over a BinaryStreamChannel. The
 * FakeChannel records every outgoing message and exposes the message handler Transmission
 * registers, so tests can feed incoming messages through deliver or handleSend. Its state sits
 * behind shared pointers, so the fixture keeps seeing it after the channel is moved into the
 * Transmission and after the Transmission is gone. The tests cover incoming segments, the control
 * calls turned into messages, closes filtered by application and stream, protocol violations,
 * refused calls, a lost connection and giving back the handler on destruction.
 */
#include "video/binarystreamchannel.h"
#include "ipc/binarystreammessages.h"
#include "video/transmission.h"

#include "ipc/ipcresponsehandleriface.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Pravik;
namespace M = BinaryStreamMessages;

namespace {

// The channel's own id, which pause and resume messages carry instead of the stream id.
constexpr int OwnId = 12;
constexpr uint AutId = 4;
constexpr uint StreamId = 7;

// One outgoing message; call is true for an asyncCall and false for a plain send.
struct Sent
{
    int to;
    QString name;
    ArgumentList args;
    bool call;
};

// Stands for the runner's connection: keeps what the proxy sends, and hands it messages as
// the connection would.
class FakeChannel : public BinaryStreamChannel
{
public:
    int ownApplicationId() const override { return OwnId; }
    void send(int to, const QString &name, const ArgumentList &args) override { sent->push_back({to, name, args, false}); }
    void asyncCall(int to, const QString &name, const ArgumentList &args, ResponseListener<ArgumentList> *listener) override
    {
        sent->push_back({to, name, args, true});
        *pendingListener = listener;
    }
    void setMessageHandler(IPCResponseHandlerIface *newHandler) override { *handler = newHandler; }

    // Shared so the test fixture keeps a handle on the data after the channel itself is owned and
    // destroyed by the Transmission.
    std::shared_ptr<std::vector<Sent>> sent = std::make_shared<std::vector<Sent>>();
    std::shared_ptr<IPCResponseHandlerIface *> handler = std::make_shared<IPCResponseHandlerIface *>(nullptr);
    std::shared_ptr<ResponseListener<ArgumentList> *> pendingListener =
        std::make_shared<ResponseListener<ArgumentList> *>(nullptr);
};

struct AnswerKeeper : ResponseListener<ArgumentList>
{
    // Keeps the error text of the response; "(none)" means no response has come.
    void response(FunctionCallResult<ArgumentList> result) override { answer = result.errorText(); }
    QString answer = QStringLiteral("(none)");
};

class TransmissionTest : public ::testing::Test
{
protected:
    TransmissionTest()
    {
        auto fake = std::make_unique<FakeChannel>();
        sent = fake->sent;
        handler = fake->handler;
        pendingListener = fake->pendingListener;
        transmission = std::make_unique<Transmission>(std::move(fake), AutId, StreamId, 2);
    }

    // Hands a message to whatever handler Transmission registered; the handler must already be
    // set.
    void deliver(int sender, const QString &name, const ArgumentList &args) { (*handler)->handleSend(sender, name, args); }
    int countSent(const QString &name) const
    {
        return int(std::count_if(sent->begin(), sent->end(), [&](const Sent &s) { return s.name == name; }));
    }

    std::shared_ptr<std::vector<Sent>> sent;
    std::shared_ptr<IPCResponseHandlerIface *> handler;
    std::shared_ptr<ResponseListener<ArgumentList> *> pendingListener;
    std::unique_ptr<Transmission> transmission;
};

} // namespace

TEST_F(TransmissionTest, SegmentsOfItsStreamArriveInOrderEvenWhenEmpty)
{
    ASSERT_NE(*handler, nullptr) << "the proxy must take the connection's messages";
    QSignalSpy segments(transmission.get(), &BinaryStream::nextSegment);
    QSignalSpy closed(transmission.get(), &BinaryStreamControl::closed);
    deliver(int(AutId), M::SegmentName, M::segment(int(AutId), StreamId, "first"));
    // An empty segment is still emitted as a segment.
    deliver(int(AutId), M::SegmentName, M::segment(int(AutId), StreamId, QByteArray()));
    // A message of an unknown name is ignored without closing and without a reply.
    deliver(int(AutId), QStringLiteral("somethingElse"), {QVariant(1)});
    ASSERT_EQ(segments.count(), 2);
    EXPECT_EQ(segments.at(0).at(0).toByteArray(), QByteArray("first"));
    EXPECT_TRUE(segments.at(1).at(0).toByteArray().isEmpty());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(sent->empty());
}

TEST_F(TransmissionTest, ControlCallsAndAcknowledgementsBecomeTheProtocolsMessages)
{
    // Acknowledgements carry the stream id and the byte count.
    transmission->bytesReceived(4096);
    transmission->pause();
    transmission->resume();
    // configure succeeds at once, even with a value the producer will refuse; the actual answer
    // comes later through the kept listener.
    EXPECT_TRUE(transmission->configure({{QStringLiteral("fpsLimit"), QStringLiteral("abc")}}).succeeded());
    transmission->stop();
    ASSERT_EQ(sent->size(), 5u);
    const Sent expected[] = {
        {int(AutId), QStringLiteral("binaryStreamBytesReceived"), {QVariant(StreamId), QVariant(4096u)}, false},
        {int(AutId), QStringLiteral("pauseBinaryStream"), {QVariant(OwnId)}, false},
        {int(AutId), QStringLiteral("reasumeBinaryStream"), {QVariant(OwnId)}, false},
        {int(AutId), QStringLiteral("configureBinaryStream"),
         {QVariant(StreamId), QVariant(QVariantMap{{QStringLiteral("fpsLimit"), QStringLiteral("abc")}})},
         true},
        {int(AutId), QStringLiteral("stopBinaryStream"), {QVariant(StreamId)}, false},
    };
    for (size_t i = 0; i < sent->size(); ++i) {
        EXPECT_EQ(sent->at(i).to, expected[i].to) << i;
        EXPECT_EQ(sent->at(i).name, expected[i].name) << i;
        EXPECT_EQ(sent->at(i).args, expected[i].args) << expected[i].name.toStdString();
        EXPECT_EQ(sent->at(i).call, expected[i].call) << i;
    }
    // The AUT refusing the options later changes nothing.
    ASSERT_NE(*pendingListener, nullptr);
    (*pendingListener)->error(QStringLiteral("The fpsLimit must be a number"));
    EXPECT_FALSE(transmission->isClosed());
}

TEST_F(TransmissionTest, ACloseMessageEndsTheStreamOnlyWhenItNamesThisApplicationAndStream)
{
    QSignalSpy closed(transmission.get(), &BinaryStreamControl::closed);
    // A close naming another application or another stream is ignored.
    deliver(int(AutId), M::ClosedName, M::closed(int(AutId) + 1, StreamId, 0, QStringLiteral("other AUT")));
    deliver(int(AutId), M::ClosedName, M::closed(int(AutId), StreamId + 1, 0, QStringLiteral("other stream")));
    EXPECT_EQ(closed.count(), 0);
    deliver(int(AutId), M::ClosedName, M::closed(int(AutId), StreamId, 3, QStringLiteral("Screenshot failed: gone")));
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.at(0).at(0).toUInt(), 3u);
    EXPECT_EQ(closed.at(0).at(1).toString(), QStringLiteral("Screenshot failed: gone"));
    // Nothing after the end: no second close, no late segment, no messages to the AUT.
    deliver(int(AutId), M::ClosedName, M::closed(int(AutId), StreamId, 0, QStringLiteral("again")));
    deliver(int(AutId), M::SegmentName, M::segment(int(AutId), StreamId, "late"));
    // Acknowledging after the end sends nothing to the producer.
    transmission->bytesReceived(10);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(sent->empty());
}

TEST_F(TransmissionTest, AViolationStopsTheProducerAndClosesWithProducerError)
{
    struct Case
    {
        const char *name;
        int sender;
        QString message;
        ArgumentList args;
        QString expected;
    };
    const Case cases[] = {
        {"sender claims another id", int(AutId), M::SegmentName, M::segment(int(AutId) + 1, StreamId, "x"),
         QStringLiteral("Sender impersonation")},
        {"another stream", int(AutId), M::SegmentName, M::segment(int(AutId), StreamId + 1, "x"),
         QStringLiteral("Unexpected stream id")},
        {"both wrong: the sender is checked first", int(AutId), M::SegmentName,
         M::segment(int(AutId) + 1, StreamId + 1, "x"), QStringLiteral("Sender impersonation")},
        {"segment without payload", int(AutId), M::SegmentName, {QVariant(int(AutId)), QVariant(StreamId)},
         QStringLiteral("Malformed binaryStreamSegment message")},
        {"close without message", int(AutId), M::ClosedName,
         {QVariant(int(AutId)), QVariant(StreamId), QVariant(0u)}, QStringLiteral("Malformed binaryStreamClosed message")},
    };
    for (const Case &c : cases) {
        auto fake = std::make_unique<FakeChannel>();
        auto sentHere = fake->sent;
        auto handlerHere = fake->handler;
        Transmission proxy(std::move(fake), AutId, StreamId, 2);
        QSignalSpy segments(&proxy, &BinaryStream::nextSegment);
        QSignalSpy closed(&proxy, &BinaryStreamControl::closed);
        (*handlerHere)->handleSend(c.sender, c.message, c.args);
        (*handlerHere)->handleSend(c.sender, c.message, c.args);
        ASSERT_EQ(closed.count(), 1) << c.name;
        EXPECT_EQ(closed.at(0).at(0).toUInt(), uint(BinaryStream::ProducerError)) << c.name;
        EXPECT_EQ(closed.at(0).at(1).toString(), c.expected) << c.name;
        EXPECT_EQ(segments.count(), 0) << c.name;
        ASSERT_EQ(sentHere->size(), 1u) << c.name;
        EXPECT_EQ(sentHere->at(0).name, QStringLiteral("stopBinaryStream")) << c.name;
        // The stop message is built from the stream id alone.
        EXPECT_EQ(sentHere->at(0).args, M::stop(StreamId)) << c.name;
    }
}

TEST_F(TransmissionTest, CallsAreRefusedAndALostConnectionEndsTheStream)
{
    AnswerKeeper keeper;
    (*handler)->handleCall(int(AutId), QStringLiteral("rawScreenshot"), {}, &keeper);
    EXPECT_EQ(keeper.answer, QStringLiteral("Unsupported call"));

    QSignalSpy closed(transmission.get(), &BinaryStreamControl::closed);
    (*handler)->connectionClosed();
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.at(0).at(0).toUInt(), uint(BinaryStream::ProducerError));
}

TEST_F(TransmissionTest, GivesTheConnectionsMessagesBackWhenDeleted)
{
    // Destroying the Transmission must clear the handler it had set on the channel.
    transmission.reset();
    EXPECT_EQ(*handler, nullptr);
}
