#include "video/rgbcompressor.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <stdexcept>

namespace Pravik::Video {

namespace {

bool needsScaling(QSize inputSize)
{
    return qint64(inputSize.width()) * inputSize.height() > RGBCompressor::MaximumPixels;
}

QSize sourceSize(QSize inputSize)
{
    return needsScaling(inputSize) ? inputSize : RGBCompressor::encodedSize(inputSize);
}

SwsContext *createScaler(QSize inputSize)
{
    const QSize source = sourceSize(inputSize);
    const QSize encoded = RGBCompressor::encodedSize(inputSize);
    // Unscaled, the conversion is a pure colour conversion and point sampling is the fast path.
    const int method = source == encoded ? SWS_POINT : SWS_FAST_BILINEAR;
    SwsContext *context = sws_getContext(source.width(), source.height(), AV_PIX_FMT_BGRA, encoded.width(),
                                         encoded.height(), AV_PIX_FMT_YUV420P, method, nullptr, nullptr, nullptr);
    if (!context)
        throw std::runtime_error("Failed allocating SWS context");
    return context;
}

} // namespace

QSize RGBCompressor::encodedSize(QSize inputSize)
{
    if (inputSize.width() <= 0 || inputSize.height() <= 0)
        return inputSize;
    QSize size = inputSize;
    if (needsScaling(inputSize)) {
        // A ratio of areas applied to each side: the result is well below the cap, which
        // keeps encoding time in bounds on huge screens.
        const double k = double(MaximumPixels) / (double(inputSize.width()) * inputSize.height());
        size.scale(QSize(int(inputSize.width() * k), int(inputSize.height() * k)), Qt::KeepAspectRatio);
    }
    // 4:2:0 H.264 needs even sides; an odd window would fail to open the encoder.
    return QSize(size.width() & ~1, size.height() & ~1);
}

RGBCompressor::RGBCompressor(QSize inputSize)
    : Compressor(encodedSize(inputSize), 0)
    , m_inputSize(inputSize)
    , m_sourceSize(sourceSize(inputSize))
    , m_scaler(createScaler(inputSize))
{
    const QSize encoded = frameSize();
    m_frame->width = encoded.width();
    m_frame->height = encoded.height();
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->pts = 0;
    checkFFmpeg(av_frame_get_buffer(m_frame.get(), 0), "allocating frame buffer");
}

void RGBCompressor::appendFrame(const uchar *pixels, int bytesPerLine, qint64 timestampMs)
{
    convert(pixels, bytesPerLine);
    setTimestamp(timestampMs);
    if (m_frameCounter < ForcedKeyInterval) {
        ++m_frameCounter;
        m_frame->pict_type = AV_PICTURE_TYPE_NONE;
    } else {
        m_frameCounter = 0;
        m_frame->pict_type = AV_PICTURE_TYPE_I;
    }
    Compressor::appendFrame(m_frame.get());
}

const AVFrame *RGBCompressor::convert(const uchar *pixels, int bytesPerLine)
{
    if (!pixels || bytesPerLine < 4 * m_inputSize.width())
        throw std::invalid_argument("The image does not match the video's picture size");
    // The encoder may still hold a reference to the last picture; never write under it.
    checkFFmpeg(av_frame_make_writable(m_frame.get()), "allocating frame buffer");
    const uint8_t *const planes[] = {pixels};
    const int strides[] = {bytesPerLine};
    checkFFmpeg(sws_scale(m_scaler.get(), planes, strides, 0, m_sourceSize.height(), m_frame->data,
                          m_frame->linesize),
                "converting a video frame");
    return m_frame.get();
}

void RGBCompressor::repeatFrame(qint64 timestampMs)
{
    ++m_frameCounter;
    m_frame->pict_type = AV_PICTURE_TYPE_NONE;
    setTimestamp(timestampMs);
    Compressor::appendFrame(m_frame.get());
}

void RGBCompressor::setTimestamp(qint64 timestampMs)
{
    qint64 pts = av_rescale_q(timestampMs, AVRational{1, 1000}, timeBase());
    // The encoder and the MP4 writer reject a time that does not move on; two images within
    // one clock tick must still both be shown.
    if (m_lastPts != AV_NOPTS_VALUE && pts <= m_lastPts)
        pts = m_lastPts + 1;
    m_lastPts = pts;
    m_frame->pts = pts;
}

} // namespace Pravik::Video
