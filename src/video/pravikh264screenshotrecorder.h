#pragma once

#include "video/videoexport.h"

#include "video/h264screenshotrecorder.h"
#include "video/h264streamproducer.h"

namespace Pravik::Video {

// Records into a framed H.264 stream (format 2): an init record on the first picture, a
// packet record a packet, a close record with the termination code at the end.
class PRAVIK_VIDEO_EXPORT PravikH264ScreenshotRecorder : public H264ScreenshotRecorder
{
    Q_OBJECT
public:
    explicit PravikH264ScreenshotRecorder(ScreenshotSource *source, QObject *parent = nullptr);
    // Still open: closes with "AUT exited", close record included.
    ~PravikH264ScreenshotRecorder() override;

protected:
    void initialize(QSize imageSize, double density) override;
    void finish(BinaryStream::TerminationCode code, const QString &message) override;
    void appendPacket(AVPacket *packet) override;

private:
    H264StreamProducer m_producer;
};

} // namespace Pravik::Video
