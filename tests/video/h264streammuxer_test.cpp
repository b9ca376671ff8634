/*
 * Drives H264StreamMuxer from a FakeInput that feeds it byte pieces and counts acknowledgements,
 * stops, configures, pauses and resumes, then checks the MP4 it writes with probeVideo. The
 * fixture opens a file in a temporary directory. createMuxer builds a fresh input, muxer and spies
 * on closed and updated, so a looping case recreates all of them and replaces the previous muxer.
 * The tests cover arbitrary cutting of the byte stream, fragment joining, protocol errors, streams
 * that break off, stop timeouts, the timing of the first and last frames, and output devices that
 * fail.
 */
#include "video/h264streammuxer.h"
#include "video/videostreamproducer.h"

#include "streamtestsupport.h"
#include "videotestsupport.h"
#include "support/waituntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using namespace Pravik;
using namespace Pravik::Video;
using namespace Pravik::Testing;

namespace {

// Even and below the cap, so the encoded pictures keep exactly this size.
const QSize Size(160, 120);

QByteArray joined(const QList<QByteArray> &records)
{
    QByteArray all;
    for (const QByteArray &record : records)
        all += record;
    return all;
}

// A muxer writing into a fresh file, with its input and what it emits.
class MuxerTest : public ::testing::Test
{
protected:
    MuxerTest()
    {
        path = directory.filePath(QStringLiteral("stream.mp4"));
        auto *file = new QFile(path);
        // The result of open is not checked here; the looping cases reopen the path with Truncate
        // and assert.
        file->open(QIODevice::WriteOnly);
        createMuxer(file);
    }

    void createMuxer(QIODevice *output)
    {
        // input is a QPointer, so it turns null once the muxer has had it deleted after detaching.
        input = new FakeInput;
        // Assigning a new muxer destroys the one from the previous pass of a loop.
        muxer = std::make_unique<H264StreamMuxer>(input, output);
        // The closed signal carries the code first and the message second, as closeSeen reads
        // them.
        closed = std::make_unique<QSignalSpy>(muxer.get(), &BinaryStreamControl::closed);
        updated = std::make_unique<QSignalSpy>(muxer.get(), &H264StreamMuxer::updated);
    }

    // The one close the muxer emitted, as "code: message".
    std::string closeSeen() const
    {
        // Any count other than one is reported with the count, so a double close shows in the
        // failure text.
        if (closed->count() != 1)
            return "closed " + std::to_string(closed->count()) + " times";
        return std::to_string(closed->at(0).at(0).toUInt()) + ": " + closed->at(0).at(1).toString().toStdString();
    }

    QTemporaryDir directory;
    QString path;
    QPointer<FakeInput> input;
    std::unique_ptr<H264StreamMuxer> muxer;
    std::unique_ptr<QSignalSpy> closed;
    std::unique_ptr<QSignalSpy> updated;
};

} // namespace

TEST_F(MuxerTest, ARecordingBecomesAnMp4WithEveryFrameHoweverTheBytesAreCut)
{
    // The first record is the init record, followed by one packet record per frame.
    const QList<QByteArray> records = encodedRecords(Size, 12);
    const QByteArray all = joined(records) + h264CloseRecord(0, QStringLiteral("Stream stopped"));
    // Piece 0 means one feed per record; 7 cuts through headers and payloads alike; the full size
    // feeds everything at once.
    for (int piece : {0, 7, int(all.size())}) {
        SCOPED_TRACE(piece == 0 ? std::string("a record a segment") : "pieces of " + std::to_string(piece));
        auto *file = new QFile(path);
        ASSERT_TRUE(file->open(QIODevice::WriteOnly | QIODevice::Truncate));
        createMuxer(file);
        QPointer<FakeInput> watched = input;
        if (piece == 0) {
            for (const QByteArray &record : records)
                input->feed(record);
            input->feed(h264CloseRecord(0, QStringLiteral("Stream stopped")));
        } else {
            for (int offset = 0; offset < all.size(); offset += piece)
                input->feed(all.mid(offset, piece));
        }
        EXPECT_EQ(closeSeen(), "0: Stream stopped");
        // updated is emitted once per frame packet, 12 in all.
        EXPECT_EQ(updated->count(), 12);
        EXPECT_TRUE(muxer->isDetached());
        ASSERT_TRUE(watched);
        // Everything but the close record, which ends the stream before it is acknowledged.
        EXPECT_EQ(watched->acknowledged, quint64(joined(records).size()));
        EXPECT_EQ(watched->stops, 1);
        // The input is deleted through a deferred delete, so posted deletions must run before the
        // QPointer can turn null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(watched.isNull()) << "the input is deleted after detaching";

        const ProbedVideo probed = probeVideo(path);
        ASSERT_TRUE(probed.error.isEmpty()) << probed.error.toStdString();
        EXPECT_EQ(probed.codec, "h264");
        EXPECT_EQ(QSize(probed.width, probed.height), Size);
        EXPECT_EQ(probed.frames, 12);
        EXPECT_GT(probed.duration, 0);
    }
}

