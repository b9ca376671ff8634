#pragma once

#include "hook/screenshot.h"
#include "ipc/tracemessages.h"

#include <QImage>

namespace Pravik {

// Turns the snapshots of the trace, one after another, into pictures as the runner receives
// them: each the rectangle that changed since the previous picture. When a snapshot shows the
// same single window at the same place with the pointer where it was, only the window's
// changed pixels are compared and copied into the picture kept (the common case: an action
// repaints a button); anything else is composed whole and compared. The window's pixels under
// the pointer are kept, so that a pointer that moved costs its two places, not a new picture.
class TracePictureReducer
{
public:
    // whole: as if there were no picture before (the first of a trace).
    TraceMessages::Picture reduce(const ScreenGrab::WindowsSnapshot &snapshot, uint number, bool whole);
    // The same from what ScreenGrab::snapshotChange found changed in the last snapshot's one
    // window: its rectangle changed (in the window) now shows pixels, and the pointer is as
    // given (shown at pointer, global coordinates, or not).
    TraceMessages::Picture reduceChange(uint number, const QRect &changed, const QImage &pixels, bool pointerShown,
                                        QPoint pointer);
    // The picture after the last snapshot.
    const QImage &picture() const { return m_picture; }

    // The rectangle of picture that differs from previous: all of it when the sizes or
    // formats differ or previous is null, empty when nothing does.
    static QRect changedArea(const QImage &previous, const QImage &picture);

private:
    // The last snapshot's one window, changed in place; false when the snapshot is not like
    // the last one. *previousRows as copyIn gives them.
    bool updateInPlace(const ScreenGrab::WindowsSnapshot &snapshot, QRect *changed, QByteArray *previousRows);
    // Window pixels (of a format copied as it is) into the picture at changed, and the pointer
    // drawn over them where m_snapshot has it now; source: the pixel that goes to changed's
    // top left. The rectangle of the picture that may differ from before; *before, what the
    // picture had there (rowsOf) when it is worth runs.
    QRect copyIn(const QImage &pixels, QPoint source, const QRect &changed, QByteArray *before);
    // Where the pointer that m_snapshot has shows in the picture; empty when nowhere.
    QRect pointerArea();
    // The pointer where m_snapshot has it, drawn over the picture, which shows none; the pixels
    // it covers are kept for erasePointer.
    void drawPointer();
    // The picture as it would be without the pointer drawn.
    void erasePointer();
    static bool worthRuns(const QRect &changed);
    // The rows of rect of image, one after another.
    static QByteArray rowsOf(const QImage &image, const QRect &rect);
    // The picture as rectangle changed of it; when large, as runs against previousRows (what
    // the picture before had there; empty: nothing to keep).
    TraceMessages::Picture rows(uint number, const QRect &changed, const QByteArray &previousRows) const;

    QImage m_picture;
    ScreenGrab::WindowsSnapshot m_snapshot;
    // m_snapshot's window pixels are older than the picture: changes came since.
    bool m_changedSince = false;
    QImage m_pointer;
    QPoint m_pointerTip;
    // Where the pointer is drawn in the picture (empty when nowhere), and the pixels it covers.
    QRect m_pointerDrawn;
    QImage m_underPointer;
};

} // namespace Pravik
