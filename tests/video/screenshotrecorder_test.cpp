/*
 * Tests the screenshot recorders: PravikH264ScreenshotRecorder, which streams H.264 records, and
 * Mp4H264ScreenshotRecorder, which writes an MP4 file. A FakeScreenshotSource holds each picture
 * request until the test answers or fails it, so every test decides the order of requests,
 * answers, stops and deletes. The checks cover fpsLimit configuration, the request pacing and flow
 * control, the frames and timing of the written video, the single closed signal with its code and
 * message, and whether a recorder deletes itself. Self-deletion is observed through a QPointer
 * after posted DeferredDelete events are run.
 */
#include "video/h264streammuxer.h"
#include "video/mp4h264screenshotrecorder.h"
#include "video/pravikh264screenshotrecorder.h"

#include "streamtestsupport.h"
#include "videotestsupport.h"
#include "support/waituntil.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>

using namespace Pravik;
using namespace Pravik::Video;
using namespace Pravik::Testing;

namespace {

// The default picture size, which is also the size every written video is expected to keep.
const QSize Size(160, 120);

// Formats the single close as "code: message", or as the number of closes when there was not
// exactly one, so a double close shows up in the failure text.
std::string closeOf(const QSignalSpy &closed)
{
    if (closed.count() != 1)
        return "closed " + std::to_string(closed.count()) + " times";
    return std::to_string(closed.at(0).at(0).toUInt()) + ": " + closed.at(0).at(1).toString().toStdString();
}

// Runs the event loop for a while and says whether the source was asked for a picture.
// Only ever used to show that no request comes, so a slow machine cannot fail it.
bool requestedWithin(FakeScreenshotSource &source, int requestsBefore, int ms)
{
    // waitUntil returns as soon as a request arrives; the condition is read again because the wait
    // may also end by timing out.
    waitUntil([&] { return source.requests > requestsBefore; }, ms);
    return source.requests > requestsBefore;
}

// Answers count requests with moving pictures, starting at picture first.
void answerPictures(FakeScreenshotSource &source, int count, QSize size = Size, int first = 0)
{
    for (int i = 0; i < count; ++i) {
        // A failed ASSERT here returns only from this helper, not from the calling test, which
        // then goes on with fewer pictures answered.
        ASSERT_TRUE(waitUntil([&] { return source.pending != nullptr; })) << "picture " << first + i;
        source.answer(movingPattern(size, first + i));
    }
}

// The open is not checked; a file that fails to open is handed on so the recorder reports it, as
// in the unwritable file case.
QFile *openFile(const QString &path)
{
    auto *file = new QFile(path);
    file->open(QIODevice::WriteOnly);
    return file;
}

} // namespace

TEST(VideoStreamProducer, FpsLimitSetsTheFrameDelayAndRefusesWhatIsNoRate)
{
    struct Case
    {
        const char *name;
        QVariant value;
        QString error;
        int frameDelayMs;
    };
    // The delay is 1000 ms divided by the rate and truncated: 20 gives 50, 30 gives 33, 0 means no
    // delay, a tiny rate saturates at the int maximum, and a refused value leaves the default of
    // 50.
    const Case cases[] = {
        {"20 a second", 20, {}, 50},
        {"30 a second, truncated", 30.0, {}, 33},
        {"a number in text", QStringLiteral("10"), {}, 100},
        {"0: no limit", 0, {}, 0},
        {"text", QStringLiteral("abc"), QStringLiteral("The fpsLimit must be a number"), 50},
        {"nothing", QVariant(), QStringLiteral("The fpsLimit must be a number"), 50},
        {"negative", -1, QStringLiteral("The fpsLimit must be a positive number"), 50},
        {"not a number", std::nan(""), QStringLiteral("The fpsLimit must be a positive number"), 50},
        {"next to nothing", 1e-12, {}, std::numeric_limits<int>::max()},
    };
    for (const Case &c : cases) {
        FakeScreenshotSource source;
        PravikH264ScreenshotRecorder recorder(&source);
        const FunctionCallResult<void> result = recorder.configure({{QStringLiteral("fpsLimit"), c.value}});
        EXPECT_EQ(result.errorText(), c.error) << c.name;
        EXPECT_EQ(recorder.frameDelayMs(), c.frameDelayMs) << c.name;
    }
    FakeScreenshotSource source;
    PravikH264ScreenshotRecorder recorder(&source);
    // An option other than fpsLimit is accepted without error.
    EXPECT_TRUE(recorder.configure({{QStringLiteral("quality"), QStringLiteral("best")}}).succeeded());
}

