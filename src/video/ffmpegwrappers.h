#pragma once

#include "video/videoexport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <string>

// Owning wrappers of the FFmpeg objects the encoder and the MP4 writer use. Every FFmpeg
// failure becomes a std::runtime_error whose text a user reads in the test report, so the
// texts name the step that failed.
namespace Pravik::Video {

// "Error during <action>: <FFmpeg's text for code>".
PRAVIK_VIDEO_EXPORT std::string ffmpegErrorText(const char *action, int code);
// Throws ffmpegErrorText(action, code) when code is negative; returns code otherwise.
PRAVIK_VIDEO_EXPORT int checkFFmpeg(int code, const char *action);

class PRAVIK_VIDEO_EXPORT CodecContext
{
public:
    CodecContext() = default;
    explicit CodecContext(AVCodecContext *context)
        : m_context(context)
    {
    }
    ~CodecContext();
    CodecContext(const CodecContext &) = delete;
    CodecContext &operator=(const CodecContext &) = delete;

    // Frees the context held so far.
    void set(AVCodecContext *context);
    AVCodecContext *get() const { return m_context; }
    AVCodecContext *operator->() const { return m_context; }

private:
    AVCodecContext *m_context = nullptr;
};

class PRAVIK_VIDEO_EXPORT CodecParameters
{
public:
    CodecParameters();
    ~CodecParameters();
    CodecParameters(const CodecParameters &) = delete;
    CodecParameters &operator=(const CodecParameters &) = delete;

    static void copy(AVCodecParameters *destination, const AVCodecParameters *source);

    AVCodecParameters *get() const { return m_parameters; }
    AVCodecParameters *operator->() const { return m_parameters; }

private:
    AVCodecParameters *m_parameters = nullptr;
};

class PRAVIK_VIDEO_EXPORT FormatContext
{
public:
    FormatContext() = default;
    ~FormatContext();
    FormatContext(const FormatContext &) = delete;
    FormatContext &operator=(const FormatContext &) = delete;

    // For the allocation functions that fill in a pointer.
    AVFormatContext **operator&() { return &m_context; }
    AVFormatContext *get() const { return m_context; }
    AVFormatContext *operator->() const { return m_context; }

private:
    AVFormatContext *m_context = nullptr;
};

class PRAVIK_VIDEO_EXPORT Frame
{
public:
    Frame();
    ~Frame();
    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;

    AVFrame *get() const { return m_frame; }
    AVFrame *operator->() const { return m_frame; }

private:
    AVFrame *m_frame = nullptr;
};

class PRAVIK_VIDEO_EXPORT Packet
{
public:
    Packet();
    // A packet with a payload of size bytes.
    explicit Packet(int size);
    ~Packet();
    Packet(const Packet &) = delete;
    Packet &operator=(const Packet &) = delete;

    AVPacket *get() const { return m_packet; }
    AVPacket *operator->() const { return m_packet; }

private:
    AVPacket *m_packet = nullptr;
};

class PRAVIK_VIDEO_EXPORT Sws
{
public:
    explicit Sws(SwsContext *context)
        : m_context(context)
    {
    }
    ~Sws();
    Sws(const Sws &) = delete;
    Sws &operator=(const Sws &) = delete;

    SwsContext *get() const { return m_context; }

private:
    SwsContext *m_context = nullptr;
};

} // namespace Pravik::Video
