/*
 * Checks that MessageCodec turns a header, a message name and an argument list into a frame and
 * back without loss. It also checks that the hello, challenge, welcome and error payloads
 * round-trip, and that a frame's name can be matched against a pre-encoded name without decoding.
 * The rejection suite builds payloads by hand through rawFrame, writing what the valid cases
 * imply: a name string, a quint32 argument count, then each value as a quint32 type id, a qint8
 * and the value's own data. decodeMessage must refuse each such payload with an error that names
 * the fault.
 */
#include "ipc/messagecodec.h"

#include <QDataStream>
#include <QDateTime>
#include <QRect>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

// Shared by every frame built here; the third field is what Frame::readHeader reports as to,
// checked as 2 below.
const FrameHeader s_header{FrameType::Send, 1, 2, 0};

// A frame whose payload is exactly the bytes the writer produces.
template<typename Write>
QByteArray rawFrame(Write write)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    // Fixes the stream format so the hand-written bytes do not depend on the Qt version the test
    // runs under.
    stream.setVersion(QDataStream::Qt_5_15);
    write(stream);
    return Frame::encode(s_header, payload);
}

TEST(MessageCodec, MessagesKeepNameAndEveryValueType)
{
    QVariantMap map;
    map.insert(QStringLiteral("nested"), QVariantList{1, QStringLiteral("two"), QStringList{QStringLiteral("x")}});
    QVariantHash hash;
    hash.insert(QStringLiteral("h"), 2.5);
    // One argument of each kind the codec must carry, including an invalid QVariant, bytes with a
    // leading NUL (length 6, so the zero byte is counted), a string list holding a null string,
    // nested map and hash, and a UTC date.
    const QVariantList args{QVariant(), true, 42, -7LL, 3.25, QStringLiteral("text"), QByteArray("\0bytes", 6),
                            QStringList{QStringLiteral("a"), QString()}, map, hash, QRect(1, 2, 3, 4),
                            QDateTime::fromMSecsSinceEpoch(1234567, Qt::UTC), quint16(7)};
    const QByteArray frame = MessageCodec::encodeMessage(s_header, QStringLiteral("callBack"), args);
    EXPECT_EQ(Frame::readHeader(frame).to, 2);

    QString name;
    QVariantList decoded;
    QString error;
    ASSERT_TRUE(MessageCodec::decodeMessage(frame, &name, &decoded, &error)) << qPrintable(error);
    EXPECT_EQ(name, QStringLiteral("callBack"));
    ASSERT_EQ(decoded.size(), args.size());
    // Compared one by one so a failure names the index of the value that changed.
    for (int i = 0; i < args.size(); ++i)
        EXPECT_EQ(decoded.at(i), args.at(i)) << "value " << i;
    // Checked apart from the equality above, so the first argument must come back invalid rather
    // than merely compare equal to an invalid value.
    EXPECT_FALSE(decoded.at(0).isValid());
}

TEST(MessageCodec, HelloWelcomeAndErrorsRoundTrip)
{
    HelloData hello;
    hello.kind = 1;
    hello.applicationId = 12;
    hello.name = QStringLiteral("hook");
    hello.proof = "signed nonce";
    HelloData helloBack;
    QString error;
    ASSERT_TRUE(MessageCodec::decodeHello(MessageCodec::encodeHello(hello), &helloBack, &error));
    EXPECT_EQ(helloBack.kind, 1);
    EXPECT_EQ(helloBack.applicationId, 12);
    EXPECT_EQ(helloBack.name, hello.name);
    EXPECT_EQ(helloBack.proof, hello.proof);

    ChallengeData challengeBack;
    ChallengeData challenge;
    challenge.nonce = "nonce";
    ASSERT_TRUE(MessageCodec::decodeChallenge(MessageCodec::encodeChallenge(challenge), &challengeBack, &error));
    EXPECT_EQ(challengeBack.nonce, challenge.nonce);

    WelcomeData welcomeBack;
    // Only connectionId and applicationId are compared; the first initialiser is not checked here.
    ASSERT_TRUE(MessageCodec::decodeWelcome(MessageCodec::encodeWelcome(WelcomeData{1, 5, 6}), &welcomeBack, &error));
    EXPECT_EQ(welcomeBack.connectionId, 5);
    EXPECT_EQ(welcomeBack.applicationId, 6);

    QString text;
    ASSERT_TRUE(MessageCodec::decodeError(MessageCodec::encodeError(s_header, QStringLiteral("no")), &text, &error));
    EXPECT_EQ(text, QStringLiteral("no"));
}

