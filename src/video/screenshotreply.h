#pragma once

#include "ipc/argumentlist.h"
#include "shared/functioncallresult.h"
#include "video/screenshotsource.h"

#include <QTransform>
#include <QVariantMap>

namespace Pravik {

// An AUT's answer to "rawScreenshot" as a picture: one map whose "image" is a BMP in qCompress
// form, "transform" six numbers (m11, m12, m21, m22, dx, dy) and "density" a number. A
// failed call, another number of values or no readable picture is a failure with the reason.
// Inline, so that the runner reads the screenshot of a failure without loading this library
// and FFmpeg with it.
inline FunctionCallResult<Screenshot> screenshotFromReply(const FunctionCallResult<ArgumentList> &reply)
{
    using Result = FunctionCallResult<Screenshot>;
    if (reply.failed())
        return Result::failure(reply.errorText());
    if (reply.value().size() != 1)
        return Result::failure(QStringLiteral("Unexpected reply size"));
    const QVariantMap map = reply.value().first().toMap();
    Screenshot screenshot;
    const QByteArray bmp = qUncompress(map.value(QStringLiteral("image")).toByteArray());
    if (bmp.isEmpty() || !screenshot.image.loadFromData(bmp, "BMP") || screenshot.image.isNull())
        return Result::failure(QStringLiteral("The screenshot is not a BMP picture"));
    screenshot.image = screenshot.image.convertToFormat(QImage::Format_RGB32);
    const QVariantList t = map.value(QStringLiteral("transform")).toList();
    if (t.size() == 6)
        screenshot.transformation = QTransform(t[0].toDouble(), t[1].toDouble(), t[2].toDouble(), t[3].toDouble(),
                                               t[4].toDouble(), t[5].toDouble());
    screenshot.density = map.value(QStringLiteral("density"), 1.0).toDouble();
    return Result(screenshot);
}

} // namespace Pravik
