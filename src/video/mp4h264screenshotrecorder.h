#pragma once

#include "video/videoexport.h"

#include "video/h264screenshotrecorder.h"
#include "video/muxer.h"

#include <memory>

class QIODevice;

namespace Pravik::Video {

// Records into an MP4 file on output, which it owns. A device that cannot take the video
// ends the recording with ProducerError as soon as the event loop runs.
class PRAVIK_VIDEO_EXPORT Mp4H264ScreenshotRecorder : public H264ScreenshotRecorder
{
    Q_OBJECT
public:
    Mp4H264ScreenshotRecorder(ScreenshotSource *source, QIODevice *output, QObject *parent = nullptr);
    // Still open: closes with "AUT exited" and finishes the file.
    ~Mp4H264ScreenshotRecorder() override;

    // Nobody else takes the picture of the end: the recorder asks for it before it closes.
    void stop() override;

protected:
    void initialize(QSize imageSize, double density) override;
    void finish(BinaryStream::TerminationCode code, const QString &message) override;
    void appendPacket(AVPacket *packet) override;

private:
    std::unique_ptr<Muxer> m_muxer;
    Muxer::Stream m_stream;
};

} // namespace Pravik::Video