TEST_F(MuxerTest, OnlyCompleteRecordsAreProcessedAndAcknowledged)
{
    // 12 + 5 bytes of an unknown record type, then 8 bytes of the next header.
    const QByteArray next = h264InitRecord(1.0, Size);
    // 17 = 12 header bytes + 5 payload bytes. The unknown type 7 is skipped but still
    // acknowledged, while the 8 header bytes of the init record stay pending and unacknowledged.
    input->feed(h264Record(7, 0, "abcde") + next.left(8));
    EXPECT_EQ(input->acknowledged, 17u);
    EXPECT_EQ(closed->count(), 0);
    input->feed(next.mid(8));
    // Completing the init record acknowledges its full size at once, the 8 pending bytes included.
    EXPECT_EQ(input->acknowledged, 17u + quint64(next.size()));
    EXPECT_EQ(closed->count(), 0);
}

TEST_F(MuxerTest, FragmentsAreJoinedIntoOnePacket)
{
    QList<QByteArray> records = encodedRecords(Size, 4);
    // The first packet record (a key frame) in two fragments.
    const QByteArray first = records[1].mid(H264Record::HeaderSize);
    const int half = first.size() / 2;
    // The first half carries MoreFragments, and the second half carries KeyFrame without it, which
    // ends the packet; the two still count as one frame.
    records.replace(1, h264Record(H264Record::Packet, H264Record::MoreFragments, first.left(half)));
    records.insert(2, h264Record(H264Record::Packet, H264Record::KeyFrame, first.mid(half)));
    for (const QByteArray &record : records)
        input->feed(record);
    input->feed(h264CloseRecord(0, QStringLiteral("Stream stopped")));
    EXPECT_EQ(closeSeen(), "0: Stream stopped");
    EXPECT_EQ(updated->count(), 4);
    const ProbedVideo probed = probeVideo(path);
    ASSERT_TRUE(probed.error.isEmpty()) << probed.error.toStdString();
    EXPECT_EQ(probed.frames, 4);
    EXPECT_GE(probed.keyFrames, 1);
}

