// The router on its own: peers are connection ids, and what it sends is recorded by a fake.

#include "server/framerouter.h"

#include "ipc/messagecodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace Pravik {
namespace {

// Records one frame the router handed to a connection. The decoders return a placeholder text when
// the frame is of another kind, so a wrong expectation shows up readably in the assertion output.
struct Delivery
{
    int connectionId;
    QByteArray frame;

    FrameHeader header() const { return Frame::readHeader(frame); }
    QString name() const
    {
        QString name;
        QVariantList args;
        QString error;
        return MessageCodec::decodeMessage(frame, &name, &args, &error) ? name : QStringLiteral("<not a message>");
    }
    QString errorText() const
    {
        QString text;
        QString error;
        return MessageCodec::decodeError(frame, &text, &error) ? text : QStringLiteral("<not an error>");
    }
    QVariant value() const
    {
        QVariantList values;
        QString error;
        // An invalid QVariant stands for a frame that is not a reply or a reply with no values.
        return MessageCodec::decodeReply(frame, &values, &error) ? values.value(0) : QVariant();
    }
};

class FakePeers : public FrameRouter::Peers
{
public:
    void deliver(int connectionId, const QByteArray &frame) override { delivered.push_back({connectionId, frame}); }
    void drop(int connectionId, const QString &reason) override { dropped << qMakePair(connectionId, reason); }
    // Frames for the server are kept apart from delivered, so take() sees only frames sent to
    // connections.
    void serverMessage(int connectionId, const FrameHeader &, const QByteArray &frame) override
    {
        toServer.push_back({connectionId, frame});
    }
    bool answerInPlace(int connectionId, const FrameHeader &header, const QByteArray &frame) override
    {
        // With no inPlace function set, this returns false and every call is forwarded.
        return inPlace && inPlace(connectionId, header, frame);
    }

    // Returns and clears the deliveries, so each check sees only what happened since the previous
    // take.
    std::vector<Delivery> take() { return std::exchange(delivered, {}); }

    std::vector<Delivery> delivered;
    std::vector<Delivery> toServer;
    QList<QPair<int, QString>> dropped;
    std::function<bool(int, const FrameHeader &, const QByteArray &)> inPlace;
};

// Controllers 1 and 2; application 3, owned by 1, served by the hook on connection 4.
class FrameRouterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_router.addController(1, QStringLiteral("127.0.0.1:1001"));
        m_router.addController(2, QStringLiteral("127.0.0.1:1002"));
        m_router.addApplication(3, 1);
        m_router.addHook(4, 3, QStringLiteral("127.0.0.1:1004"));
        m_router.setHook(3, 4);
    }

    // Routes a message as connection `from` sends it.
    void route(int from, FrameType type, int to, quint32 serial, const QString &name = QStringLiteral("m"))
    {
        // The header's from field is 0, and the tests expect the router to replace it with the
        // sender's identity.
        QByteArray frame = MessageCodec::encodeMessage(FrameHeader{type, 0, to, serial}, name, {});
        m_router.route(from, Frame::readHeader(frame), frame);
    }
    void routeReply(int from, quint32 serial, const QVariant &value)
    {
        // The reply is addressed to -1. The router must find its caller by serial alone.
        QByteArray frame = MessageCodec::encodeReply(FrameHeader{FrameType::Reply, 0, -1, serial}, {value});
        m_router.route(from, Frame::readHeader(frame), frame);
    }

    FakePeers m_peers;
    FrameRouter m_router{&m_peers, false};
};

