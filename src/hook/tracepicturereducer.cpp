#include "hook/tracepicturereducer.h"

#include <algorithm>
#include <cstring>

namespace Pravik {

namespace {

// Changed rectangles of fewer bytes go uncompressed: zlib's set-up alone costs more.
constexpr qsizetype CompressFrom = 64 * 1024;

bool copiesAsIs(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

QRect TracePictureReducer::changedArea(const QImage &previous, const QImage &picture)
{
    if (previous.isNull() || previous.size() != picture.size() || previous.format() != picture.format())
        return picture.rect();
    const int width = picture.width();
    int top = -1;
    int bottom = -1;
    int left = width;
    int right = -1;
    for (int y = 0; y < picture.height(); ++y) {
        const auto *before = reinterpret_cast<const quint32 *>(previous.constScanLine(y));
        const auto *after = reinterpret_cast<const quint32 *>(picture.constScanLine(y));
        if (std::memcmp(before, after, size_t(width) * 4) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        int first = 0;
        while (before[first] == after[first])
            ++first;
        int last = width - 1;
        while (before[last] == after[last])
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0)
        return QRect();
    return QRect(left, top, right - left + 1, bottom - top + 1);
}

bool TracePictureReducer::updateInPlace(const ScreenGrab::WindowsSnapshot &snapshot, QRect *changed)
{
    if (m_picture.isNull() || m_changedSince || snapshot.windows.size() != 1 || m_snapshot.windows.size() != 1
        || snapshot.area != m_snapshot.area || snapshot.pointerShown != m_snapshot.pointerShown
        || snapshot.pointer != m_snapshot.pointer)
        return false;
    const ScreenGrab::WindowsSnapshot::Window &now = snapshot.windows.front();
    const ScreenGrab::WindowsSnapshot::Window &before = m_snapshot.windows.front();
    if (now.target != before.target || now.source != now.pixels.rect() || now.source.size() != now.target.size()
        || !copiesAsIs(now.pixels.format()) || now.pixels.format() != before.pixels.format()
        || !QRect(QPoint(), snapshot.area.size()).contains(now.target))
        return false;

    const QRect inWindow = changedArea(before.pixels, now.pixels);
    *changed = inWindow.isEmpty() ? QRect() : inWindow.translated(now.target.topLeft());
    copyIn(now.pixels, inWindow.topLeft(), *changed);
    return true;
}

void TracePictureReducer::copyIn(const QImage &pixels, QPoint source, const QRect &changed)
{
    if (changed.isEmpty())
        return;
    if (m_pointer.isNull())
        m_pointer = ScreenGrab::pointerImage(&m_pointerTip);
    // Drawn over black, an opaque window's premultiplied pixels are its pixels, opaque.
    for (int y = 0; y < changed.height(); ++y) {
        const auto *from = reinterpret_cast<const quint32 *>(pixels.constScanLine(source.y() + y)) + source.x();
        auto *to = reinterpret_cast<quint32 *>(m_picture.scanLine(changed.top() + y)) + changed.left();
        for (int x = 0; x < changed.width(); ++x)
            to[x] = from[x] | 0xff000000u;
    }
    if (m_snapshot.pointerShown && m_snapshot.area.contains(m_snapshot.pointer)) {
        const QPoint origin = m_snapshot.pointer - m_snapshot.area.topLeft() - m_pointerTip;
        const QRect over = changed.intersected(QRect(origin, m_pointer.size()));
        for (int y = over.top(); y <= over.bottom(); ++y) {
            const auto *from = reinterpret_cast<const quint32 *>(m_pointer.constScanLine(y - origin.y()));
            auto *to = reinterpret_cast<quint32 *>(m_picture.scanLine(y));
            for (int x = over.left(); x <= over.right(); ++x) {
                const quint32 pixel = from[x - origin.x()];
                if (qAlpha(pixel) != 0)
                    to[x] = pixel | 0xff000000u;
            }
        }
    }
}

TraceMessages::Picture TracePictureReducer::reduce(const ScreenGrab::WindowsSnapshot &snapshot, uint number, bool whole)
{
    QRect changed;
    if (whole || !updateInPlace(snapshot, &changed)) {
        const QImage picture = ScreenGrab::composeSnapshot(snapshot);
        changed = whole ? picture.rect() : changedArea(m_picture, picture);
        m_picture = picture;
    }
    m_snapshot = snapshot;
    m_changedSince = false;
    return rows(number, changed);
}

TraceMessages::Picture TracePictureReducer::reduceChange(uint number, const QRect &changed, const QImage &pixels)
{
    // Only ever after a snapshot of one window whose pixels are copied as they are: the
    // recorder takes changes of nothing else.
    Q_ASSERT(!m_picture.isNull() && m_snapshot.windows.size() == 1);
    const QRect inPicture = changed.isEmpty() ? QRect() : changed.translated(m_snapshot.windows.front().target.topLeft());
    copyIn(pixels, QPoint(), inPicture);
    m_changedSince = m_changedSince || !changed.isEmpty();
    return rows(number, inPicture);
}

TraceMessages::Picture TracePictureReducer::rows(uint number, const QRect &changed) const
{
    TraceMessages::Picture reduced;
    reduced.number = number;
    reduced.size = m_picture.size();
    reduced.changed = changed;
    if (changed.isEmpty())
        return reduced;
    const int rowBytes = changed.width() * 4;
    QByteArray rows(rowBytes * changed.height(), Qt::Uninitialized);
    for (int y = 0; y < changed.height(); ++y)
        std::memcpy(rows.data() + qsizetype(y) * rowBytes, m_picture.constScanLine(changed.y() + y) + changed.x() * 4,
                    size_t(rowBytes));
    // Compressed pixels never have the size of the rows, which tells them apart.
    if (rows.size() >= CompressFrom) {
        QByteArray compressed = qCompress(rows, 1);
        if (compressed.size() != rows.size()) {
            reduced.pixels = std::move(compressed);
            return reduced;
        }
    }
    reduced.pixels = std::move(rows);
    return reduced;
}

} // namespace Pravik
