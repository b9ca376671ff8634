/*
 * Gives RunnerInterface's optional operations their fallbacks: no object-map names, no failure
 * screenshot, and videos attached straight to the given result.
 */
#include "interpreter/runnerinterface.h"

#include "testlib/testresult.h"

namespace Pravik {

RunnerInterface::~RunnerInterface() = default;

QString RunnerInterface::symbolicNameOf(const QString &)
{
    return QString();
}

QString RunnerInterface::addToObjectMap(const QString &, QString *error)
{
    // The error pointer may be null, so only a caller that asks gets the reason.
    if (error)
        *error = QStringLiteral("this runner keeps no object map");
    return QString();
}

void RunnerInterface::attachFailureScreenshot(const LineInfo &) {}

void RunnerInterface::addVideoAttachment(TestResult *result, const QString &description, const QString &filePath,
                                         const LineInfo &location, const QDateTime &stoppedAt, int durationMs)
{
    if (result)
        result->addVideo(description, filePath, location, stoppedAt, durationMs);
}

} // namespace Pravik
