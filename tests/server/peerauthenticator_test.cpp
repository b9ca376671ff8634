// The authenticator on its own: frames in, verdicts out, no sockets.

#include "server/peerauthenticator.h"

#include "ipc/asyncipc.h"
#include "ipc/handshakeproof.h"
#include "ipc/messagecodec.h"

#include "support/waituntil.h"

#include <gtest/gtest.h>

#include <vector>

namespace Pravik {
namespace {

// Two distinct secrets: controllers, and hooks starting as new AUTs, sign with the token; the
// server and an attached hook prove the attach key to each other.
const QByteArray Token = "the server's token";
const QByteArray AttachKey = "the attach key";

class PeerAuthenticatorTest : public ::testing::Test
{
protected:
    static PeerAuthenticator::Options options()
    {
        PeerAuthenticator::Options options;
        options.token = Token;
        options.attachKey = AttachKey;
        // The fixture's authenticator allows at most two pending handshakes.
        options.maxUnauthenticated = 2;
        return options;
    }

    // Returns the nonce from the challenge frame that begin() produced. It uses EXPECT rather than
    // ASSERT because gtest's fatal assertions only work in functions returning void; a bad frame
    // then yields an empty nonce, and later checks fail.
    static QByteArray nonceOf(const QByteArray &challengeFrame)
    {
        ChallengeData challenge;
        QString error;
        EXPECT_EQ(Frame::readHeader(challengeFrame).type, FrameType::Challenge);
        EXPECT_TRUE(MessageCodec::decodeChallenge(challengeFrame, &challenge, &error)) << qPrintable(error);
        return challenge.nonce;
    }

    // Builds a hello whose proof is HandshakeProof::sign over the given nonce with the given
    // secret; applicationId -1 means no application is claimed, and the version defaults to the
    // one this build speaks.
    static QByteArray hello(int kind, const QByteArray &secret, const QByteArray &nonce, int applicationId = -1,
                            quint32 version = Frame::ProtocolVersion)
    {
        HelloData hello;
        hello.version = version;
        hello.kind = kind;
        hello.name = QStringLiteral("peer");
        hello.applicationId = applicationId;
        hello.proof = HandshakeProof::sign(secret, nonce);
        return MessageCodec::encodeHello(hello);
    }

    PeerAuthenticator::Verdict handle(quint64 key, const QByteArray &frame)
    {
        // The frame header is parsed from the same bytes and passed in alongside the whole frame.
        return m_authenticator.handle(key, Frame::readHeader(frame), frame);
    }

    // Returns the text of the single ErrorReply sent back to the peer, a placeholder when none was
    // sent, or the decoder's error when decoding fails, so any mismatch shows up readably in the
    // EXPECT output.
    static QString refusalText(const PeerAuthenticator::Verdict &verdict)
    {
        if (verdict.frames.size() != 1 || Frame::readHeader(verdict.frames.at(0)).type != FrameType::ErrorReply)
            return QStringLiteral("<no refusal sent>");
        QString text;
        QString error;
        return MessageCodec::decodeError(verdict.frames.at(0), &text, &error) ? text : error;
    }

