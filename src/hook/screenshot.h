#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

class QObject;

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
// The application's visible top-level windows composed as in composeScreen, over the
// desktop and whatever of the windows lies beyond it: what a video of the application shows
// on any platform, the offscreen one included.
QImage grabApplication(QRect *geometry = nullptr);
// One widget, window or Qt Quick item as it is drawn now; a null image and a text for
// anything else.
QImage grabObject(QObject *object, QString *error);
// A picture as the bytes of an image file ("PNG", "BMP"), for messages, which carry no images.
QByteArray fileBytes(const QImage &image, const char *format);

} // namespace ScreenGrab

} // namespace Pravik
