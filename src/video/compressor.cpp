#include "video/compressor.h"

#include <algorithm>
#include <stdexcept>

namespace Pravik::Video {

Compressor::Compressor(QSize size, int gopSize)
    : m_frameSize(size)
{
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec)
        throw std::runtime_error("H.264 codec not supported by the ffmpeg library");
    m_context.set(avcodec_alloc_context3(codec));
    if (!m_context.get())
        throw std::runtime_error("allocating codec context");
    AVCodecContext *context = m_context.get();
    context->bit_rate = BitRate;
    context->width = size.width();
    context->height = size.height();
    context->time_base = TimeBase;
    // libx264 sizes its rate control from the frame rate, not from the time base: the nominal
    // rate of the recorders keeps the bit rate near BitRate (1/25000 would make every frame
    // nearly lossless, at 40 times the bit rate and more).
    context->framerate = NominalFrameRate;
    // libx264 reads a GOP of 0 as intra-only; 0 here means key frames where the caller forces
    // them (and at scene cuts).
    context->gop_size = gopSize > 0 ? gopSize : -1;
    context->max_b_frames = MaxBFrames;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    checkFFmpeg(avcodec_parameters_from_context(m_parameters.get(), context), "Fetching codec parameters");
}

Compressor::~Compressor() = default;

void Compressor::start(PacketConsumer *consumer, bool lowLatency)
{
    m_consumer = consumer;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "preset", Preset, 0);
    if (lowLatency)
        av_dict_set(&options, "tune", "zerolatency", 0);
    const int opened = avcodec_open2(m_context.get(), m_context->codec, &options);
    av_dict_free(&options);
    checkFFmpeg(opened, "opening the codec");
}

void Compressor::appendFrame(AVFrame *frame)
{
    if (!m_consumer)
        throw std::logic_error("The video encoder is not started");
    checkFFmpeg(avcodec_send_frame(m_context.get(), frame), "adding a video frame");
    if (frame->pts != AV_NOPTS_VALUE) {
        if (m_lastFramePts != AV_NOPTS_VALUE && frame->pts > m_lastFramePts)
            m_frameInterval = frame->pts - m_lastFramePts;
        m_lastFramePts = frame->pts;
    }
    receivePackets();
}

void Compressor::finish(int64_t lastFrameDuration)
{
    if (!m_consumer)
        throw std::logic_error("The video encoder is not started");
    // Only the last sample's length counts in the file: the others end where the next begins.
    m_frameInterval = std::max(m_frameInterval, lastFrameDuration);
    checkFFmpeg(avcodec_send_frame(m_context.get(), nullptr), "finishing the video stream");
    receivePackets();
    checkFFmpeg(avcodec_close(m_context.get()), "closing the codec object");
}

void Compressor::receivePackets()
{
    for (;;) {
        const int result = avcodec_receive_packet(m_context.get(), m_packet.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        checkFFmpeg(result, "receiving compressed video frame");
        struct Unref
        {
            AVPacket *packet;
            ~Unref() { av_packet_unref(packet); }
        } unref{m_packet.get()};
        // The MP4 writer takes a sample's length from the next one's time; the last one has
        // only this, and a length of 0 would drop it from playback.
        if (m_packet->duration <= 0)
            m_packet->duration = m_frameInterval;
        m_consumer->appendPacket(m_packet.get());
    }
}

} // namespace Pravik::Video
