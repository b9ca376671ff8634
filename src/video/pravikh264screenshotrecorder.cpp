/*
 * Records screenshots as a framed H.264 stream sent on the recorder itself: an init record with
 * density and frame size once the encoder is set up, one packet record per packet, and a close
 * record after the encoder flushes.
 */
#include "video/pravikh264screenshotrecorder.h"

#include "video/h264record.h"

#include <exception>

namespace Pravik::Video {

PravikH264ScreenshotRecorder::PravikH264ScreenshotRecorder(ScreenshotSource *source, QObject *parent)
    : H264ScreenshotRecorder(FramedH264, source, parent)
    , m_producer(this)
{
}

PravikH264ScreenshotRecorder::~PravikH264ScreenshotRecorder()
{
    closeStream(BinaryStream::Finished, QStringLiteral("AUT exited"));
}

void PravikH264ScreenshotRecorder::initialize(QSize imageSize, double density)
{
    H264ScreenshotRecorder::initialize(imageSize, density);
    sendNextSegment(h264InitRecord(density, compressor()->frameSize()));
}

void PravikH264ScreenshotRecorder::finish(BinaryStream::TerminationCode code, const QString &message)
{
    // The reader learns the end, and why, also when the encoder fails to flush.
    try {
        H264ScreenshotRecorder::finish(code, message);
    } catch (const std::exception &error) {
        // The close record then carries ProducerError and the exception's text before the
        // exception goes on.
        sendNextSegment(h264CloseRecord(BinaryStream::ProducerError, QString::fromUtf8(error.what())));
        throw;
    }
    sendNextSegment(h264CloseRecord(code, message));
}

void PravikH264ScreenshotRecorder::appendPacket(AVPacket *packet)
{
    m_producer.appendPacket(packet);
}

} // namespace Pravik::Video