TEST(Mp4H264ScreenshotRecorder, RecordsEveryPictureIntoAPlayableFileAndClosesOnce)
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("local.mp4"));
    FakeScreenshotSource source;
    QPointer<Mp4H264ScreenshotRecorder> recorder = new Mp4H264ScreenshotRecorder(&source, openFile(path));
    QSignalSpy closed(recorder.data(), &BinaryStreamControl::closed);
    // Six pictures at 160x120, then six at 320x200 numbered from 6, so twelve frames in all.
    answerPictures(source, 6);
    // The window grows: later pictures are fitted into the first size.
    answerPictures(source, 6, QSize(320, 200), 6);
    // Waiting for the thirteenth request means the stream is closed while a request is still open.
    ASSERT_TRUE(waitUntil([&] { return source.pending != nullptr; }));
    recorder->closeStream(BinaryStream::Finished, QStringLiteral("Stream stopped"));
    // The second close must not emit another closed signal.
    recorder->closeStream(BinaryStream::Finished, QStringLiteral("Stream stopped"));
    EXPECT_EQ(closeOf(closed), "0: Stream stopped");
    EXPECT_EQ(source.overlapping, 0);
    // The request still open is answered after the end: the recorder goes away.
    source.answer(movingPattern(Size, 99));
    // Runs the deleteLater the recorder posted once the late answer reached it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(recorder.isNull());

    const ProbedVideo probed = probeVideo(path);
    ASSERT_TRUE(probed.error.isEmpty()) << probed.error.toStdString();
    EXPECT_EQ(probed.codec, "h264");
    EXPECT_EQ(QSize(probed.width, probed.height), Size);
    // Only the twelve answered pictures are frames; the picture answered after the close is not.
    EXPECT_EQ(probed.frames, 12);
}

// Pictures handed in besides the paced ones (after an input action, at the end) are frames
// of their own that ask the source for nothing; once the stream has ended they are left out.
TEST(Mp4H264ScreenshotRecorder, PicturesHandedInBesidesThePacedOnesAreFramesUntilTheEnd)
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("extra.mp4"));
    FakeScreenshotSource source;
    QPointer<Mp4H264ScreenshotRecorder> recorder = new Mp4H264ScreenshotRecorder(&source, openFile(path));
    QSignalSpy closed(recorder.data(), &BinaryStreamControl::closed);
    const auto handIn = [&](int index, QSize size = Size) {
        Screenshot shot;
        shot.image = movingPattern(size, index);
        recorder->appendPicture(shot);
    };
    // The first picture, handed in, fixes the video's size.
    handIn(0);
    // Pictures 1 and 2 come through requests; pictures 0, 3, 4 and 5 are handed in, giving six
    // frames.
    answerPictures(source, 2, Size, 1);
    // Snapshot of the request count, to show that handed-in pictures trigger no request.
    const int requests = source.requests;
    handIn(3);
    handIn(4, QSize(320, 200));
    handIn(5);
    EXPECT_EQ(source.requests, requests);
    recorder->closeStream(BinaryStream::Finished, QStringLiteral("Stream stopped"));
    // Handed in after the close, so it must not become a seventh frame.
    handIn(6);
    EXPECT_EQ(closeOf(closed), "0: Stream stopped");
    EXPECT_EQ(source.overlapping, 0);

    const ProbedVideo probed = probeVideo(path);
    ASSERT_TRUE(probed.error.isEmpty()) << probed.error.toStdString();
    EXPECT_EQ(QSize(probed.width, probed.height), Size);
    EXPECT_EQ(probed.frames, 6);
    // The recorder is deleted directly, since this test runs no posted deletes; deleting through a
    // null QPointer would do nothing.
    delete recorder.data();
}

