/*
 * Tests RGBCompressor and Muxer by encoding generated moving patterns into MP4 files, checked with
 * probeVideo, or into a PacketLog that keeps each packet's pts, key flag and size. encodeFile
 * shows the order the pieces are used in: the stream's parameters are copied from the compressor,
 * the muxer starts before the compressor, frames are appended with millisecond timestamps, and the
 * compressor finishes before the muxer. Further cases cover the encoded-size rule, the time base,
 * key frame spacing, refused images and the texts of thrown errors.
 */
#include "video/muxer.h"
#include "video/rgbcompressor.h"

#include "videotestsupport.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

using namespace Pravik::Video;
using Pravik::Testing::movingPattern;
using Pravik::Testing::probeVideo;
using Pravik::Testing::thrownText;

namespace {

// libx264's statistics would bury the test output.
class QuietFFmpeg : public ::testing::Environment
{
public:
    // Runs once before all tests; AV_LOG_ERROR hides FFmpeg's informational and warning output.
    void SetUp() override { av_log_set_level(AV_LOG_ERROR); }
};
// gtest takes ownership of the environment; the variable exists only so the registration runs
// during static initialisation.
const auto *const s_quietFFmpeg = ::testing::AddGlobalTestEnvironment(new QuietFFmpeg);

// Keeps what the encoder hands out, for tests that look at packets rather than files.
struct PacketLog : Compressor::PacketConsumer
{
    struct Entry
    {
        int64_t pts;
        bool key;
        int size;
    };
    std::vector<Entry> packets;
    void appendPacket(AVPacket *packet) override
    {
        // pts is in the compressor's time base, and key is taken from AV_PKT_FLAG_KEY.
        packets.push_back({packet->pts, (packet->flags & AV_PKT_FLAG_KEY) != 0, packet->size});
    }
};

// Encodes frames images of size, frameMs apart, into an MP4 file at path.
void encodeFile(const QString &path, QSize size, int frames, int frameMs)
{
    auto *file = new QFile(path);
    // ASSERT in a void helper returns from the helper only; the calling test goes on and
    // probeVideo then reports the missing file.
    ASSERT_TRUE(file->open(QIODevice::WriteOnly));
    Muxer muxer(file);
    Muxer::Stream stream = muxer.addStream();
    RGBCompressor compressor(size);
    // The stream gets its codec parameters before muxer.start, which writes the file header.
    CodecParameters::copy(stream.parameters(), compressor.parameters());
    muxer.start();
    compressor.start(&stream);
    for (int i = 0; i < frames; ++i) {
        const QImage image = movingPattern(size, i);
        // Frame i is stamped i * frameMs milliseconds.
        compressor.appendFrame(image.constBits(), image.bytesPerLine(), qint64(i) * frameMs);
    }
    compressor.finish();
    muxer.finish();
}

} // namespace