TEST_F(FrameRouterTest, AControllersFramesReachTheApplicationItNamesOrTheServer)
{
    // Connection 1 names application 3, and the frame reaches hook connection 4. The send to
    // ServerAddress goes to serverMessage, which is why only one delivery is seen.
    route(1, FrameType::Send, 3, 0, QStringLiteral("toApp"));
    route(2, FrameType::Send, FrameRouter::ServerAddress, 0, QStringLiteral("toServer"));
    std::vector<Delivery> out = m_peers.take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].connectionId, 4);
    EXPECT_EQ(out[0].name(), QStringLiteral("toApp"));
    // The relay stamps the origin: nobody speaks for another.
    EXPECT_EQ(out[0].header().from, 1);
    ASSERT_EQ(m_peers.toServer.size(), 1u);
    EXPECT_EQ(m_peers.toServer[0].connectionId, 2);

    // An application without a hook: a call is answered at once, a send goes nowhere.
    m_router.addApplication(9, 1);
    // The send to hookless application 9 vanishes. The calls to 9 and to unknown 4711 each get an
    // ErrorReply to the caller, with the caller's serial and from set to the application.
    route(1, FrameType::Send, 9, 0);
    route(1, FrameType::Call, 9, 7);
    route(1, FrameType::Call, 4711, 8);
    out = m_peers.take();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].connectionId, 1);
    EXPECT_EQ(out[0].header().type, FrameType::ErrorReply);
    EXPECT_EQ(out[0].header().serial, 7u);
    EXPECT_EQ(out[0].header().from, 9);
    EXPECT_EQ(out[0].errorText(), QStringLiteral("application 9 is not connected"));
    EXPECT_EQ(out[1].errorText(), QStringLiteral("application 4711 is not connected"));
}

TEST_F(FrameRouterTest, ACallAnsweredInPlaceDoesNotReachTheHook)
{
    // answerInPlace sees the caller's own serial. Serial 1 is consumed there, and serial 2 is
    // forwarded.
    m_peers.inPlace = [](int, const FrameHeader &header, const QByteArray &) { return header.serial == 1; };
    route(1, FrameType::Call, 3, 1);
    EXPECT_TRUE(m_peers.take().empty());
    route(1, FrameType::Call, 3, 2);
    EXPECT_EQ(m_peers.take().size(), 1u);
}

TEST_F(FrameRouterTest, RepliesGoToTheirCallerBySerialEvenWhenTwoCallersUseTheSame)
{
    // Both controllers use serial 5, so the router must give the forwarded calls distinct serials,
    // which the hook then echoes in its replies.
    route(1, FrameType::Call, 3, 5);
    route(2, FrameType::Call, 3, 5);
    const std::vector<Delivery> calls = m_peers.take();
    ASSERT_EQ(calls.size(), 2u);
    const quint32 first = calls[0].header().serial;
    const quint32 second = calls[1].header().serial;
    EXPECT_NE(first, second);

    // The replies arrive in reverse order to show the mapping goes by serial and not by arrival.
    // Each caller gets back its own serial 5.
    routeReply(4, second, QStringLiteral("for 2"));
    routeReply(4, first, QStringLiteral("for 1"));
    // A reply to no call, or a second reply to one, goes nowhere.
    routeReply(4, first, QStringLiteral("again"));
    routeReply(4, 999, QStringLiteral("stray"));
    const std::vector<Delivery> replies = m_peers.take();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].connectionId, 2);
    EXPECT_EQ(replies[0].value().toString(), QStringLiteral("for 2"));
    EXPECT_EQ(replies[1].connectionId, 1);
    EXPECT_EQ(replies[1].value().toString(), QStringLiteral("for 1"));
    for (const Delivery &reply : replies) {
        EXPECT_EQ(reply.header().serial, 5u);
        // A hook answers as its application.
        EXPECT_EQ(reply.header().from, 3);
    }
}

TEST_F(FrameRouterTest, OnlyTheCalledPeerMayAnswerACall)
{
    route(1, FrameType::Call, 3, 5);
    const quint32 serial = m_peers.take().at(0).header().serial;
    // Connection 2 uses the right serial but is not the called hook, so the reply is ignored.
    routeReply(2, serial, QStringLiteral("forged"));
    EXPECT_TRUE(m_peers.take().empty());
}