// Nobody hands this recorder the picture of the end, so a stop asks for it: the video's last
// frame is the state the test case ended in, on screen for a frame of the paced rate however
// soon after the previous picture it came. Without it the video ends with what it has.
TEST(Mp4H264ScreenshotRecorder, AStopEndsTheVideoWithAFreshPictureShownForAFrame)
{
    struct Case
    {
        const char *name;
        std::function<void(FakeScreenshotSource &)> finalPicture;
        int frames;
        int cancelled;
    };
    // An answered final picture adds a sixth frame; a failed one or none leaves five. With no
    // answer the final request is cancelled as well, so two requests are cancelled.
    const Case cases[] = {
        {"answered", [](FakeScreenshotSource &source) { source.answer(movingPattern(Size, 50)); }, 6, 1},
        {"failed", [](FakeScreenshotSource &source) { source.fail(QStringLiteral("window gone")); }, 5, 1},
        {"never answered", [](FakeScreenshotSource &) {}, 5, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("stopped.mp4"));
        FakeScreenshotSource source;
        QPointer<Mp4H264ScreenshotRecorder> recorder = new Mp4H264ScreenshotRecorder(&source, openFile(path));
        QSignalSpy closed(recorder.data(), &BinaryStreamControl::closed);
        answerPictures(source, 4);
        ASSERT_TRUE(waitUntil([&] { return source.pending != nullptr; }));
        // A picture after an input action, just before the stop: the final one follows it closely.
        Screenshot afterAnAction;
        afterAnAction.image = movingPattern(Size, 4);
        recorder->appendPicture(afterAnAction);
        const int requests = source.requests;
        // Stopping twice must behave as one stop.
        recorder->stop();
        recorder->stop();
        // The paced request, taken before the stop, is dropped for one of the end.
        EXPECT_EQ(source.requests, requests + 1);
        EXPECT_EQ(source.overlapping, 0);
        EXPECT_EQ(closed.count(), 0) << "closed before the final picture";
        c.finalPicture(source);
        // The long wait covers the case where the final request is never answered and the recorder
        // closes on its own.
        ASSERT_TRUE(waitUntil([&] { return closed.count() > 0; }, 60000));
        EXPECT_EQ(closeOf(closed), "0: Stream stopped");
        EXPECT_EQ(source.cancelled, c.cancelled);
        EXPECT_EQ(source.pending, nullptr);

        const ProbedVideo probed = probeVideo(path);
        ASSERT_TRUE(probed.error.isEmpty()) << probed.error.toStdString();
        EXPECT_EQ(probed.frames, c.frames);
        // The last frame lasts at least one paced frame delay, less 1 ms of rounding, however soon
        // after the previous picture it came.
        EXPECT_GE(probed.lastFrameDuration * 1000, VideoStreamProducer::DefaultFrameDelayMs - 1);
        delete recorder.data();
    }
}

// As in the streamed video, the first picture stands for the time since the recording started.
TEST(Mp4H264ScreenshotRecorder, TheVideoStartsWithTheRecordingThoughItsFirstPictureCameLater)
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("late.mp4"));
    FakeScreenshotSource source;
    auto *recorder = new Mp4H264ScreenshotRecorder(&source, openFile(path));
    // The first picture arrives at least 300 ms after the recorder was created.
    QThread::msleep(300);
    answerPictures(source, 3);
    recorder->closeStream(BinaryStream::Finished, QStringLiteral("Stream stopped"));
    delete recorder;
    const ProbedVideo probed = probeVideo(path);
    ASSERT_TRUE(probed.error.isEmpty()) << probed.error.toStdString();
    EXPECT_EQ(probed.frames, 3);
    // The first frame is placed at zero and the duration covers the 300 ms wait, so the delay
    // before the first picture is counted as part of the video.
    EXPECT_EQ(probed.firstFrameTime, 0.0);
    EXPECT_GE(probed.duration, 0.3);
}

TEST(Mp4H264ScreenshotRecorder, ARecorderDestroyedWhileOpenClosesWithAutExitedAndFinishesTheFile)
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("destroyed.mp4"));
    FakeScreenshotSource source;
    auto *recorder = new Mp4H264ScreenshotRecorder(&source, openFile(path));
    QSignalSpy closed(recorder, &BinaryStreamControl::closed);
    answerPictures(source, 4);
    ASSERT_TRUE(waitUntil([&] { return source.pending != nullptr; }));
    delete recorder;
    // Deleting a recorder that is still open emits a single close with code 0 and the message "AUT
    // exited".
    EXPECT_EQ(closeOf(closed), "0: AUT exited");
    EXPECT_EQ(source.cancelled, 1) << "the open request must not be answered to a deleted recorder";
    const ProbedVideo probed = probeVideo(path);
    ASSERT_TRUE(probed.error.isEmpty()) << probed.error.toStdString();
    EXPECT_EQ(probed.frames, 4);
}

