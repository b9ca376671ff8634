/*
 * Records screenshots into an MP4 file through a Muxer with one video track. The constructor opens
 * the muxer and adds the track. initialize() sets up the encoder, copies its codec parameters into
 * the track and writes the header, so it must run before any packet. finish() flushes the encoder
 * and then writes the trailer.
 */
#include "video/mp4h264screenshotrecorder.h"

#include <exception>
#include <stdexcept>

namespace Pravik::Video {

Mp4H264ScreenshotRecorder::Mp4H264ScreenshotRecorder(ScreenshotSource *source, QIODevice *output, QObject *parent)
    : H264ScreenshotRecorder(LocalMp4, source, parent)
{
    // When the device cannot take the video, m_muxer stays null and a later initialize() throws.
    try {
        m_muxer = std::make_unique<Muxer>(output);
        m_stream = m_muxer->addStream();
    } catch (const std::exception &error) {
        // Nobody is connected to closed() yet: end from the event loop.
        const QString text = QString::fromUtf8(error.what());
        m_muxer.reset();
        QMetaObject::invokeMethod(
            this, [this, text] { closeStream(BinaryStream::ProducerError, text); }, Qt::QueuedConnection);
    }
}

Mp4H264ScreenshotRecorder::~Mp4H264ScreenshotRecorder()
{
    closeStream(BinaryStream::Finished, QStringLiteral("AUT exited"));
}

void Mp4H264ScreenshotRecorder::stop()
{
    stopAfterAFinalPicture();
}

void Mp4H264ScreenshotRecorder::initialize(QSize imageSize, double density)
{
    if (!m_muxer)
        throw std::runtime_error("The video file is not open");
    H264ScreenshotRecorder::initialize(imageSize, density);
    // The track's parameters must be filled before start() writes the header.
    CodecParameters::copy(m_stream.parameters(), compressor()->parameters());
    m_muxer->start();
}

void Mp4H264ScreenshotRecorder::finish(BinaryStream::TerminationCode code, const QString &message)
{
    // The trailer goes out even when the encoder fails to flush: the frames written so far
    // stay playable.
    std::exception_ptr failure;
    // The first failure wins: an encoder error is rethrown rather than a trailer error.
    try {
        H264ScreenshotRecorder::finish(code, message);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        if (m_muxer)
            m_muxer->finish();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void Mp4H264ScreenshotRecorder::appendPacket(AVPacket *packet)
{
    m_stream.appendPacket(packet);
}

} // namespace Pravik::Video
