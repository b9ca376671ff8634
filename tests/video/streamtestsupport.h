#pragma once

#include "video/binarystream.h"
#include "video/h264record.h"
#include "video/h264streamproducer.h"
#include "video/rgbcompressor.h"
#include "video/screenshotsource.h"

#include "videotestsupport.h"

#include <QByteArray>
#include <QList>

namespace Pravik::Testing {

// The input of a muxer under test: the test emits its segments and its close, and reads
// back what the muxer acknowledged and asked for.
class FakeInput : public BinaryStream
{
public:
    FakeInput()
        : BinaryStream(2)
    {
    }

    FunctionCallResult<void> configure(const QVariantMap &) override
    {
        ++configures;
        return FunctionCallResult<void>::failure(QStringLiteral("configured"));
    }
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }
    void stop() override { ++stops; }
    void bytesReceived(uint count) override { acknowledged += count; }

    void feed(const QByteArray &bytes) { emit nextSegment(bytes); }
    void end(uint code, const QString &message) { emit closed(code, message); }

    quint64 acknowledged = 0;
    int stops = 0;
    int configures = 0;
    int pauses = 0;
    int resumes = 0;
};

// Keeps the records a producer sends.
class RecordCollector : public BinaryStream
{
public:
    RecordCollector()
        : BinaryStream(2)
    {
    }
    FunctionCallResult<void> configure(const QVariantMap &) override { return {}; }
    void pause() override {}
    void resume() override {}
    void stop() override {}
    void bytesReceived(uint) override {}
    void sendNextSegment(const QByteArray &segment) override { records << segment; }

    QList<QByteArray> records;
};

// The records of a real recording of frames pictures: init first, then one per packet; no
// close record.
inline QList<QByteArray> encodedRecords(QSize size, int frames)
{
    RecordCollector collector;
    Video::H264StreamProducer producer(&collector);
    Video::RGBCompressor compressor(size);
    collector.records << Video::h264InitRecord(1.0, compressor.frameSize());
    compressor.start(&producer);
    for (int i = 0; i < frames; ++i) {
        const QImage image = movingPattern(size, i);
        compressor.appendFrame(image.constBits(), image.bytesPerLine(), i * 50);
    }
    compressor.finish();
    return collector.records;
}

// Hands out a picture only when the test says so, so that a test decides the order of
// everything that happens.
class FakeScreenshotSource : public ScreenshotSource
{
public:
    void takeScreenshot(ResponseListener<Screenshot> *listener, const QRect &, int) override
    {
        ++requests;
        if (pending)
            ++overlapping;
        pending = listener;
    }

    void cancelScreenshots(ResponseListener<Screenshot> *listener) override
    {
        if (pending == listener) {
            pending = nullptr;
            ++cancelled;
        }
    }

    void answer(const QImage &image)
    {
        ResponseListener<Screenshot> *listener = pending;
        pending = nullptr;
        listener->success(Screenshot{image, QTransform(), 1.0});
    }
    void fail(const QString &text)
    {
        ResponseListener<Screenshot> *listener = pending;
        pending = nullptr;
        listener->error(text);
    }

    ResponseListener<Screenshot> *pending = nullptr;
    int requests = 0;
    int cancelled = 0;
    // Requests made while one was still unanswered.
    int overlapping = 0;
};

} // namespace Pravik::Testing