TEST(Mp4H264ScreenshotRecorder, FailuresEndTheRecordingWithProducerError)
{
    QTemporaryDir directory;
    struct Case
    {
        const char *name;
        std::function<QIODevice *()> output;
        std::function<void(FakeScreenshotSource &)> act;
        std::string expected;
        bool deletesItself;
    };
    // All cases write the same path; each case opens the file again for writing.
    const QString path = directory.filePath(QStringLiteral("failing.mp4"));
    const Case cases[] = {
        {"the screenshot fails", [&] { return openFile(path); },
         [](FakeScreenshotSource &source) {
             ASSERT_TRUE(waitUntil([&] { return source.pending != nullptr; }));
             source.fail(QStringLiteral("no window"));
         },
         "3: Screenshot failed: no window", true},
        {"an empty picture", [&] { return openFile(path); },
         [](FakeScreenshotSource &source) {
             ASSERT_TRUE(waitUntil([&] { return source.pending != nullptr; }));
             source.answer(QImage());
         },
         "3: Failed allocating SWS context", false},
        {"an unwritable file",
         [] { return openFile(QStringLiteral("/nonexistent-pravik-folder/video.mp4")); },
         [](FakeScreenshotSource &) {},
         "3: The video output device is not open for writing: No such file or directory", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeScreenshotSource source;
        QPointer<Mp4H264ScreenshotRecorder> recorder = new Mp4H264ScreenshotRecorder(&source, c.output());
        QSignalSpy closed(recorder.data(), &BinaryStreamControl::closed);
        c.act(source);
        ASSERT_TRUE(waitUntil([&] { return closed.count() > 0; }));
        EXPECT_EQ(closeOf(closed), c.expected);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Only a failed screenshot makes the recorder delete itself; in the other cases it remains
        // and is deleted below.
        EXPECT_EQ(recorder.isNull(), c.deletesItself);
        delete recorder;
    }
}

TEST(PravikH264ScreenshotRecorder, AsksForOnePictureAtATimeAndNotWhilePausedOrAtTheWindow)
{
    FakeScreenshotSource source;
    QPointer<PravikH264ScreenshotRecorder> recorder = new PravikH264ScreenshotRecorder(&source);
    RecordCollector ignored;
    ASSERT_TRUE(waitUntil([&] { return source.pending != nullptr; }));
    // While the first request is open, no second one may be made within 300 ms.
    EXPECT_FALSE(requestedWithin(source, 1, 300)) << "a second request while the first is open";

    source.answer(movingPattern(Size, 0));
    EXPECT_TRUE(requestedWithin(source, 1, 20000));

    // Pausing before answering means the answer must not lead to a new request until resume.
    recorder->pause();
    source.answer(movingPattern(Size, 1));
    EXPECT_FALSE(requestedWithin(source, 2, 300)) << "a request while paused";
    recorder->resume();
    EXPECT_TRUE(requestedWithin(source, 2, 20000));

    // Nobody acknowledges: once a window is in flight, no more pictures are asked for.
    recorder->sendNextSegment(QByteArray(int(BinaryStreamProducer::Window), '\0'));
    source.answer(movingPattern(Size, 2));
    EXPECT_FALSE(requestedWithin(source, 3, 300)) << "a request with the window full";
    // Acknowledging every byte in flight reopens the window and lets requests resume.
    recorder->bytesReceived(recorder->bytesInFlight());
    EXPECT_TRUE(requestedWithin(source, 3, 20000));
    EXPECT_EQ(source.overlapping, 0);
    delete recorder;
}

TEST(PravikH264ScreenshotRecorder, ItsStreamBecomesAnMp4ThroughTheStreamMuxer)
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("streamed.mp4"));
    FakeScreenshotSource source;
    QPointer<PravikH264ScreenshotRecorder> recorder = new PravikH264ScreenshotRecorder(&source);
    QSignalSpy recorderClosed(recorder.data(), &BinaryStreamControl::closed);
    // The muxer consumes the recorder's stream, writes the MP4 file and acknowledges each record.
    H264StreamMuxer muxer(recorder, openFile(path));
    QSignalSpy closed(&muxer, &BinaryStreamControl::closed);
    answerPictures(source, 15);
    // Every record was acknowledged as it was written.
    EXPECT_EQ(recorder->bytesInFlight(), 0u);
    // Stopping the muxer closes both it and the recorder with "Stream stopped", and the recorder
    // then deletes itself.
    muxer.stop();
    EXPECT_EQ(closeOf(closed), "0: Stream stopped");
    EXPECT_EQ(closeOf(recorderClosed), "0: Stream stopped");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(recorder.isNull());

    const ProbedVideo probed = probeVideo(path);
    ASSERT_TRUE(probed.error.isEmpty()) << probed.error.toStdString();
    EXPECT_EQ(probed.codec, "h264");
    EXPECT_EQ(QSize(probed.width, probed.height), Size);
    EXPECT_EQ(probed.frames, 15);
}
