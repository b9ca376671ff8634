#pragma once

#include "video/videoexport.h"

#include "shared/responselistener.h"

#include <QImage>
#include <QRect>
#include <QTransform>

namespace Pravik {

// One picture of an application's screen.
struct PRAVIK_VIDEO_EXPORT Screenshot
{
    // 32 bits a pixel.
    QImage image;
    QTransform transformation;
    double density = 1.0;
};

// Where the recorders get their pictures: the AUT over IPC, or a fake in tests.
class PRAVIK_VIDEO_EXPORT ScreenshotSource
{
public:
    virtual ~ScreenshotSource() = default;
    // Answers the listener once, now or later. A null area is the whole screen.
    virtual void takeScreenshot(ResponseListener<Screenshot> *listener, const QRect &area, int option) = 0;
    // The listener is going away: its unanswered requests must never be answered.
    virtual void cancelScreenshots(ResponseListener<Screenshot> *listener) = 0;
};

} // namespace Pravik
