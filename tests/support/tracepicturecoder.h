#pragma once

// The hook's side of a trace picture for tests of the runner's: what changed since the
// previous picture, as the hook sends it (rows of 32-bit pixels as runs against the previous
// picture's, when given, and shorter than the rows).

#include "ipc/tracemessages.h"

#include <QImage>

#include <cstring>

namespace Pravik::Testing {

inline TraceMessages::Picture tracePicture(uint number, const QImage &picture, QRect changed,
                                           const QImage &previous = QImage())
{
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    const QImage before = previous.convertToFormat(QImage::Format_RGB32);
    TraceMessages::Picture reduced;
    reduced.number = number;
    reduced.size = pixels.size();
    reduced.changed = changed;
    if (changed.isEmpty())
        return reduced;
    QByteArray rows;
    QByteArray beforeRows;
    for (int y = changed.top(); y <= changed.bottom(); ++y) {
        rows.append(reinterpret_cast<const char *>(pixels.constScanLine(y)) + changed.x() * 4, changed.width() * 4);
        if (before.size() == pixels.size())
            beforeRows.append(reinterpret_cast<const char *>(before.constScanLine(y)) + changed.x() * 4, changed.width() * 4);
    }
    const QByteArray runs = TraceMessages::encodeRuns(reinterpret_cast<const quint32 *>(rows.constData()),
                                                      before.size() == pixels.size()
                                                          ? reinterpret_cast<const quint32 *>(beforeRows.constData())
                                                          : nullptr,
                                                      rows.size() / 4);
    reduced.pixels = runs.size() < rows.size() ? runs : rows;
    return reduced;
}

inline QImage filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace Pravik::Testing
