/*
 * Writes an MP4 file through FFmpeg on an IOContext that owns the output device. The calls go in
 * order: addStream() for each track, start() for the header, packets through
 * Stream::appendPacket(), and finish() for the trailer and the device's close. The destructor
 * finishes when that was not done, and a failed finish leaves the file empty.
 */
#include "video/muxer.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <stdexcept>
#include <string>

namespace Pravik::Video {

Muxer::Muxer(QIODevice *output)
    : m_io(output)
{
    const AVOutputFormat *format = av_guess_format("mp4", nullptr, nullptr);
    if (!format)
        throw std::runtime_error("MP4 format not supported by the ffmpeg library");
    checkFFmpeg(avformat_alloc_output_context2(&m_format, format, nullptr, nullptr), "allocating video output context");
    // FFmpeg writes through the IOContext; the flag marks pb as the caller's, so FFmpeg does not
    // open or close it.
    m_format->pb = m_io.get();
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
}

Muxer::~Muxer()
{
    try {
        finish();
    } catch (const std::exception &) {
        // Nobody is left to tell; the owner that cares calls finish() itself.
    }
}

Muxer::Stream Muxer::addStream()
{
    AVStream *stream = avformat_new_stream(m_format.get(), nullptr);
    if (!stream)
        throw std::runtime_error("allocating muxer stream");
    stream->time_base = Compressor::TimeBase;
    // Ids count from zero: the first track gets 0.
    stream->id = int(m_format->nb_streams) - 1;
    return Stream(this, stream);
}

void Muxer::start()
{
    if (m_started || m_finished)
        throw std::logic_error("The video file header is already written");
    AVDictionary *options = nullptr;
    const int result = avformat_write_header(m_format.get(), &options);
    av_dict_free(&options);
    checkWrite(result, "writing the video file header");
    m_started = true;
}

void Muxer::finish()
{
    if (m_finished)
        return;
    // Set before any step, so a call after a failure, the destructor's included, does nothing
    // more.
    m_finished = true;
    try {
        if (m_started)
            checkWrite(av_write_trailer(m_format.get()), "finishing the video file");
        // The flush can fail even after a good trailer, as when a full disk shows only with the
        // last bytes.
        if (!m_io.closeDevice())
            checkWrite(AVERROR(EIO), "finishing the video file");
    } catch (const std::exception &) {
        m_io.discardContent();
        throw;
    }
}

int Muxer::checkWrite(int code, const char *action) const
{
    // A reason recorded by the device replaces FFmpeg's bare code in the message; otherwise
    // checkFFmpeg reports the code.
    if (code < 0 && !m_io.writeError().isEmpty())
        throw std::runtime_error(std::string("Error during ") + action + ": " + m_io.writeError().toStdString());
    return checkFFmpeg(code, action);
}

void Muxer::Stream::appendPacket(AVPacket *packet)
{
    // Packets are refused before the header and after the trailer.
    if (!m_muxer->m_started || m_muxer->m_finished)
        throw std::logic_error("Video packet outside of an open video file");
    packet->stream_index = m_stream->index;
    m_muxer->checkWrite(av_interleaved_write_frame(m_muxer->m_format.get(), packet), "writing compressed video frame");
}

} // namespace Pravik::Video
