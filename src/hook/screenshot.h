#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

class QObject;
class QWidget;

namespace Pravik {
class RepaintTracker;
}

namespace Pravik {

// Pictures of the application for highlight checks and video. The offscreen platform's
// desktop grab returns nothing, so the screen is composed from the visible top-level
// windows when the platform cannot grab it.
namespace ScreenGrab {

// The whole virtual desktop (32 bits a pixel); geometry, when given, receives its rectangle.
QImage grabScreen(QRect *geometry = nullptr);
// The screen composed from the application's own visible top-level windows, lowest first,
// on black.
QImage composeScreen(QRect *geometry = nullptr);
// The space left around the application's windows in its pictures, on every side.
constexpr int WindowMargin = 8;

// The rectangle the application's visible top-level windows cover, widened by WindowMargin
// and to even sides (what an H.264 video takes); null without a visible window.
QRect windowsArea();
// The application's visible top-level windows composed as in composeScreen and cropped to
// windowsArea(), the whole desktop when no window shows, each window drawn now, with the
// pointer (notePointer):
// what a screenshot of the application shows on any platform, the offscreen one included.
QImage grabApplication(QRect *geometry = nullptr);
// The application's windows as grabApplication() would show them now, not yet composed: each
// window's pixels copied out of its backing store (or drawn now where none holds them), so
// that composing can wait and run on another thread.
struct WindowsSnapshot
{
    struct Window
    {
        QImage pixels;
        QRect source; // the part of pixels that is the window
        QRect target; // where it goes in the picture
    };
    QRect area;
    std::vector<Window> windows;
    bool pointerShown = false;
    QPoint pointer;

    qsizetype bytes() const;
};
WindowsSnapshot snapshotApplication();
// What changed since *previous, a snapshot of the same one window at the same place, whose
// window's pixels nothing else changes (a reference to them shared with another thread is
// copied once, on the first change): true, with *changed the rectangle of the window's pixels
// that differ (empty when none), *pixels a copy of them, and the previous snapshot brought up
// to date in place, its pointer too. False where that does not hold or the window's pixels are
// not at hand in its backing store: take a whole snapshot instead.
// Comparing in place spares copying a window whose action repainted a button's worth; with
// repaints (watching since previous was taken or last changed), only what they say can differ
// is compared.
bool snapshotChange(WindowsSnapshot *previous, QRect *changed, QImage *pixels, const RepaintTracker *repaints = nullptr);
// On any thread: the picture grabApplication() would have given when the snapshot was taken.
QImage composeSnapshot(const WindowsSnapshot &snapshot);
// The pointer the pictures show, drawn alone on a transparent picture (premultiplied 32-bit),
// its tip at *tip; each pixel either fully covered or not.
QImage pointerImage(QPoint *tip);
// The same for a video, whose pictures keep one size: *frame, null at first, becomes the
// area of the first picture; a later one shows that area, or, when windows have moved
// beyond it, the area around both (which the recorder scales to the video's size). fresh:
// every window drawn now, as grabApplication does, also a Qt Quick scene that has not yet
// rendered what changed it; else as last shown, which costs less.
QImage grabFramed(QRect *frame, QRect *geometry, bool fresh = false);

// Whether window holds a widget composed with OpenGL (QOpenGLWidget, QQuickWidget), whose
// pixels never land in the window's backing store. Asked for every picture, and walking
// every widget of the window: the answer is kept until a widget gains or loses a child.
bool hasOpenGLContent(const QWidget *window);

// Where the last mouse event of an input action landed (global coordinates): pictures of
// the application show a pointer there from then on, until forgotten.
void notePointer(QPoint global);
void forgetPointer();
// One widget, window or Qt Quick item as it is drawn now; a null image and a text for
// anything else.
QImage grabObject(QObject *object, QString *error);
// A picture as the bytes of an image file ("PNG", "BMP"), for messages, which carry no images.
QByteArray fileBytes(const QImage &image, const char *format);

} // namespace ScreenGrab

} // namespace Pravik