TEST(RGBCompressor, EncodedSizeKeepsSmallPicturesAndScalesLargeOnesByTheAreaRatio)
{
    struct Case
    {
        const char *name;
        QSize input;
        QSize encoded;
    };
    // Above the cap, each side is multiplied by cap area over input area: 3072 * 3072 / (4096 *
    // 3072) = 0.75, giving 3072 x 2304. Odd sides are rounded down to even, so 801 x 601 becomes
    // 800 x 600.
    const Case cases[] = {
        {"full HD stays", {1920, 1080}, {1920, 1080}},
        {"exactly the cap stays", {3072, 3072}, {3072, 3072}},
        {"above the cap: k = 0.75 on each side", {4096, 3072}, {3072, 2304}},
        {"odd sides lose a row and a column", {801, 601}, {800, 600}},
        {"empty stays empty and fails later", {0, 0}, {0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RGBCompressor::encodedSize(c.input), c.encoded) << c.name;
}

TEST(RGBCompressor, WritesAnMp4ThatFfprobeReadsAsH264WithEveryFrameAndTheDuration)
{
    QTemporaryDir directory;
    const QString path = directory.filePath("moving.mp4");
    // 30 frames 40 ms apart, about 1.2 s of video.
    encodeFile(path, QSize(320, 240), 30, 40);
    const auto probed = probeVideo(path);
    ASSERT_TRUE(probed.error.isEmpty()) << probed.error.toStdString();
    EXPECT_EQ(probed.codec, "h264");
    EXPECT_EQ(probed.width, 320);
    EXPECT_EQ(probed.height, 240);
    EXPECT_EQ(probed.frames, 30);
    // 30 frames 40 ms apart: 29 intervals, and the last frame shows for at most one more.
    EXPECT_GE(probed.duration, 1.16 - 0.001);
    EXPECT_LE(probed.duration, 1.20 + 0.001);
}

TEST(RGBCompressor, OddAndOversizedPicturesAreEncodedAtTheirEncodedSize)
{
    QTemporaryDir directory;
    struct Case
    {
        const char *name;
        QSize input;
        QSize encoded;
    };
    // 161 x 121 only loses its odd row and column; 4096 x 3072 is scaled by the cap as above.
    const Case cases[] = {{"odd", {161, 121}, {160, 120}}, {"above the cap", {4096, 3072}, {3072, 2304}}};
    for (const Case &c : cases) {
        const QString path = directory.filePath(QString::fromLatin1(c.name) + ".mp4");
        encodeFile(path, c.input, 3, 50);
        const auto probed = probeVideo(path);
        ASSERT_TRUE(probed.error.isEmpty()) << c.name << ": " << probed.error.toStdString();
        EXPECT_EQ(QSize(probed.width, probed.height), c.encoded) << c.name;
        EXPECT_EQ(probed.frames, 3) << c.name;
    }
}

TEST(RGBCompressor, TimestampsAreMillisecondsInUnitsOf40MicrosecondsAndNeverRepeat)
{
    const QSize size(64, 48);
    RGBCompressor compressor(size);
    // A time base of 1/25000 s makes a tick 40 microseconds, so one millisecond is 25 ticks.
    EXPECT_EQ(compressor.timeBase().num, 1);
    EXPECT_EQ(compressor.timeBase().den, 25000);
    PacketLog log;
    compressor.start(&log);
    const QImage image = movingPattern(size, 0);
    // The repeated 1000 ms frame gets 25001, one tick after the first, and 1001 ms gives 25025.
    // repeatFrame(2000) adds 50000.
    for (qint64 t : {0, 1000, 1000, 1001})
        compressor.appendFrame(image.constBits(), image.bytesPerLine(), t);
    compressor.repeatFrame(2000);
    compressor.finish();
    std::vector<int64_t> pts;
    for (const auto &packet : log.packets)
        pts.push_back(packet.pts);
    // Sorted because packets need not come out in presentation order.
    std::sort(pts.begin(), pts.end());
    EXPECT_EQ(pts, (std::vector<int64_t>{0, 25000, 25001, 25025, 50000}));
}

TEST(RGBCompressor, TheFirstAndEveryEleventhFrameAreKeyFrames)
{
    const QSize size(64, 48);
    RGBCompressor compressor(size);
    PacketLog log;
    compressor.start(&log);
    for (int i = 0; i < 34; ++i) {
        const QImage image = movingPattern(size, i);
        compressor.appendFrame(image.constBits(), image.bytesPerLine(), i * 40);
    }
    compressor.finish();
    ASSERT_EQ(log.packets.size(), 34u);
    for (const auto &packet : log.packets) {
        // One frame is 40 ms * 25 ticks = 1000 ticks; adding 1 numbers frames from 1, so key
        // frames are 1, 11, 22 and 33.
        const int64_t frame = packet.pts / (40 * 25) + 1;
        EXPECT_EQ(packet.key, frame == 1 || frame % 11 == 0) << "frame " << frame;
    }
}

TEST(RGBCompressor, ImagesThatDoNotFitAreRefused)
{
    RGBCompressor compressor(QSize(64, 48));
    PacketLog log;
    compressor.start(&log);
    const QImage narrow(QSize(32, 48), QImage::Format_RGB32);
    // The narrow image's rows are 32 * 4 = 128 bytes, fewer than the 64 * 4 a 64-pixel row needs.
    EXPECT_THROW(compressor.appendFrame(narrow.constBits(), narrow.bytesPerLine(), 0), std::invalid_argument);
    // Null pixels are refused even with a stride that fits.
    EXPECT_THROW(compressor.appendFrame(nullptr, 64 * 4, 0), std::invalid_argument);
}

TEST(VideoErrors, FailuresCarryTheStepAndFfmpegsReason)
{
    struct Case
    {
        const char *name;
        std::function<void()> action;
        std::string text;
    };
    // Without an FFmpeg text the code is printed as a 32-bit hex value: -123456789 in two's
    // complement is 0xf8a432eb. A one-pixel width loses its odd column and has nothing left, and
    // the empty encoder size fails only when start opens the codec.
    const Case cases[] = {
        {"FFmpeg code with a text", [] { checkFFmpeg(AVERROR(EIO), "writing compressed video frame"); },
         "Error during writing compressed video frame: Input/output error"},
        {"FFmpeg code without a text", [] { checkFFmpeg(-123456789, "opening the codec"); },
         "Error during opening the codec: 0xf8a432eb"},
        {"empty input size", [] { RGBCompressor compressor{QSize(0, 0)}; }, "Failed allocating SWS context"},
        {"negative input size", [] { RGBCompressor compressor{QSize(-640, 480)}; }, "Failed allocating SWS context"},
        {"one pixel wide: nothing left to encode", [] { RGBCompressor compressor{QSize(1, 480)}; },
         "Failed allocating SWS context"},
        {"empty encoder size",
         [] {
             PacketLog log;
             Compressor compressor(QSize(0, 0), 0);
             compressor.start(&log);
         },
         "Error during opening the codec: Invalid argument"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(thrownText(c.action), c.text) << c.name;
}
