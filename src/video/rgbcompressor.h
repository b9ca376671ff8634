#pragma once

#include "video/videoexport.h"

#include "video/compressor.h"

#include <QSize>
#include <QtGlobal>

namespace Pravik::Video {

// Encodes 32-bit screen images (the memory layout of QImage::Format_RGB32 and ARGB32,
// B G R A in memory) straight from the caller's pixels.
class PRAVIK_VIDEO_EXPORT RGBCompressor : public Compressor
{
public:
    // Pictures above this many pixels are scaled down.
    static constexpr qint64 MaximumPixels = 9437184;
    // Every (ForcedKeyInterval + 1)th frame is an intra picture, so a player can seek.
    static constexpr int ForcedKeyInterval = 10;

    explicit RGBCompressor(QSize inputSize);

    // The size images of inputSize are encoded at.
    static QSize encodedSize(QSize inputSize);

    // pixels: an image of the input size; timestampMs from any clock that only moves on.
    void appendFrame(const uchar *pixels, int bytesPerLine, qint64 timestampMs);
    // The colour conversion of appendFrame alone: the image as the encoder's next picture.
    const AVFrame *convert(const uchar *pixels, int bytesPerLine);
    // Encodes the last image again at a new time.
    void repeatFrame(qint64 timestampMs);
    QSize inputSize() const { return m_inputSize; }

private:
    void setTimestamp(qint64 timestampMs);

    QSize m_inputSize;
    // The part of the input the scaler reads: the input, or the input less an odd row and
    // column when it is encoded unscaled.
    QSize m_sourceSize;
    Sws m_scaler;
    Frame m_frame;
    int m_frameCounter = 0;
    qint64 m_lastPts = AV_NOPTS_VALUE;
};

} // namespace Pravik::Video