    PeerAuthenticator m_authenticator{options()};
};

struct HelloCase
{
    const char *name;
    int kind;
    // "token", "launch" (the launch token of application 5), "revoked", or a wrong secret.
    const char *secret;
    // The id claimed in the hello; -1 claims none.
    int applicationId;
    quint32 version;
    PeerAuthenticator::Outcome outcome;
    // The id the verdict must report for an accepted peer; it can differ from applicationId, as
    // when a hook signing with the server's token claims 5 and ends up with -1.
    int claimedApplication;
    // Rejected: the refusal the peer is told.
    const char *refusal;
};

class PeerAuthenticatorHellos : public PeerAuthenticatorTest, public ::testing::WithParamInterface<HelloCase>
{
};

TEST_P(PeerAuthenticatorHellos, GiveTheirVerdict)
{
    const HelloCase &c = GetParam();
    // Tokens are issued for 5 and 7, and 8 is issued then revoked. The "another id" row signs with
    // 5's token while claiming 7, which has a token of its own.
    const QByteArray launchToken = m_authenticator.issueLaunchToken(5);
    m_authenticator.issueLaunchToken(7);
    const QByteArray revoked = m_authenticator.issueLaunchToken(8);
    m_authenticator.revokeLaunchToken(8);
    // Any other secret string, such as "wrong" or "", is used literally as the secret bytes.
    const QByteArray secret = qstrcmp(c.secret, "token") == 0  ? Token
                              : qstrcmp(c.secret, "launch") == 0 ? launchToken
                              : qstrcmp(c.secret, "revoked") == 0 ? revoked
                                                                 : QByteArray(c.secret);
    // Connection 1's handshake begins here; the hello must sign the nonce from this challenge.
    const QByteArray nonce = nonceOf(m_authenticator.begin(1, false));
    const PeerAuthenticator::Verdict verdict = handle(1, hello(c.kind, secret, nonce, c.applicationId, c.version));
    EXPECT_EQ(verdict.outcome, c.outcome);
    if (c.outcome == PeerAuthenticator::Outcome::Rejected) {
        EXPECT_EQ(refusalText(verdict), QString::fromUtf8(c.refusal));
        EXPECT_EQ(verdict.reason, QString::fromUtf8(c.refusal));
    } else {
        EXPECT_TRUE(verdict.frames.isEmpty());
        EXPECT_EQ(verdict.name, QStringLiteral("peer"));
        EXPECT_EQ(verdict.claimedApplication, c.claimedApplication);
    }
    // A handshake ends with its verdict.
    EXPECT_EQ(m_authenticator.pendingCount(), 0);
}

using Outcome = PeerAuthenticator::Outcome;
// Short aliases that keep the rows of the table readable.
constexpr int Controller = AsyncIPC::ClientData::Controller;
constexpr int Hook = AsyncIPC::ClientData::Hook;
constexpr quint32 Version = Frame::ProtocolVersion;

// Each row's name becomes the test name, so names must be unique and valid identifiers. A launch
// token does not admit a controller, and a launch token admits a hook only for the id it was
// issued to and while it is not revoked.
INSTANTIATE_TEST_SUITE_P(
    Handshake, PeerAuthenticatorHellos,
    ::testing::Values(
        HelloCase{"ControllerWithTheToken", Controller, "token", -1, Version, Outcome::Controller, -1, ""},
        HelloCase{"ControllerWithAWrongToken", Controller, "wrong", -1, Version, Outcome::Rejected, -1,
                  "Authentication failed: controller \"peer\" did not present this server's token"},
        HelloCase{"ControllerWithALaunchToken", Controller, "launch", 5, Version, Outcome::Rejected, -1,
                  "Authentication failed: controller \"peer\" did not present this server's token"},
        HelloCase{"AnotherProtocolVersion", Controller, "token", -1, 99, Outcome::Rejected, -1,
                  "protocol version 99 is not supported; this server speaks version 1"},
        HelloCase{"UnknownKind", 9, "token", -1, Version, Outcome::Rejected, -1, "unknown client kind 9"},
        HelloCase{"HookWithItsLaunchToken", Hook, "launch", 5, Version, Outcome::Hook, 5, ""},
        HelloCase{"HookWithTheServersTokenIsANewAut", Hook, "token", 5, Version, Outcome::Hook, -1, ""},
        HelloCase{"HookWithTheLaunchTokenOfAnotherId", Hook, "launch", 7, Version, Outcome::Rejected, -1,
                  "Authentication failed: AUT \"peer\" presented neither its launch token nor this server's token"},
        HelloCase{"HookWithARevokedLaunchToken", Hook, "revoked", 8, Version, Outcome::Rejected, -1,
                  "Authentication failed: AUT \"peer\" presented neither its launch token nor this server's token"},
        HelloCase{"HookWithoutASecret", Hook, "", -1, Version, Outcome::Rejected, -1,
                  "Authentication failed: AUT \"peer\" presented neither its launch token nor this server's token"}),
    [](const ::testing::TestParamInfo<HelloCase> &param) { return std::string(param.param.name); });

// What breaks the handshake closes the connection without a word to the peer.
TEST_F(PeerAuthenticatorTest, ABrokenHandshakeIsRejectedSilently)
{
    struct Case
    {
        const char *name;
        QByteArray frame;
        const char *reason;
    };
    const Case cases[] = {
        {"send before hello", MessageCodec::encodeMessage(FrameHeader{FrameType::Send, 0, -1, 0}, QStringLiteral("x"), {}),
         "send frame before hello"},
        {"malformed hello", Frame::encode(FrameHeader{FrameType::Hello, 0, 0, 0}, "ab"), "malformed hello: "},
    };
    // Each case uses a new key, so an ended handshake is never reused.
    quint64 key = 1;
    for (const Case &c : cases) {
        m_authenticator.begin(key, false);
        const PeerAuthenticator::Verdict verdict = handle(key, c.frame);
        EXPECT_EQ(verdict.outcome, Outcome::Rejected) << c.name;
        EXPECT_TRUE(verdict.reason.startsWith(QLatin1String(c.reason), Qt::CaseInsensitive)) << c.name << ": " << qPrintable(verdict.reason);
        EXPECT_TRUE(verdict.frames.isEmpty()) << c.name;
        ++key;
    }
    // A proof for another connection's nonce opens nothing.
    const QByteArray first = nonceOf(m_authenticator.begin(10, false));
    m_authenticator.begin(11, false);
    EXPECT_EQ(handle(11, hello(Controller, Token, first)).outcome, Outcome::Rejected);
    EXPECT_EQ(handle(10, hello(Controller, Token, first)).outcome, Outcome::Controller);
    // Nothing is read from a connection whose handshake has ended.
    EXPECT_EQ(handle(10, hello(Controller, Token, first)).outcome, Outcome::Rejected);
}

// The evicted values are arrival indexes, because the test uses each arrival's index as its
// connection key.
struct AdmissionCase
{
    const char *name;
    // One peer a letter, in the order they come: o the server's own user on this machine, a
    // and b two other local users, u a local peer whose user is not known, r a remote host,
    // t a connection the server makes to an attachable AUT.
    const char *arrivals;
    // The arrivals whose handshakes were ended to make room, in order (0 is the first).
    std::vector<int> evicted;
};

class PeerAuthenticatorAdmissions : public ::testing::TestWithParam<AdmissionCase>
{
};

// Four places in all, two per source; the server runs as user 1000.
TEST_P(PeerAuthenticatorAdmissions, MakeRoomAtTheExpenseOfWhoeverHoldsTheMost)
{
    const AdmissionCase &c = GetParam();
    PeerAuthenticator::Options options;
    options.token = Token;
    options.maxUnauthenticated = 4;
    // Four pending handshakes in all and two per source; ownUser 1000 matches the 'o' peers.
    options.maxUnauthenticatedPerSource = 2;
    options.ownUser = 1000;
    PeerAuthenticator authenticator(options);
    authenticator.setAllowList(AllowList({QStringLiteral("10.0.0.0/8")}));
    const QHostAddress local(QHostAddress::LocalHost);
    std::vector<int> evicted;
    const int count = int(qstrlen(c.arrivals));
    for (int i = 0; i < count; ++i) {
        // The key is the arrival's index, so the keys collected from evictions compare directly
        // with the case's indexes.
        const quint64 key = quint64(i);
        const char who = c.arrivals[i];
        if (who == 't') {
            // An attach connection begins with attaching set and skips admit(), so it takes no
            // place in the budget, but it still counts in pendingCount().
            authenticator.begin(key, true);
            continue;
        }
        const PeerSource source = who == 'o' ? PeerSource{local, 1000}
                                  : who == 'a' ? PeerSource{local, 65534}
                                  : who == 'b' ? PeerSource{local, 33}
                                  : who == 'u' ? PeerSource{local, -1}
                                               : PeerSource{QHostAddress(QStringLiteral("10.1.2.3")), -1};
        const PeerAuthenticator::Admission admission = authenticator.admit(source);
        ASSERT_TRUE(admission.admitted) << i;
        for (const PeerAuthenticator::Eviction &eviction : admission.evicted) {
            evicted.push_back(int(eviction.key));
            // The peer that loses its place is told plainly why.
            EXPECT_TRUE(eviction.reason.startsWith(QLatin1String("The server is busy: "))) << qPrintable(eviction.reason);
            QString text;
            QString error;
            ASSERT_EQ(Frame::readHeader(eviction.frame).type, FrameType::ErrorReply);
            ASSERT_TRUE(MessageCodec::decodeError(eviction.frame, &text, &error)) << qPrintable(error);
            EXPECT_EQ(text, eviction.reason);
        }
        // The admitted peer's handshake begins with its source and must yield a challenge to send.
        EXPECT_FALSE(authenticator.begin(key, false, source).isEmpty());
    }
    EXPECT_EQ(evicted, c.evicted);
    // Example: "ttttoooo" leaves eight pending with no evictions, since only the four 'o' arrivals
    // use the budget of four.
    EXPECT_EQ(authenticator.pendingCount(), count - int(c.evicted.size()));
}

// Example for "aoaaa": a0, o1 and a2 are pending; a3 finds 'a' at its per-source limit of two and
// evicts its oldest, 0; a4 finds 'a' holding 2 and 3 and evicts 2, giving {0, 2}. For "aaboo", o4
// finds all four places taken and 'a' holding the most, so 0 goes.
INSTANTIATE_TEST_SUITE_P(
    Budget, PeerAuthenticatorAdmissions,
    ::testing::Values(AdmissionCase{"AStrangerLosesItsOwnOldest", "aaa", {0}},
                      AdmissionCase{"AStrangerKeepsLosingItsOwn", "aoaaa", {0, 2}},
                      AdmissionCase{"TheServersOwnUserIsNotLimitedPerSource", "ooo", {}},
                      AdmissionCase{"AFullBudgetCostsTheSourceThatHoldsTheMost", "aaboo", {0}},
                      AdmissionCase{"AmongEqualSourcesTheOldestGoes", "abooo", {0}},
                      AdmissionCase{"TheOwnUsersPeersGoOnlyWhenNobodyElseWaits", "ooooo", {0}},
                      AdmissionCase{"AnUnknownLocalUserIsOneSource", "uuu", {0}},
                      AdmissionCase{"ARemoteHostIsOneSource", "rrorr", {0, 1}},
                      AdmissionCase{"AttachConnectionsCountAgainstNothing", "ttttoooo", {}}),
    [](const ::testing::TestParamInfo<AdmissionCase> &row) { return std::string(row.param.name); });

TEST_F(PeerAuthenticatorTest, FrameLimitsBeforeAndAfterTheHandshake)
{
    // The limit while a handshake is pending is the handshake maximum; the limit after it is the
    // default frame maximum.
    EXPECT_EQ(m_authenticator.handshakeFrameLimit(), Frame::HandshakeMaxSize);
    EXPECT_EQ(m_authenticator.frameLimit(), Frame::DefaultMaxSize);
}

TEST_F(PeerAuthenticatorTest, OnlyHostsOnTheAllowListAreAdmitted)
{
    m_authenticator.setAllowList(AllowList({QStringLiteral("10.0.0.0/8")}));
    EXPECT_TRUE(m_authenticator.admit(PeerSource{QHostAddress(QStringLiteral("10.1.2.3")), -1}).admitted);
    // A loopback peer is admitted although it is not on the allow list.
    EXPECT_TRUE(m_authenticator.admit(PeerSource{QHostAddress(QHostAddress::LocalHost), 0}).admitted);
    const PeerAuthenticator::Admission refused = m_authenticator.admit(PeerSource{QHostAddress(QStringLiteral("192.168.1.1")), -1});
    EXPECT_FALSE(refused.admitted);
    EXPECT_EQ(refused.refusal, QStringLiteral("Refused connection from 192.168.1.1: host 192.168.1.1 is not on the allow-list"));
}

// What a peer sends before it has proved itself reaches log lines and refusals only quoted:
// nothing in it can end the line, forge the next one or steer the terminal.
TEST(PeerAuthenticatorQuoting, EscapesAndShortensWhatAPeerSent)
{
    struct Case
    {
        const char *name;
        QString sent;
        QString shown;
    };
    const Case cases[] = {
        {"a plain name", QStringLiteral("runner"), QStringLiteral("\"runner\"")},
        {"a forged progress line", QStringLiteral("x\n[5/5] tst_login PASS 0.10 s\r"),
         QStringLiteral("\"x\\n[5/5] tst_login PASS 0.10 s\\r\"")},
        {"a terminal escape", QStringLiteral("\x1b[2J\x07"), QStringLiteral("\"\\u001b[2J\\u0007\"")},
        {"quotes and backslashes", QStringLiteral("a\"b\\c"), QStringLiteral("\"a\\\"b\\\\c\"")},
        {"a direction override and a line separator", QString(QChar(0x202e)) + QChar(0x2028),
         QStringLiteral("\"\\u202e\\u2028\"")},
        {"letters of other scripts", QStringLiteral("Prüfläufer ü"), QStringLiteral("\"Prüfläufer ü\"")},
        {"a long name", QString(100, QLatin1Char('x')),
         QLatin1Char('"') + QString(64, QLatin1Char('x')) + QStringLiteral("\" (cut; 100 characters in all)")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PeerAuthenticator::quoted(c.sent), c.shown) << c.name;
}

TEST_F(PeerAuthenticatorTest, TheServerProvesTheAttachKeyToAnAttachedHookBeforeTheHookProvesIt)
{
    // The hook speaks first: the server sends nothing until it is challenged.
    EXPECT_TRUE(m_authenticator.begin(1, true).isEmpty());
    // The hook's own nonce, which the server must sign with the attach key.
    ChallengeData hookChallenge;
    hookChallenge.nonce = HandshakeProof::newNonce();
    // The answer is two frames: first the server's hello, proving the attach key over the hook's
    // nonce, then the server's own challenge; the handshake stays pending.
    const PeerAuthenticator::Verdict answer = handle(1, MessageCodec::encodeChallenge(hookChallenge));
    EXPECT_EQ(answer.outcome, Outcome::Pending);
    ASSERT_EQ(answer.frames.size(), 2);
    HelloData proof;
    QString error;
    ASSERT_TRUE(MessageCodec::decodeHello(answer.frames.at(0), &proof, &error)) << qPrintable(error);
    EXPECT_EQ(proof.kind, AsyncIPC::ClientData::AttachingServer);
    EXPECT_TRUE(HandshakeProof::verify(AttachKey, hookChallenge.nonce, proof.proof));
    const QByteArray nonce = nonceOf(answer.frames.at(1));

    // The hook then proves the attach key over the server's nonce; it is accepted as a hook with
    // no claimed application.
    const PeerAuthenticator::Verdict hooked = handle(1, hello(Hook, AttachKey, nonce));
    EXPECT_EQ(hooked.outcome, Outcome::Hook);
    EXPECT_EQ(hooked.claimedApplication, -1);
}

TEST_F(PeerAuthenticatorTest, AnAttachedHookThatFailsTheHandshakeIsRejected)
{
    struct Case
    {
        const char *name;
        // What the hook sends first, and (null: nothing) after the server's challenge.
        QByteArray first;
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer.
        QByteArray (*second)(const QByteArray &nonce);
        const char *reason;
    };
    ChallengeData challenge;
    challenge.nonce = "hook nonce";
    // A challenge as the hook's first frame; the server answers it with its proof and its own
    // challenge.
    const QByteArray opening = MessageCodec::encodeChallenge(challenge);
    const Case cases[] = {
        {"refusal", MessageCodec::encodeError(FrameHeader{FrameType::ErrorReply, 0, 0, 0}, QStringLiteral("wrong key")), nullptr,
         "the attached AUT refused the server's attach key (the server took its key from its options): \"wrong key\""},
        // A hook holding another key refuses the server's proof.
        {"refusal of the proof", opening,
         [](const QByteArray &) {
             return MessageCodec::encodeError(FrameHeader{FrameType::ErrorReply, 0, 0, 0}, QStringLiteral("wrong key"));
         },
         "the attached AUT refused the server's attach key (the server took its key from its options): \"wrong key\""},
        {"no challenge", hello(Hook, AttachKey, "x"), nullptr, "the attached AUT did not open with a challenge"},
        {"wrong key", opening, [](const QByteArray &nonce) { return hello(Hook, "another key", nonce); },
         "Authentication failed: the attached AUT did not prove that it holds the attach key"},
        {"poses as a controller", opening, [](const QByteArray &nonce) { return hello(Controller, Token, nonce); },
         "an attached AUT introduced itself as a controller"},
    };
    quint64 key = 1;
    for (const Case &c : cases) {
        m_authenticator.begin(key, true);
        PeerAuthenticator::Verdict verdict = handle(key, c.first);
        // Frame 1 of the server's answer is its challenge; the second frame must sign that nonce.
        if (c.second) {
            ASSERT_EQ(verdict.frames.size(), 2) << c.name;
            verdict = handle(key, c.second(nonceOf(verdict.frames.at(1))));
        }
        EXPECT_EQ(verdict.outcome, Outcome::Rejected) << c.name;
        EXPECT_EQ(verdict.reason, QString::fromUtf8(c.reason)) << c.name;
        ++key;
    }
    // Every rejection ends its handshake, so nothing is left pending after the table.
    EXPECT_EQ(m_authenticator.pendingCount(), 0);
}

TEST_F(PeerAuthenticatorTest, AHandshakeWithoutAVerdictInTimeExpires)
{
    PeerAuthenticator::Options quick = options();
    // A zero timeout makes the expiry timers fire on the next pass of the event loop.
    quick.helloTimeoutMs = 0;
    PeerAuthenticator authenticator(quick);
    QList<quint64> expired;
    QString reason;
    QObject::connect(&authenticator, &PeerAuthenticator::handshakeExpired, [&](quint64 key, const QString &text) {
        expired << key;
        reason = text;
    });
    // Of the three handshakes, 1 is ended explicitly and 2 completes with a controller verdict, so
    // only 3 should be left to expire.
    authenticator.begin(1, false);
    const QByteArray nonce = nonceOf(authenticator.begin(2, false));
    authenticator.begin(3, false);
    authenticator.end(1);
    EXPECT_EQ(authenticator.handle(2, Frame::readHeader(hello(Controller, Token, nonce)), hello(Controller, Token, nonce)).outcome,
              Outcome::Controller);
    // Zero-time timers fire in the order they were set: once 3 has expired, 1 and 2 would have.
    ASSERT_TRUE(Testing::waitUntil([&] { return !expired.isEmpty(); }));
    EXPECT_EQ(expired, QList<quint64>{3});
    // The reason names the timeout in use, here 0 ms.
    EXPECT_EQ(reason, QStringLiteral("no hello within 0 ms"));
    // An expired handshake is removed, so nothing is left pending.
    EXPECT_EQ(authenticator.pendingCount(), 0);
}

} // namespace
} // namespace Pravik
