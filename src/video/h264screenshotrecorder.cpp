#include "video/h264screenshotrecorder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <exception>

namespace Pravik::Video {

namespace {

// B G R A in memory on the platforms we build for: what the encoder's scaler reads.
bool hasEncoderLayout(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

H264ScreenshotRecorder::H264ScreenshotRecorder(ScreenRecordFormat format, ScreenshotSource *source, QObject *parent)
    : VideoStreamProducer(format, parent)
    , m_source(source)
{
    m_frameClock.start();
    markDirty();
}

H264ScreenshotRecorder::~H264ScreenshotRecorder()
{
    // The variants close in their own destructors, while their output still exists.
    closeStream(BinaryStream::Finished, QStringLiteral("AUT exited"));
    if (m_askedSource)
        m_askedSource->cancelScreenshots(this);
}

FunctionCallResult<void> H264ScreenshotRecorder::configure(const QVariantMap &options)
{
    return VideoStreamProducer::configure(options);
}

AVCodecParameters *H264ScreenshotRecorder::parameters() const
{
    return m_compressor ? m_compressor->parameters() : nullptr;
}

void H264ScreenshotRecorder::initialize(QSize imageSize, double)
{
    m_compressor = std::make_unique<RGBCompressor>(imageSize);
    // The framed stream carries no timestamps: its reader stamps each packet when it comes,
    // which is only right when packets leave the encoder with their frames.
    m_compressor->start(this, format() == ScreenRecordFormat::FramedH264);
}

void H264ScreenshotRecorder::finish(BinaryStream::TerminationCode, const QString &)
{
    std::unique_ptr<RGBCompressor> compressor = std::move(m_compressor);
    const int frameMs = frameDelayMs() > 0 ? frameDelayMs() : DefaultFrameDelayMs;
    compressor->finish(av_rescale_q(frameMs, AVRational{1, 1000}, compressor->timeBase()));
}

void H264ScreenshotRecorder::stopAfterAFinalPicture()
{
    if (m_stopping || m_closing || !m_source)
        return;
    m_stopping = true;
    if (m_askedSource) {
        // Taken before the stop: it may not show the end.
        m_askedSource->cancelScreenshots(this);
        m_askedSource = nullptr;
    }
    QTimer::singleShot(FinalPictureTimeoutMs, this, [this] {
        if (m_closing)
            return;
        if (m_askedSource)
            m_askedSource->cancelScreenshots(this);
        m_askedSource = nullptr;
        VideoStreamProducer::stop();
    });
    m_askedSource = m_source;
    m_source->takeScreenshot(this, QRect(), 0);
}

void H264ScreenshotRecorder::closeStream(BinaryStream::TerminationCode code, const QString &message)
{
    // Also guards against a consumer that answers our close record by stopping us.
    if (m_closing)
        return;
    m_closing = true;
    BinaryStream::TerminationCode finalCode = code;
    QString finalMessage = message;
    if (m_compressor) {
        try {
            finish(code, message);
        } catch (const std::exception &error) {
            // A video that could not be finished is no success.
            if (code == BinaryStream::Finished) {
                finalCode = BinaryStream::ProducerError;
                finalMessage = QString::fromUtf8(error.what());
            }
        }
    }
    if (m_source) {
        m_source = nullptr;
        VideoStreamProducer::closeStream(finalCode, finalMessage);
    }
}

void H264ScreenshotRecorder::sendUpdate(uint)
{
    if (!m_source) {
        deleteLater();
        return;
    }
    if (m_stopping)
        return;
    m_askedSource = m_source;
    m_source->takeScreenshot(this, QRect(), 0);
}

void H264ScreenshotRecorder::response(FunctionCallResult<Screenshot> result)
{
    m_askedSource = nullptr;
    if (!m_source) {
        deleteLater();
        return;
    }
    if (m_stopping) {
        // Without the final picture the video ends with the frames it has: no failure.
        if (result.succeeded())
            appendPicture(result.value());
        if (!m_closing)
            VideoStreamProducer::stop();
        return;
    }
    if (result.failed()) {
        closeStream(BinaryStream::ProducerError, QStringLiteral("Screenshot failed: %1").arg(result.errorText()));
        deleteLater();
        return;
    }
    try {
        encode(result.value());
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(NextFrameEvent)));
    } catch (const std::exception &error) {
        closeStream(BinaryStream::ProducerError, QString::fromUtf8(error.what()));
    }
}

void H264ScreenshotRecorder::appendPicture(const Screenshot &screenshot)
{
    if (!m_source || m_closing)
        return;
    try {
        encode(screenshot);
    } catch (const std::exception &error) {
        closeStream(BinaryStream::ProducerError, QString::fromUtf8(error.what()));
    }
}

void H264ScreenshotRecorder::encode(const Screenshot &screenshot)
{
    // The first picture stands for the time before it too, as in the streamed video: the file
    // then starts without an empty edit, which browsers skip.
    const qint64 timestamp = m_compressor ? m_frameClock.elapsed() : 0;
    if (!m_compressor)
        initialize(screenshot.image.size(), screenshot.density);
    const QImage image = fitted(screenshot.image);
    m_compressor->appendFrame(image.constBits(), image.bytesPerLine(), timestamp);
}

QImage H264ScreenshotRecorder::fitted(const QImage &image) const
{
    const QSize size = m_compressor->inputSize();
    if (image.size() == size && hasEncoderLayout(image.format()))
        return image;
    const QImage converted = hasEncoderLayout(image.format()) ? image : image.convertToFormat(QImage::Format_RGB32);
    if (converted.size() == size)
        return converted;
    // A window that changed size: the whole of it, scaled into the video's frame.
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(Qt::black);
    if (!converted.isNull()) {
        QPainter painter(&frame);
        QRect target(QPoint(), converted.size().scaled(size, Qt::KeepAspectRatio));
        target.moveCenter(frame.rect().center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, converted);
    }
    return frame;
}

void H264ScreenshotRecorder::customEvent(QEvent *event)
{
    if (event->type() == QEvent::Type(NextFrameEvent))
        markDirty();
    else
        VideoStreamProducer::customEvent(event);
}

} // namespace Pravik::Video