TEST_F(FrameRouterTest, AHooksFramesGoToItsOwnerOrTheControllerItNames)
{
    struct Case
    {
        const char *name;
        FrameType type;
        int to;
        int expectedConnection;
        // Empty: the frame itself arrives; else the error the hook is answered.
        const char *error;
    };
    const Case cases[] = {
        {"send to the owner", FrameType::Send, FrameRouter::ServerAddress, 1, ""},
        {"send to a named controller", FrameType::Send, 2, 2, ""},
        {"call to a named controller", FrameType::Call, 2, 2, ""},
        {"call to a hook", FrameType::Call, 4, 4, "no controller 4"},
        {"call to nobody", FrameType::Call, 77, 4, "no controller 77"},
    };
    for (const Case &c : cases) {
        route(4, c.type, c.to, 9);
        const std::vector<Delivery> out = m_peers.take();
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(out[0].connectionId, c.expectedConnection) << c.name;
        if (*c.error) {
            EXPECT_EQ(out[0].errorText(), QString::fromUtf8(c.error)) << c.name;
        } else {
            EXPECT_EQ(out[0].header().type, c.type) << c.name;
            // Forwarded hook frames carry the application id 3, not the connection id 4.
            EXPECT_EQ(out[0].header().from, 3) << c.name;
        }
    }
    // A send to nobody is dropped.
    route(4, FrameType::Send, 77, 0);
    EXPECT_TRUE(m_peers.take().empty());
}

TEST_F(FrameRouterTest, AnApplicationWithoutOwnerIsHeardOnceItHasOne)
{
    // An owner of -1 leaves application 5 unowned. Its sends are held, while its call is refused
    // at once, giving a single delivery.
    m_router.addApplication(5, -1);
    m_router.addHook(6, 5, QStringLiteral("127.0.0.1:1006"));
    m_router.setHook(5, 6);
    route(6, FrameType::Send, FrameRouter::ServerAddress, 0, QStringLiteral("early"));
    route(6, FrameType::Call, FrameRouter::ServerAddress, 3);
    std::vector<Delivery> out = m_peers.take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].connectionId, 6);
    EXPECT_EQ(out[0].errorText(), QStringLiteral("application 5 has no owner yet"));

    // The held send then goes to the new owner 2, with to rewritten to 2 and from set to 5.
    m_router.setOwner(5, 2);
    m_router.releaseHeld(5);
    out = m_peers.take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].connectionId, 2);
    EXPECT_EQ(out[0].name(), QStringLiteral("early"));
    EXPECT_EQ(out[0].header().to, 2);
    EXPECT_EQ(out[0].header().from, 5);
    // Released once.
    m_router.releaseHeld(5);
    EXPECT_TRUE(m_peers.take().empty());
}

TEST_F(FrameRouterTest, AnApplicationWithoutOwnerKeepsABoundedNumberOfFrames)
{
    m_router.addApplication(5, -1);
    m_router.addHook(6, 5, QStringLiteral("127.0.0.1:1006"));
    // MaxHeldFrames + 5 sends are made, but only MaxHeldFrames come out after release, so the
    // extra five are not kept.
    for (int i = 0; i < FrameRouter::MaxHeldFrames + 5; ++i)
        route(6, FrameType::Send, FrameRouter::ServerAddress, 0);
    m_router.setOwner(5, 1);
    m_router.releaseHeld(5);
    EXPECT_EQ(m_peers.take().size(), size_t(FrameRouter::MaxHeldFrames));
}

TEST_F(FrameRouterTest, AppAboutToExitIsNoticedOnItsWay)
{
    route(4, FrameType::Send, FrameRouter::ServerAddress, 0, QStringLiteral("appAboutToExitSoon"));
    // Only the exact name appAboutToExit sets the flag, and both frames are still passed on.
    EXPECT_FALSE(m_router.saidAboutToExit(3));
    route(4, FrameType::Send, FrameRouter::ServerAddress, 0, QStringLiteral("appAboutToExit"));
    EXPECT_TRUE(m_router.saidAboutToExit(3));
    EXPECT_EQ(m_peers.take().size(), 2u);
}

TEST_F(FrameRouterTest, ABroadcastReachesEveryOtherPeer)
{
    // Three peers besides the sender exist in the fixture, and the test expects exactly the two
    // controllers, each stamped from application 3.
    route(4, FrameType::Broadcast, 0, 0);
    std::vector<Delivery> out = m_peers.take();
    QList<int> reached;
    for (const Delivery &delivery : out) {
        reached << delivery.connectionId;
        EXPECT_EQ(delivery.header().from, 3);
    }
    std::sort(reached.begin(), reached.end());
    EXPECT_EQ(reached, (QList<int>{1, 2}));
}