TEST(MessageCodec, RecognisesAMessageNameWithoutDecoding)
{
    const QByteArray frame = MessageCodec::encodeMessage(s_header, QStringLiteral("appAboutToExit"), {3});
    EXPECT_TRUE(MessageCodec::hasMessageName(frame, MessageCodec::encodedName(QStringLiteral("appAboutToExit"))));
    // A name one character shorter must not match, so the check cannot be a prefix test.
    EXPECT_FALSE(MessageCodec::hasMessageName(frame, MessageCodec::encodedName(QStringLiteral("appAboutToExi"))));
    EXPECT_FALSE(MessageCodec::hasMessageName(frame, MessageCodec::encodedName(QStringLiteral("readStdout"))));
}

// name becomes the suffix of the generated test name; errorPart must appear in the decoder's error
// text.
struct MalformedCase
{
    const char *name;
    QByteArray frame;
    const char *errorPart;
};

class MessageCodecRejects : public ::testing::TestWithParam<MalformedCase>
{
};

// Requiring errorPart in the message makes each case fail for its own reason, not because of some
// later field.
TEST_P(MessageCodecRejects, APayloadThatWouldLieAboutItsSize)
{
    QString name;
    QVariantList args;
    QString error;
    EXPECT_FALSE(MessageCodec::decodeMessage(GetParam().frame, &name, &args, &error));
    EXPECT_TRUE(error.contains(QLatin1String(GetParam().errorPart))) << qPrintable(error);
}

// Wraps an int 1 in depth single-element lists; nestedLists(2) writes list(list(int)).
QByteArray nestedLists(int depth)
{
    return rawFrame([depth](QDataStream &s) {
        s << QStringLiteral("m") << quint32(1);
        for (int i = 0; i < depth; ++i)
            s << quint32(QMetaType::QVariantList) << qint8(0) << quint32(1);
        s << quint32(QMetaType::Int) << qint8(0) << qint32(1);
    });
}

// The counts 0x7fffffff and 0x40000000 are far more than the few bytes after them could hold.
// Truncated drops the last three bytes of a valid two-argument message, and Trailing appends one
// byte after a valid one.
INSTANTIATE_TEST_SUITE_P(
    Payloads, MessageCodecRejects,
    ::testing::Values(
        MalformedCase{"HugeArgumentCount", rawFrame([](QDataStream &s) { s << QStringLiteral("m") << quint32(0x7fffffff); }),
                      "exceeds the payload"},
        MalformedCase{"HugeNestedListCount",
                      rawFrame([](QDataStream &s) {
                          s << QStringLiteral("m") << quint32(1) << quint32(QMetaType::QVariantList) << qint8(0)
                            << quint32(0x40000000);
                      }),
                      "exceeds the payload"},
        MalformedCase{"HugeStringListCount",
                      rawFrame([](QDataStream &s) {
                          s << QStringLiteral("m") << quint32(1) << quint32(QMetaType::QStringList) << qint8(0)
                            << quint32(0x40000000);
                      }),
                      "exceeds the payload"},
        MalformedCase{"TypeNotAllowed",
                      rawFrame([](QDataStream &s) {
                          s << QStringLiteral("m") << quint32(1) << quint32(QMetaType::QBitArray) << qint8(0);
                      }),
                      "not allowed"},
        MalformedCase{"UserType",
                      rawFrame([](QDataStream &s) {
                          // A user type id is refused even with bytes following it.
                          s << QStringLiteral("m") << quint32(1) << quint32(QMetaType::User) << qint8(0) << QByteArray("X");
                      }),
                      "not allowed"},
        MalformedCase{"TooDeep", nestedLists(MessageCodec::MaxNesting + 1), "nested too deeply"},
        MalformedCase{"Truncated", MessageCodec::encodeMessage(s_header, QStringLiteral("name"), {1, 2}).chopped(3),
                      "truncated"},
        MalformedCase{"Trailing", MessageCodec::encodeMessage(s_header, QStringLiteral("name"), {1}) + "x", "trailing"}),
    [](const ::testing::TestParamInfo<MalformedCase> &param) { return std::string(param.param.name); });

// MaxNesting - 1 levels must still decode, bracketing the limit together with the TooDeep case at
// MaxNesting + 1.
TEST(MessageCodec, AcceptsNestingUpToTheLimit)
{
    QString name;
    QVariantList args;
    QString error;
    EXPECT_TRUE(MessageCodec::decodeMessage(nestedLists(MessageCodec::MaxNesting - 1), &name, &args, &error))
        << qPrintable(error);
}

} // namespace
} // namespace Pravik
