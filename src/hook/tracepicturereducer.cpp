/*
 * Turns window snapshots into numbered trace pictures that carry only the rectangle changed since
 * the previous picture. reduce either composes a whole picture, or patches the kept picture in
 * place through updateInPlace and copyIn when a single unscaled window sits at the same place.
 * reduceChange applies a change given directly for that one window. The pointer is drawn into
 * m_picture with the pixels under it saved, so each update erases it, copies pixels in and redraws
 * it. rows then sends the changed rows raw, or run-coded against the previous rows when the area
 * is large enough and that is smaller.
 */
#include "hook/tracepicturereducer.h"

#include <algorithm>
#include <cstring>

namespace Pravik {

namespace {

// Changed rectangles of fewer bytes go as they are: coding them as runs spares little.
constexpr qsizetype RunsFrom = 64 * 1024;

// copyIn can take these 32-bit formats straight or with the alpha byte forced opaque; any other
// format makes updateInPlace refuse, so the picture is composed instead.
bool copiesAsIs(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

QRect TracePictureReducer::changedArea(const QImage &previous, const QImage &picture)
{
    // A missing previous picture, or one of another size or format, cannot be compared pixel by
    // pixel, so everything counts as changed.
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
        // Both scans stop inside the row because memcmp found a difference there. Example: a
        // 10-pixel row differing only at pixels 3 and 7 gives first 3 and last 7.
        int first = 0;
        while (before[first] == after[first])
            ++first;
        int last = width - 1;
        while (before[last] == after[last])
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    // Identical images give a null rectangle, which rows treats as nothing changed.
    if (top < 0)
        return QRect();
    return QRect(left, top, right - left + 1, bottom - top + 1);
}

bool TracePictureReducer::updateInPlace(const ScreenGrab::WindowsSnapshot &snapshot, QRect *changed,
                                        QByteArray *previousRows)
{
    // After a non-empty reduceChange, the window pixels kept in m_snapshot no longer match the
    // picture, so comparing against them would miss those changes.
    if (m_picture.isNull() || m_changedSince || snapshot.windows.size() != 1 || m_snapshot.windows.size() != 1
        || snapshot.area != m_snapshot.area || snapshot.pointerShown != m_snapshot.pointerShown
        || snapshot.pointer != m_snapshot.pointer)
        return false;
    const ScreenGrab::WindowsSnapshot::Window &now = snapshot.windows.front();
    const ScreenGrab::WindowsSnapshot::Window &before = m_snapshot.windows.front();
    // The window must be drawn unscaled at the same place, wholly inside the picture and in an
    // unchanged copyable format, so its pixels map one to one onto the picture's.
    if (now.target != before.target || now.source != now.pixels.rect() || now.source.size() != now.target.size()
        || !copiesAsIs(now.pixels.format()) || now.pixels.format() != before.pixels.format()
        || !QRect(QPoint(), snapshot.area.size()).contains(now.target))
        return false;

    const QRect inWindow = changedArea(before.pixels, now.pixels);
    // Example: a change at (5,5) in a window drawn at (100,40) lands at (105,45) in the picture.
    const QRect inPicture = inWindow.isEmpty() ? QRect() : inWindow.translated(now.target.topLeft());
    *changed = copyIn(now.pixels, inWindow.topLeft(), inPicture, previousRows);
    return true;
}

QRect TracePictureReducer::copyIn(const QImage &pixels, QPoint source, const QRect &changed, QByteArray *before)
{
    const QRect pointerBefore = m_pointerDrawn;
    const QRect pointerAfter = pointerArea();
    // When the pointer moved, erasing and redrawing alter both where it was and where it is now,
    // so both are sent.
    const QRect differs = pointerAfter == pointerBefore ? changed : changed.united(pointerBefore).united(pointerAfter);
    *before = worthRuns(differs) ? rowsOf(m_picture, differs) : QByteArray();
    // A pointer where it was, clear of the change, stays drawn as it is.
    const bool redraw = pointerAfter != pointerBefore || changed.intersects(pointerBefore);
    // The previous rows are read before the pointer is erased, so they hold the picture as last
    // sent.
    if (redraw)
        erasePointer();
    // Drawn over black, an opaque window's premultiplied pixels are its pixels, opaque; those of
    // a window without alpha are opaque already.
    const bool opaque = pixels.format() == QImage::Format_RGB32;
    for (int y = 0; y < changed.height(); ++y) {
        const auto *from = reinterpret_cast<const quint32 *>(pixels.constScanLine(source.y() + y)) + source.x();
        auto *to = reinterpret_cast<quint32 *>(m_picture.scanLine(changed.top() + y)) + changed.left();
        if (opaque) {
            std::memcpy(to, from, size_t(changed.width()) * 4);
            continue;
        }
        for (int x = 0; x < changed.width(); ++x)
            to[x] = from[x] | 0xff000000u;
    }
    // Redrawn after the copy, the pointer lies over the new pixels, and m_underPointer saves those
    // pixels.
    if (redraw)
        drawPointer();
    return differs;
}

QRect TracePictureReducer::pointerArea()
{
    // A hidden pointer, or one outside the grabbed area, takes no room.
    if (!m_snapshot.pointerShown || !m_snapshot.area.contains(m_snapshot.pointer))
        return QRect();
    // The pointer image and its tip offset are fetched once and kept.
    if (m_pointer.isNull())
        m_pointer = ScreenGrab::pointerImage(&m_pointerTip);
    // Example: pointer (300,200) in an area at (100,100) with tip (2,2) gives origin (198,98); the
    // rectangle is then clipped to the picture.
    const QPoint origin = m_snapshot.pointer - m_snapshot.area.topLeft() - m_pointerTip;
    return m_picture.rect().intersected(QRect(origin, m_pointer.size()));
}

void TracePictureReducer::drawPointer()
{
    m_pointerDrawn = pointerArea();
    if (m_pointerDrawn.isEmpty())
        return;
    const QPoint origin = m_snapshot.pointer - m_snapshot.area.topLeft() - m_pointerTip;
    // Saved so that erasePointer can restore exactly what the pointer covers.
    m_underPointer = m_picture.copy(m_pointerDrawn);
    // Each of the pointer's pixels is either fully covered or not: drawn over the picture, it
    // gives what painting it does.
    for (int y = m_pointerDrawn.top(); y <= m_pointerDrawn.bottom(); ++y) {
        const auto *from = reinterpret_cast<const quint32 *>(m_pointer.constScanLine(y - origin.y()));
        auto *to = reinterpret_cast<quint32 *>(m_picture.scanLine(y));
        for (int x = m_pointerDrawn.left(); x <= m_pointerDrawn.right(); ++x) {
            const quint32 pixel = from[x - origin.x()];
            if (qAlpha(pixel) != 0)
                to[x] = pixel | 0xff000000u;
        }
    }
}

void TracePictureReducer::erasePointer()
{
    // After the restore, m_pointerDrawn is empty, so a second call copies nothing.
    const int rowBytes = m_pointerDrawn.width() * 4;
    for (int y = 0; y < m_pointerDrawn.height(); ++y)
        std::memcpy(m_picture.scanLine(m_pointerDrawn.top() + y) + m_pointerDrawn.left() * 4,
                    m_underPointer.constScanLine(y), size_t(rowBytes));
    m_pointerDrawn = QRect();
}

TraceMessages::Picture TracePictureReducer::reduce(const ScreenGrab::WindowsSnapshot &snapshot, uint number, bool whole)
{
    QRect changed;
    QByteArray previousRows;
    if (whole || !updateInPlace(snapshot, &changed, &previousRows)) {
        // Composed without the pointer, which is drawn as after a change, keeping what it covers.
        ScreenGrab::WindowsSnapshot withoutPointer = snapshot;
        withoutPointer.pointerShown = false;
        // The old picture is kept to find what changed and to supply the previous rows for large
        // changes.
        const QImage before = m_picture;
        m_picture = ScreenGrab::composeSnapshot(withoutPointer);
        // m_snapshot must hold the new pointer before drawPointer reads it.
        m_snapshot = snapshot;
        drawPointer();
        changed = whole ? m_picture.rect() : changedArea(before, m_picture);
        // A first picture keeps nothing: the runner has none before it.
        if (!whole && before.size() == m_picture.size() && worthRuns(changed))
            previousRows = rowsOf(before, changed);
    }
    m_snapshot = snapshot;
    m_changedSince = false;
    return rows(number, changed, previousRows);
}

TraceMessages::Picture TracePictureReducer::reduceChange(uint number, const QRect &changed, const QImage &pixels,
                                                         bool pointerShown, QPoint pointer)
{
    // Only ever after a snapshot of one window whose pixels are copied as they are: the
    // recorder takes changes of nothing else.
    Q_ASSERT(!m_picture.isNull() && m_snapshot.windows.size() == 1);
    const QRect inPicture = changed.isEmpty() ? QRect() : changed.translated(m_snapshot.windows.front().target.topLeft());
    m_snapshot.pointerShown = pointerShown;
    m_snapshot.pointer = pointer;
    QByteArray previousRows;
    const QRect differs = copyIn(pixels, QPoint(), inPicture, &previousRows);
    // Marks the snapshot's window pixels as stale, which keeps updateInPlace from comparing
    // against them until the next reduce.
    m_changedSince = m_changedSince || !changed.isEmpty();
    return rows(number, differs, previousRows);
}

bool TracePictureReducer::worthRuns(const QRect &changed)
{
    // Example: a 128 by 128 change is 65536 bytes, exactly the threshold, so it qualifies; 127 by
    // 128 does not. qsizetype keeps the product from overflowing int.
    return qsizetype(changed.width()) * changed.height() * 4 >= RunsFrom;
}

QByteArray TracePictureReducer::rowsOf(const QImage &image, const QRect &rect)
{
    const int rowBytes = rect.width() * 4;
    QByteArray rows(qsizetype(rowBytes) * rect.height(), Qt::Uninitialized);
    for (int y = 0; y < rect.height(); ++y)
        std::memcpy(rows.data() + qsizetype(y) * rowBytes, image.constScanLine(rect.y() + y) + rect.x() * 4,
                    size_t(rowBytes));
    return rows;
}

TraceMessages::Picture TracePictureReducer::rows(uint number, const QRect &changed, const QByteArray &previousRows) const
{
    TraceMessages::Picture reduced;
    reduced.number = number;
    reduced.size = m_picture.size();
    reduced.changed = changed;
    if (changed.isEmpty())
        return reduced;
    QByteArray rows = rowsOf(m_picture, changed);
    if (worthRuns(changed)) {
        const qsizetype count = rows.size() / 4;
        // Previous rows of another size, an empty array included, are not passed, so encodeRuns
        // gets a null pointer for them.
        const auto *before = previousRows.size() == rows.size() ? reinterpret_cast<const quint32 *>(previousRows.constData())
                                                                : nullptr;
        QByteArray runs = TraceMessages::encodeRuns(reinterpret_cast<const quint32 *>(rows.constData()), before, count);
        // Runs never have the size of the rows, which tells them apart.
        if (runs.size() < rows.size()) {
            reduced.pixels = std::move(runs);
            return reduced;
        }
    }
    // Small changes, and runs no smaller than the rows, go as raw rows.
    reduced.pixels = std::move(rows);
    return reduced;
}

} // namespace Pravik