TEST_F(FrameRouterTest, CallersOfAPeerThatGoesAreToldNoReplyWillCome)
{
    route(1, FrameType::Call, 3, 11);
    route(4, FrameType::Call, 2, 12);
    // Index 1 is the hook's call as controller 2 received it, carrying the router's serial rather
    // than 12.
    const quint32 hooksCall = m_peers.take().at(1).header().serial;
    // Removing hook 4 answers controller 1's pending call with the caller's serial 11, from
    // application 3, naming the hook's address.
    m_router.removeConnection(4);
    const std::vector<Delivery> out = m_peers.take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].connectionId, 1);
    EXPECT_EQ(out[0].header().serial, 11u);
    EXPECT_EQ(out[0].header().from, 3);
    EXPECT_EQ(out[0].errorText(), QStringLiteral("application 3 (127.0.0.1:1004) closed its connection before replying"));
    // The call the gone hook made is forgotten: controller 2's late answer goes nowhere.
    routeReply(2, hooksCall, QVariant());
    EXPECT_TRUE(m_peers.take().empty());
    // The controller set is unchanged: 4 was never a controller, and 1 and 2 remain.
    EXPECT_FALSE(m_router.isController(4));
    EXPECT_EQ(m_router.controllers().size(), 2);
}

TEST_F(FrameRouterTest, AHandshakeFrameAfterTheHandshakeDropsThePeer)
{
    // Hello and Welcome belong only to the handshake. Routing one afterwards drops the peer with a
    // reason naming the frame type.
    for (FrameType type : {FrameType::Hello, FrameType::Welcome}) {
        QByteArray frame = Frame::encode(FrameHeader{type, 0, 0, 0}, QByteArray());
        m_router.route(2, Frame::readHeader(frame), frame);
    }
    ASSERT_EQ(m_peers.dropped.size(), 2);
    EXPECT_EQ(m_peers.dropped[0], qMakePair(2, QStringLiteral("unexpected hello frame")));
    EXPECT_EQ(m_peers.dropped[1], qMakePair(2, QStringLiteral("unexpected welcome frame")));
}

TEST_F(FrameRouterTest, TheServersAnswersGoToCallsOnly)
{
    // Only four of the six requests below get an answer: those whose third field is true and whose
    // connection exists (3, 5, 6 and 8).
    m_router.reply(PeerRequest{1, 3, true}, 42);
    m_router.reply(PeerRequest{1, 4, false}, 42);
    m_router.replyFailure(PeerRequest{2, 5, true}, QStringLiteral("it failed"));
    m_router.answer(PeerRequest{2, 6, true}, FunctionCallResult<QVariant>(QVariant(7)));
    // A caller that has gone gets nothing.
    m_router.reply(PeerRequest{99, 7, true}, 42);
    // An answer too large to send would close the caller's connection; it gets an error.
    m_router.reply(PeerRequest{1, 8, true}, QByteArray(int(Frame::DefaultMaxSize), 'x'));
    const std::vector<Delivery> out = m_peers.take();
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].connectionId, 1);
    EXPECT_EQ(out[0].header().serial, 3u);
    EXPECT_EQ(out[0].header().from, FrameRouter::ServerAddress);
    EXPECT_EQ(out[0].value().toInt(), 42);
    EXPECT_EQ(out[1].connectionId, 2);
    EXPECT_EQ(out[1].errorText(), QStringLiteral("it failed"));
    EXPECT_EQ(out[2].value().toInt(), 7);
    EXPECT_EQ(out[3].header().serial, 8u);
    EXPECT_TRUE(out[3].errorText().contains(QLatin1String("more than the"))) << qPrintable(out[3].errorText());
}

TEST_F(FrameRouterTest, NoticesGoToTheOwnerFromTheApplication)
{
    // Application 3's notice reaches owner 1 with from set to 3. Application 5 has no owner, so
    // its notice produces no delivery.
    m_router.notifyOwner(3, QStringLiteral("appExited"), {3});
    m_router.addApplication(5, -1);
    m_router.notifyOwner(5, QStringLiteral("appExited"), {5});
    const std::vector<Delivery> out = m_peers.take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].connectionId, 1);
    EXPECT_EQ(out[0].name(), QStringLiteral("appExited"));
    EXPECT_EQ(out[0].header().from, 3);
}

} // namespace
} // namespace Pravik
