#pragma once

// The hook's side of a trace picture for tests of the runner's: what changed since the
// previous picture, as the hook sends it (rows of 32-bit pixels, qCompress'ed).

#include "ipc/tracemessages.h"

#include <QImage>

#include <cstring>

namespace Pravik::Testing {

inline TraceMessages::Picture tracePicture(uint number, const QImage &picture, QRect changed)
{
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    TraceMessages::Picture reduced;
    reduced.number = number;
    reduced.size = pixels.size();
    reduced.changed = changed;
    if (changed.isEmpty())
        return reduced;
    QByteArray rows;
    for (int y = changed.top(); y <= changed.bottom(); ++y)
        rows.append(reinterpret_cast<const char *>(pixels.constScanLine(y)) + changed.x() * 4, changed.width() * 4);
    reduced.pixels = qCompress(rows, 1);
    return reduced;
}

inline QImage filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace Pravik::Testing
