/*
 * Tests the Muxer and the IOContext it writes through. The Muxer takes a QIODevice and refuses any
 * device it cannot seek or write to. A recording runs in a fixed order: add a stream, copy an
 * RGBCompressor's codec parameters into it, start the muxer, then start the compressor on the
 * stream, append frames, finish the compressor and finish the muxer. The tests check that write
 * failures name the step that failed, that finishing before start leaves an empty file, and that
 * destroying a started muxer still leaves a playable file.
 */
#include "video/muxer.h"
#include "video/rgbcompressor.h"

#include "videotestsupport.h"

#include <QBuffer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using namespace Pravik::Video;
using Pravik::Testing::FullDevice;
using Pravik::Testing::movingPattern;
using Pravik::Testing::probeVideo;
using Pravik::Testing::thrownText;

namespace {

// Written like a pipe or a socket: no going back.
class SequentialDevice : public QBuffer
{
public:
    // Reporting itself as sequential makes the buffer look like a pipe, so the Muxer must refuse
    // it even though it is open for writing.
    bool isSequential() const override { return true; }
};

} // namespace

// The QPointer turns null once the device is deleted, so each case shows that a refused device is
// deleted as the constructor throws.
TEST(IOContext, RefusesDevicesItCannotSeekOrWriteAndDeletesThem)
{
    struct Case
    {
        const char *name;
        std::function<QIODevice *()> device;
        std::string text;
    };
    const Case cases[] = {
        {"a sequential device", [] {
             auto *device = new SequentialDevice;
             device->open(QIODevice::WriteOnly);
             return device;
         },
         "Sequential output devices are not supported"},
        {"a file in a folder that does not exist",
         [] {
             // The open fails, so the device stays closed and the expected text carries the file's
             // own error string.
             auto *file = new QFile(QStringLiteral("/nonexistent-pravik-folder/video.mp4"));
             file->open(QIODevice::WriteOnly);
             return file;
         },
         "The video output device is not open for writing: No such file or directory"},
        {"a buffer opened for reading", [] {
             auto *buffer = new QBuffer;
             buffer->open(QIODevice::ReadOnly);
             return buffer;
         },
         "The video output device is not open for writing"},
    };
    for (const Case &c : cases) {
        // A QPointer rather than a raw pointer, so checking the device after it has been deleted
        // reads null instead of dangling.
        QPointer<QIODevice> device = c.device();
        EXPECT_EQ(thrownText([&] { Muxer muxer(device); }), c.text) << c.name;
        EXPECT_TRUE(device.isNull()) << c.name << ": the device must be deleted";
    }
}

TEST(IOContext, HasNoAnswerForTheSizeOrTheEnd)
{
    auto *buffer = new QBuffer;
    buffer->open(QIODevice::WriteOnly);
    // The IOContext takes the buffer; a negative avio_size means no total size is reported, while
    // an absolute seek still lands on offset 2 of the 4 bytes written.
    IOContext io(buffer);
    avio_write(io.get(), reinterpret_cast<const unsigned char *>("abcd"), 4);
    EXPECT_LT(avio_size(io.get()), 0);
    EXPECT_EQ(avio_seek(io.get(), 2, SEEK_SET), 2);
}

TEST(Muxer, AFullDeviceFailsTheRecordingWithTheStepThatFailed)
{
    // Returns what was thrown, and how long the whole file is when nothing is.
    const auto record = [](qint64 limit, qint64 *fileSize) -> std::string {
        // FullDevice takes a byte limit; writes beyond that limit are expected to fail, which
        // surfaces as an input/output error.
        auto *device = new FullDevice(limit);
        try {
            Muxer muxer(device);
            Muxer::Stream stream = muxer.addStream();
            RGBCompressor compressor(QSize(320, 240));
            CodecParameters::copy(stream.parameters(), compressor.parameters());
            muxer.start();
            compressor.start(&stream);
            for (int i = 0; i < 30; ++i) {
                const QImage image = movingPattern(QSize(320, 240), i);
                // Timestamps step 40 ms apart, so the 30 frames cover 1.2 s.
                compressor.appendFrame(image.constBits(), image.bytesPerLine(), i * 40);
            }
            compressor.finish();
            *fileSize = device->size();
            muxer.finish();
            *fileSize = device->data().size();
        } catch (const std::exception &error) {
            return error.what();
        }
        return {};
    };
    qint64 fileSize = 0;
    // A limit of 1 << 30 bytes is never reached, so this first run must succeed and measures the
    // whole file used to place the failing limits.
    ASSERT_EQ(record(1 << 30, &fileSize), "");
    ASSERT_GT(fileSize, 1000);
    // Early limits fail on a frame, late ones on the trailer; none may pass for a good file.
    for (qint64 limit : {qint64(10), fileSize / 2, fileSize - 10}) {
        qint64 ignored = 0;
        EXPECT_THAT(record(limit, &ignored),
                    ::testing::MatchesRegex("Error during (writing|finishing) .*: Input/output error"))
            << "limit " << limit << " of " << fileSize;
    }
}

TEST(Muxer, FinishingWithoutAHeaderLeavesAnEmptyFile)
{
    QTemporaryDir directory;
    const QString path = directory.filePath("empty.mp4");
    auto *file = new QFile(path);
    ASSERT_TRUE(file->open(QIODevice::WriteOnly));
    {
        // No start is called, so no header is written and finish has nothing to close.
        Muxer muxer(file);
        muxer.addStream();
        EXPECT_NO_THROW(muxer.finish());
    }
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST(Muxer, ADestroyedMuxerStillLeavesAPlayableFile)
{
    QTemporaryDir directory;
    const QString path = directory.filePath("abandoned.mp4");
    auto *file = new QFile(path);
    ASSERT_TRUE(file->open(QIODevice::WriteOnly));
    {
        // The muxer leaves scope without finish, so its destructor must write the trailer for the
        // probe to find all 5 frames.
        Muxer muxer(file);
        Muxer::Stream stream = muxer.addStream();
        RGBCompressor compressor(QSize(160, 120));
        CodecParameters::copy(stream.parameters(), compressor.parameters());
        muxer.start();
        compressor.start(&stream);
        for (int i = 0; i < 5; ++i) {
            const QImage image = movingPattern(QSize(160, 120), i);
            compressor.appendFrame(image.constBits(), image.bytesPerLine(), i * 40);
        }
        compressor.finish();
    }
    const auto probed = probeVideo(path);
    ASSERT_TRUE(probed.error.isEmpty()) << probed.error.toStdString();
    EXPECT_EQ(probed.frames, 5);
}
