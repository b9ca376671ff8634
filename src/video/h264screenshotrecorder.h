#pragma once

#include "video/videoexport.h"

#include "video/compressor.h"
#include "video/rgbcompressor.h"
#include "video/screenrecordformat.h"
#include "video/screenshotsource.h"
#include "video/videostreamproducer.h"

#include <QElapsedTimer>

#include <memory>

namespace Pravik::Video {

// Records a screen by asking a ScreenshotSource for one picture at a time and encoding it;
// the variants decide where the packets go. The first picture fixes the video's size; later
// ones of another size are fitted into it.
//
// A recorder may delete itself (deleteLater) when its source fails or answers after the
// end, so hold it through a QObject parent or a QPointer.
class PRAVIK_VIDEO_EXPORT H264ScreenshotRecorder : public VideoStreamProducer,
                               private ResponseListener<Screenshot>,
                               protected Compressor::PacketConsumer
{
    Q_OBJECT
public:
    // The custom event that asks for the next picture once this one is encoded.
    static constexpr int NextFrameEvent = 1000;
    // How long a stop waits for its final picture before the video ends without it.
    static constexpr int FinalPictureTimeoutMs = 5000;

    ~H264ScreenshotRecorder() override;

    FunctionCallResult<void> configure(const QVariantMap &options) override;
    // Flushes the encoder into the variant's output and ends the stream; once only.
    void closeStream(BinaryStream::TerminationCode code, const QString &message) override;
    // Null before the first picture.
    AVCodecParameters *parameters() const;
    // A picture besides the paced ones (after an input action, before the end), encoded now,
    // outside the pacing and the flow control; nothing once the stream closes.
    void appendPicture(const Screenshot &screenshot);

protected:
    H264ScreenshotRecorder(ScreenRecordFormat format, ScreenshotSource *source, QObject *parent);

    // Runs on the first picture, with the encoder started.
    virtual void initialize(QSize imageSize, double density);
    // Runs when the stream closes with an encoder: flushes and drops it. The last frame
    // stays on screen for at least a frame of the paced rate.
    virtual void finish(BinaryStream::TerminationCode code, const QString &message);
    // Ends the stream with "Stream stopped" after one more picture, the state the recording
    // stopped in, asked for now (a paced request still open is dropped); a source that fails
    // or does not answer within FinalPictureTimeoutMs ends it with the frames it has.
    void stopAfterAFinalPicture();

    void sendUpdate(uint elapsedMs) override;
    void customEvent(QEvent *event) override;
    RGBCompressor *compressor() const { return m_compressor.get(); }

private:
    void response(FunctionCallResult<Screenshot> result) override;
    void encode(const Screenshot &screenshot);
    // The picture in the size and layout of the first one.
    QImage fitted(const QImage &image) const;

    std::unique_ptr<RGBCompressor> m_compressor;
    ScreenshotSource *m_source;
    // Where the unanswered request went, kept past the close: a late answer to a deleted
    // recorder would reach freed memory.
    ScreenshotSource *m_askedSource = nullptr;
    QElapsedTimer m_frameClock;
    bool m_stopping = false;
    bool m_closing = false;
};

} // namespace Pravik::Video
