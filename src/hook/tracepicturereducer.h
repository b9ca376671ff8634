#pragma once

#include "hook/screenshot.h"
#include "ipc/tracemessages.h"

#include <QImage>

namespace Pravik {

// Turns the snapshots of the trace, one after another, into pictures as the runner receives
// them: each the rectangle that changed since the previous picture. When a snapshot shows the
// same single window at the same place with the pointer where it was, only the window's
// changed pixels are compared and copied into the picture kept (the common case: an action
// repaints a button); anything else is composed whole and compared.
class TracePictureReducer
{
public:
    // whole: as if there were no picture before (the first of a trace).
    TraceMessages::Picture reduce(const ScreenGrab::WindowsSnapshot &snapshot, uint number, bool whole);
    // The same from what ScreenGrab::snapshotChange found changed in the last snapshot's one
    // window: its rectangle changed (in the window) now shows pixels.
    TraceMessages::Picture reduceChange(uint number, const QRect &changed, const QImage &pixels);
    // The picture after the last snapshot.
    const QImage &picture() const { return m_picture; }

    // The rectangle of picture that differs from previous: all of it when the sizes or
    // formats differ or previous is null, empty when nothing does.
    static QRect changedArea(const QImage &previous, const QImage &picture);

private:
    // The last snapshot's one window, changed in place; false when the snapshot is not like
    // the last one.
    bool updateInPlace(const ScreenGrab::WindowsSnapshot &snapshot, QRect *changed);
    // Window pixels (of a format copied as it is) into the picture at changed, the pointer
    // drawn over them; source: the pixel that goes to changed's top left.
    void copyIn(const QImage &pixels, QPoint source, const QRect &changed);
    // The picture as rectangle changed of it, compressed when large.
    TraceMessages::Picture rows(uint number, const QRect &changed) const;

    QImage m_picture;
    ScreenGrab::WindowsSnapshot m_snapshot;
    // m_snapshot's window pixels are older than the picture: changes came since.
    bool m_changedSince = false;
    QImage m_pointer;
    QPoint m_pointerTip;
};

} // namespace Pravik
