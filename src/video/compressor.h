#pragma once

#include "video/videoexport.h"

#include "video/ffmpegwrappers.h"

#include <QSize>

namespace Pravik::Video {

// H.264 encoder. Throws std::runtime_error on every failure; the recorders and the stream
// muxer turn that into a stream termination.
class PRAVIK_VIDEO_EXPORT Compressor
{
public:
    // Receives every packet the encoder produces. The packet stays the compressor's: write
    // or copy it before returning.
    class PacketConsumer
    {
    public:
        virtual ~PacketConsumer() = default;
        virtual void appendPacket(AVPacket *packet) = 0;
    };

    static constexpr int BitRate = 400000;
    // One unit is 40 microseconds, fine enough for timestamps taken in milliseconds.
    static constexpr AVRational TimeBase{1, 25000};
    // The framed stream carries no timestamps, so its reader stamps packets in the order they
    // come: only without B-frames is that the order they are shown in.
    static constexpr int MaxBFrames = 0;
    static constexpr AVRational NominalFrameRate{20, 1};
    // Under half the processor time of libx264's default (medium) per picture: the encoder
    // shares the machine with the application and the test it records, and at 20 pictures
    // of 1280x720 a second medium alone takes a good part of a core.
    static constexpr char Preset[] = "superfast";

    Compressor(QSize size, int gopSize);
    virtual ~Compressor();
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;

    // Opens the encoder; packets go to consumer from now on. Low latency: each packet leaves
    // with its frame instead of after the encoder's look-ahead of about 40 frames (2 s), for
    // readers that stamp packets as they arrive; the picture quality per bit is a bit lower.
    void start(PacketConsumer *consumer, bool lowLatency = false);
    void appendFrame(AVFrame *frame);
    // Flushes the packets the encoder still holds and closes it. The last frame, which the
    // encoder holds unless it runs with low latency, is shown for at least lastFrameDuration
    // (in TimeBase units) rather than for the time between the last two frames only.
    void finish(int64_t lastFrameDuration = 0);

    QSize frameSize() const { return m_frameSize; }
    AVCodecParameters *parameters() const { return m_parameters.get(); }
    AVRational timeBase() const { return m_context->time_base; }

private:
    void receivePackets();

    CodecContext m_context;
    CodecParameters m_parameters;
    Packet m_packet;
    QSize m_frameSize;
    PacketConsumer *m_consumer = nullptr;
    int64_t m_lastFramePts = AV_NOPTS_VALUE;
    // In TimeBase units; one nominal frame until two frames tell.
    int64_t m_frameInterval = TimeBase.den / NominalFrameRate.num;
};

} // namespace Pravik::Video
