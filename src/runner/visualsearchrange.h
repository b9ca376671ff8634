#pragma once

#include "runner/runnerexport.h"
#include "shared/functioncallresult.h"

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>

namespace Pravik {

// What a controller asks a visual search region for: the transform from image to screen,
// the origin and scale, the image's rectangle and the range description (kept as its JSON
// text for the search itself).
struct VisualSearchRangeRequest
{
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, m31 = 0, m32 = 0;
    QPoint origin;
    double scale = 1;
    QRect imageRect;
    QByteArray range;
};

// The request in data (UTF-8 JSON), checked member by member; the first problem found is
// the failure's text.
PRAVIK_RUNNER_EXPORT FunctionCallResult<VisualSearchRangeRequest> parseVisualSearchRange(const QByteArray &data);

} // namespace Pravik
