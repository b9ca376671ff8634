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
    // The picture after the last snapshot.
    const QImage &picture() const { return m_picture; }

    // The rectangle of picture that differs from previous: all of it when the sizes or
    // formats differ or previous is null, empty when nothing does.
    static QRect changedArea(const QImage &previous, const QImage &picture);

private:
    // The last snapshot's one window, changed in place; false when the snapshot is not like
    // the last one.
    bool updateInPlace(const ScreenGrab::WindowsSnapshot &snapshot, QRect *changed);

    QImage m_picture;
    ScreenGrab::WindowsSnapshot m_snapshot;
    QImage m_pointer;
    QPoint m_pointerTip;
};

} // namespace Pravik