TEST_F(MuxerTest, MalformedRecordsCloseWithConsumerErrorAndStopTheProducer)
{
    const QByteArray init = h264InitRecord(1.0, Size);
    const QByteArray packet = encodedRecords(Size, 1).at(1);
    struct Case
    {
        const char *name;
        QByteArray bytes;
        std::string expected;
    };
    // 80000000 is negative as a signed length, and 7fffffff is larger than any packet. Every case
    // closes with code 1 and must stop the producer exactly once.
    const Case cases[] = {
        {"negative length", QByteArray::fromHex("00000001" "00000000" "80000000"),
         "1: Protocol error: segment size negative"},
        {"second init", init + init, "1: Protocol error: stream cannot be re-initialized"},
        {"short init", h264Record(H264Record::Init, 0, QByteArray(19, '\0')), "1: Protocol error: init segment too short"},
        {"packet before init", packet, "1: Protocol error: stream not initialized"},
        {"length beyond any packet", QByteArray::fromHex("00000001" "00000000" "7fffffff"),
         "1: Protocol error: segment size too large"},
        {"empty picture", h264InitRecord(1.0, QSize(0, 120)), "1: Protocol error: invalid picture size"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *file = new QFile(path);
        ASSERT_TRUE(file->open(QIODevice::WriteOnly | QIODevice::Truncate));
        createMuxer(file);
        QPointer<FakeInput> watched = input;
        input->feed(c.bytes);
        EXPECT_EQ(closeSeen(), c.expected);
        ASSERT_TRUE(watched);
        EXPECT_EQ(watched->stops, 1);
        // Detached: nothing more arrives and the controls do nothing.
        watched->feed(packet);
        watched->end(0, QStringLiteral("late"));
        muxer->stop();
        EXPECT_EQ(closed->count(), 1);
        EXPECT_EQ(watched->stops, 1);
    }
}

TEST_F(MuxerTest, AStreamThatBreaksOffKeepsEveryCompleteFrame)
{
    const QList<QByteArray> records = encodedRecords(Size, 10);
    // Init, six whole packets and half of the seventh.
    const QByteArray cut = joined(records.mid(0, 7)) + records.at(7).left(records.at(7).size() / 2);
    struct Case
    {
        const char *name;
        uint code;
        QString message;
        std::string expected;
    };
    // A non-zero producer code passes through unchanged; code 0 with a partial record pending
    // becomes a protocol error with code 1. Both keep six frames.
    const Case cases[] = {
        {"the producer failed", 3, QStringLiteral("AUT exited abnormally"), "3: AUT exited abnormally"},
        {"the producer claims a clean end", 0, QStringLiteral("Stream stopped"),
         "1: Protocol error: stream ended inside a segment"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *file = new QFile(path);
        ASSERT_TRUE(file->open(QIODevice::WriteOnly | QIODevice::Truncate));
        createMuxer(file);
        input->feed(cut);
        input->end(c.code, c.message);
        EXPECT_EQ(closeSeen(), c.expected);
        const ProbedVideo probed = probeVideo(path);
        ASSERT_TRUE(probed.error.isEmpty()) << probed.error.toStdString();
        EXPECT_EQ(probed.frames, 6);
    }
}

TEST_F(MuxerTest, AStopTheProducerNeverAnswersEndsWithMuxerTimeoutAndAPlayableFile)
{
    for (const QByteArray &record : encodedRecords(Size, 3))
        input->feed(record);
    muxer->stop();
    // Both stops reach the input, but no close comes until the muxer gives up waiting; waitUntil
    // allows up to 60 s for it.
    muxer->stop();
    EXPECT_EQ(input->stops, 2);
    EXPECT_EQ(closed->count(), 0);
    ASSERT_TRUE(waitUntil([&] { return closed->count() > 0; }, 60000));
    EXPECT_EQ(closeSeen(), "1: Muxer timeout");
    const ProbedVideo probed = probeVideo(path);
    ASSERT_TRUE(probed.error.isEmpty()) << probed.error.toStdString();
    // Even after the timeout the file is finished and keeps all three frames.
    EXPECT_EQ(probed.frames, 3);
}

// Frames of a huge window arrive long after they were taken: those still on their way when
// the recording stopped do not make the video run on past the stop by more than the last
// frame's own time on screen. That last frame (the picture taken at the stop comes just after
// it) is the state the test case ended in: it stays visible for a frame of the paced rate.
TEST_F(MuxerTest, TheLastFrameIsVisibleAndTheVideoEndsAFrameAfterTheStop)
{
    const QList<QByteArray> records = encodedRecords(Size, 6);
    QElapsedTimer sinceBeforeTheMuxer;
    sinceBeforeTheMuxer.start();
    auto *file = new QFile(path);
    ASSERT_TRUE(file->open(QIODevice::WriteOnly | QIODevice::Truncate));
    createMuxer(file);
    // The init record and three frames before the stop.
    for (const QByteArray &record : records.mid(0, 4))
        input->feed(record);
    muxer->stop();
    // Measured from before the muxer existed, so stoppedBy is at least the recording's length at
    // the stop.
    const qint64 stoppedBy = sinceBeforeTheMuxer.elapsed();
    // The rest comes late, as from an encoder far behind.
    QThread::msleep(600);
    for (const QByteArray &record : records.mid(4))
        input->feed(record);
    input->feed(h264CloseRecord(0, QStringLiteral("Stream stopped")));
    EXPECT_EQ(closeSeen(), "0: Stream stopped");
    const ProbedVideo probed = probeVideo(path);
    ASSERT_TRUE(probed.error.isEmpty()) << probed.error.toStdString();
    EXPECT_EQ(probed.frames, 6);
    EXPECT_GT(probed.duration, 0);
    // The paced frame delay, which the last frame must stay visible for, allowing 1 ms of
    // rounding.
    const double frameMs = VideoStreamProducer::DefaultFrameDelayMs;
    EXPECT_GE(probed.lastFrameDuration * 1000, frameMs - 1);
    // The late frames are kept apart by ticks of 40 microseconds.
    EXPECT_LE(probed.duration * 1000, double(stoppedBy) + frameMs + 2) << "stopped within " << stoppedBy << " ms";
}

// The application's first picture comes a while after the recording started. The video still
// starts with the recording, that picture standing for the time before it too: browsers skip
// the empty edit a later start would be written as, and the report's seeks count from the
// recording's start.
TEST_F(MuxerTest, TheVideoStartsWithTheRecordingThoughItsFirstPictureCameLater)
{
    const QList<QByteArray> records = encodedRecords(Size, 3);
    // 300 ms pass before the first record; a first frame time of 0 with at least 0.3 s of duration
    // shows the first picture covers that gap.
    QThread::msleep(300);
    for (const QByteArray &record : records)
        input->feed(record);
    muxer->stop();
    input->feed(h264CloseRecord(0, QStringLiteral("Stream stopped")));
    EXPECT_EQ(closeSeen(), "0: Stream stopped");
    const ProbedVideo probed = probeVideo(path);
    ASSERT_TRUE(probed.error.isEmpty()) << probed.error.toStdString();
    EXPECT_EQ(probed.frames, 3);
    EXPECT_EQ(probed.firstFrameTime, 0.0);
    EXPECT_GE(probed.duration, 0.3);
}

TEST_F(MuxerTest, AProducerKnownToBeGoneEndsTheFileAtOnceWithEveryFrame)
{
    for (const QByteArray &record : encodedRecords(Size, 3))
        input->feed(record);
    // endWithoutProducer closes at once with the given code and message; the second call is
    // ignored.
    muxer->endWithoutProducer(0, QStringLiteral("AUT exited"));
    EXPECT_EQ(closeSeen(), "0: AUT exited");
    muxer->endWithoutProducer(0, QStringLiteral("again"));
    EXPECT_EQ(closed->count(), 1);
    const ProbedVideo probed = probeVideo(path);
    ASSERT_TRUE(probed.error.isEmpty()) << probed.error.toStdString();
    EXPECT_EQ(probed.frames, 3);
}

TEST_F(MuxerTest, ControlsReachTheInputOnlyWhileAttached)
{
    // While attached, configure reaches the input, and the muxer returns the input's own result,
    // whose error text is "configured".
    EXPECT_EQ(muxer->configure({}).errorText(), QStringLiteral("configured"));
    muxer->pause();
    muxer->resume();
    EXPECT_EQ(input->configures, 1);
    EXPECT_EQ(input->pauses, 1);
    EXPECT_EQ(input->resumes, 1);
    input->end(0, QStringLiteral("Stream stopped"));
    EXPECT_EQ(closeSeen(), "0: Stream stopped");
    // After the close, configure reports success; the input's counts are not checked again.
    EXPECT_TRUE(muxer->configure({}).succeeded());
}

TEST_F(MuxerTest, AnOutputThatCannotTakeTheVideoClosesWithTheReason)
{
    struct Case
    {
        const char *name;
        std::function<QIODevice *()> output;
        const char *expected;
    };
    // The expected texts are regular expressions because where the write fails depends on how much
    // had been written by then.
    const Case cases[] = {
        {"unwritable path",
         [] {
             auto *file = new QFile(QStringLiteral("/nonexistent-pravik-folder/video.mp4"));
             file->open(QIODevice::WriteOnly);
             return file;
         },
         "1: The video output device is not open for writing: No such file or directory"},
        {"device that fails without a reason", [] { return new FullDevice(2000); },
         "1: Error during (writing|finishing) .*: Input/output error"},
        {"full disk", [] { return new DiskFullFile; },
         "1: Error during writing (the video file header|compressed video frame): No space left on device"},
    };
    const QList<QByteArray> records = encodedRecords(QSize(320, 240), 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        createMuxer(c.output());
        QPointer<FakeInput> watched = input;
        // watched is checked before each feed because the muxer may have deleted the input after
        // closing on a write error.
        for (const QByteArray &record : records + QList<QByteArray>{h264CloseRecord(0, QStringLiteral("Stream stopped"))}) {
            if (watched)
                watched->feed(record);
        }
        // The close can come after the last feed, so the test waits for it rather than checking at
        // once.
        ASSERT_TRUE(waitUntil([&] { return closed->count() > 0; }));
        EXPECT_THAT(closeSeen(), ::testing::MatchesRegex(c.expected));
    }
}
