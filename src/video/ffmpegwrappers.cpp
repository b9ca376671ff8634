/*
 * Error texts and owning wrappers for FFmpeg objects. Each constructor that allocates throws
 * std::bad_alloc on a null result, and each destructor frees through FFmpeg's matching free
 * function. checkFFmpeg turns a negative return into a std::runtime_error that carries
 * ffmpegErrorText.
 */
#include "video/ffmpegwrappers.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cstdio>
#include <new>
#include <stdexcept>

namespace Pravik::Video {

std::string ffmpegErrorText(const char *action, int code)
{
    char text[1024] = {};
    std::string result = std::string("Error during ") + action + ": ";
    // av_strerror returns 0 when it has a description. Otherwise the code itself is shown in hex,
    // so -22 becomes 0xffffffea.
    if (av_strerror(code, text, sizeof text) == 0) {
        result += text;
    } else {
        // Room for "0x", eight hex digits of a 32-bit code and the terminator.
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(code));
        result += hex;
    }
    return result;
}

int checkFFmpeg(int code, const char *action)
{
    if (code < 0)
        throw std::runtime_error(ffmpegErrorText(action, code));
    return code;
}

CodecContext::~CodecContext()
{
    if (m_context)
        avcodec_free_context(&m_context);
}

void CodecContext::set(AVCodecContext *context)
{
    if (m_context)
        avcodec_free_context(&m_context);
    m_context = context;
}

CodecParameters::CodecParameters()
    : m_parameters(avcodec_parameters_alloc())
{
    if (!m_parameters)
        throw std::bad_alloc();
}

CodecParameters::~CodecParameters()
{
    avcodec_parameters_free(&m_parameters);
}

void CodecParameters::copy(AVCodecParameters *destination, const AVCodecParameters *source)
{
    checkFFmpeg(avcodec_parameters_copy(destination, source), "copying codec parameters");
}

FormatContext::~FormatContext()
{
    if (m_context)
        avformat_free_context(m_context);
}

Frame::Frame()
    : m_frame(av_frame_alloc())
{
    if (!m_frame)
        throw std::bad_alloc();
}

Frame::~Frame()
{
    av_frame_free(&m_frame);
}

Packet::Packet()
    : m_packet(av_packet_alloc())
{
    if (!m_packet)
        throw std::bad_alloc();
}

Packet::Packet(int size)
    : Packet()
{
    // On failure, av_packet_free also sets m_packet to null before checkFFmpeg throws. The
    // destructor still runs, because the delegated constructor completed, and it then receives a
    // null packet.
    const int result = av_new_packet(m_packet, size);
    if (result < 0) {
        av_packet_free(&m_packet);
        checkFFmpeg(result, "allocating a new packet");
    }
}

Packet::~Packet()
{
    av_packet_free(&m_packet);
}

Sws::~Sws()
{
    sws_freeContext(m_context);
}

} // namespace Pravik::Video
