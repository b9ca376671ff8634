#pragma once

#include "video/videoexport.h"

#include "video/compressor.h"
#include "video/ffmpegwrappers.h"
#include "video/iocontext.h"

class QIODevice;

namespace Pravik::Video {

// An MP4 file on a seekable device, which the muxer owns from the constructor on. Throws
// std::runtime_error on every failure.
class PRAVIK_VIDEO_EXPORT Muxer
{
public:
    // One video track. Fill its codec parameters before Muxer::start().
    class Stream : public Compressor::PacketConsumer
    {
    public:
        Stream() = default;
        Stream(Muxer *muxer, AVStream *stream)
            : m_muxer(muxer)
            , m_stream(stream)
        {
        }

        bool isNull() const { return !m_stream; }
        AVStream *stream() const { return m_stream; }
        AVCodecParameters *parameters() const { return m_stream->codecpar; }
        // Packets carry their times in the stream's time base, 1/25000.
        void appendPacket(AVPacket *packet) override;

    private:
        Muxer *m_muxer = nullptr;
        AVStream *m_stream = nullptr;
    };

    explicit Muxer(QIODevice *output);
    // Finishes the file when that was not done, so that what was written stays playable.
    ~Muxer();
    Muxer(const Muxer &) = delete;
    Muxer &operator=(const Muxer &) = delete;

    Stream addStream();
    // Writes the file header.
    void start();
    // Writes the trailer and closes the device. Without a header there is no video to end,
    // and the device is only closed. A file that cannot be finished is left empty: without
    // its index no player can read it.
    void finish();

    bool isStarted() const { return m_started; }
    bool isFinished() const { return m_finished; }

private:
    // checkFFmpeg for steps that write: a refused write names the device's reason.
    int checkWrite(int code, const char *action) const;

    IOContext m_io;
    FormatContext m_format;
    bool m_started = false;
    bool m_finished = false;
};

} // namespace Pravik::Video
