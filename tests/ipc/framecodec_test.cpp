/*
 * Tests the frame codec used for IPC. Frame::encode joins a header and a payload into one frame.
 * FrameDecoder collects appended bytes and hands out each complete frame, header included, with
 * its decoded header. A malformed header puts the decoder into a failed state it never leaves.
 * Frame's patch functions rewrite header fields in the encoded bytes.
 */
#include "ipc/framecodec.h"

#include <QList>
#include <QtEndian>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

// Builds only the first five bytes of a header, a big-endian length and a type byte. The length
// counts the whole frame with its header, so 12 is rejected as too short while 13, an empty
// payload, gets as far as the type check.
QByteArray frameWith(quint32 length, quint8 type, const QByteArray &rest = QByteArray())
{
    QByteArray bytes(5, '\0');
    qToBigEndian<quint32>(length, bytes.data());
    bytes[4] = char(type);
    return bytes + rest;
}

TEST(FrameDecoder, CutsAStreamFedByteByByteIntoItsFrames)
{
    // Header fields in order are type, from, to and serial; -1 as from shows that negative
    // addresses survive.
    FrameHeader first{FrameType::Call, 3, 7, 42};
    FrameHeader second{FrameType::Reply, -1, 3, 42};
    const QByteArray a = Frame::encode(first, "payload-one");
    const QByteArray b = Frame::encode(second, QByteArray());
    const QByteArray stream = a + b;

    FrameDecoder decoder;
    QList<QByteArray> frames;
    QList<FrameHeader> headers;
    // Feeding one byte at a time makes next() see every partial state. The inner loop drains every
    // frame that is ready after each append.
    for (char byte : stream) {
        decoder.append(&byte, 1);
        QByteArray frame;
        FrameHeader header;
        while (decoder.next(&frame, &header) == FrameDecoder::Ready) {
            frames << frame;
            headers << header;
        }
    }
    ASSERT_EQ(frames.size(), 2);
    // The frame handed out is the complete encoded bytes, not only the payload.
    EXPECT_EQ(frames.at(0), a);
    EXPECT_EQ(frames.at(1), b);
    EXPECT_EQ(headers.at(0).type, FrameType::Call);
    EXPECT_EQ(headers.at(0).from, 3);
    EXPECT_EQ(headers.at(0).to, 7);
    EXPECT_EQ(headers.at(0).serial, 42u);
    EXPECT_EQ(headers.at(1).type, FrameType::Reply);
    EXPECT_EQ(headers.at(1).from, -1);
    // Once both frames are out, nothing stays buffered.
    EXPECT_EQ(decoder.bufferedBytes(), 0);
    EXPECT_FALSE(decoder.failed());
}

TEST(FrameDecoder, HandsOutTwoFramesThatArriveInOneRead)
{
    const QByteArray a = Frame::encode(FrameHeader{FrameType::Send, 1, 2, 0}, "x");
    const QByteArray b = Frame::encode(FrameHeader{FrameType::Broadcast, 1, -1, 0}, "yz");
    FrameDecoder decoder;
    // Two whole frames plus the first three bytes of a third: next() returns both, then NeedMore
    // until the rest is appended.
    decoder.append(a + b + b.left(3));
    QByteArray frame;
    FrameHeader header;
    ASSERT_EQ(decoder.next(&frame, &header), FrameDecoder::Ready);
    EXPECT_EQ(frame, a);
    ASSERT_EQ(decoder.next(&frame, &header), FrameDecoder::Ready);
    EXPECT_EQ(frame, b);
    EXPECT_EQ(decoder.next(&frame, &header), FrameDecoder::NeedMore);
    decoder.append(b.mid(3));
    ASSERT_EQ(decoder.next(&frame, &header), FrameDecoder::Ready);
    EXPECT_EQ(frame, b);
}

struct BadHeaderCase
{
    const char *name;
    QByteArray bytes;
    const char *errorPart;
};

class FrameDecoderRejects : public ::testing::TestWithParam<BadHeaderCase>
{
};

TEST_P(FrameDecoderRejects, AMalformedHeaderForGood)
{
    // With a 1024-byte limit, 1025 is too large, and 0xffffffff is caught by the same check.
    FrameDecoder decoder(1024);
    decoder.append(GetParam().bytes);
    QByteArray frame;
    FrameHeader header;
    EXPECT_EQ(decoder.next(&frame, &header), FrameDecoder::Failed);
    EXPECT_TRUE(decoder.errorText().contains(QLatin1String(GetParam().errorPart))) << qPrintable(decoder.errorText());
    // A valid frame after the damage is not read: the stream cannot be trusted any more.
    decoder.append(Frame::encode(FrameHeader{}, QByteArray()));
    EXPECT_EQ(decoder.next(&frame, &header), FrameDecoder::Failed);
}

// Types 0 and 9 both fall outside the accepted range, and the error names the type found.
INSTANTIATE_TEST_SUITE_P(
    Headers, FrameDecoderRejects,
    ::testing::Values(BadHeaderCase{"ShorterThanHeader", frameWith(12, 3), "shorter than its header"},
                      BadHeaderCase{"AboveLimit", frameWith(1025, 3), "exceeds the limit"},
                      BadHeaderCase{"HugeLength", frameWith(0xffffffffu, 3), "exceeds the limit"},
                      BadHeaderCase{"TypeZero", frameWith(13, 0), "Unknown frame type 0"},
                      BadHeaderCase{"TypeAfterLast", frameWith(13, 9), "Unknown frame type 9"}),
    [](const ::testing::TestParamInfo<BadHeaderCase> &param) { return std::string(param.param.name); });

TEST(FrameDecoder, AcceptsAFrameOfExactlyTheLimit)
{
    // The limit is inclusive: HeaderSize + 10 admits a frame carrying exactly ten bytes of
    // payload.
    FrameDecoder decoder(Frame::HeaderSize + 10);
    decoder.append(Frame::encode(FrameHeader{}, QByteArray(10, 'a')));
    QByteArray frame;
    FrameHeader header;
    EXPECT_EQ(decoder.next(&frame, &header), FrameDecoder::Ready);
}

TEST(Frame, PatchingTheHeaderLeavesThePayloadAlone)
{
    QByteArray frame = Frame::encode(FrameHeader{FrameType::Call, 1, 2, 3}, "payload");
    // A negative from and a serial close to the 32-bit maximum must both come back unchanged
    // through readHeader.
    Frame::patchFrom(frame, -7);
    Frame::patchTo(frame, 9);
    Frame::patchSerial(frame, 0xfffffffeu);
    const FrameHeader header = Frame::readHeader(frame);
    EXPECT_EQ(header.type, FrameType::Call);
    EXPECT_EQ(header.from, -7);
    EXPECT_EQ(header.to, 9);
    EXPECT_EQ(header.serial, 0xfffffffeu);
    // The payload starts at PayloadOffset and is untouched by the patches.
    EXPECT_EQ(frame.mid(Frame::PayloadOffset), QByteArray("payload"));
}

} // namespace
} // namespace Pravik
