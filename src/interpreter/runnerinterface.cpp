#include "interpreter/runnerinterface.h"

#include "testlib/testresult.h"

namespace Pravik {

RunnerInterface::~RunnerInterface() = default;

void RunnerInterface::attachFailureScreenshot(const LineInfo &) {}

void RunnerInterface::addVideoAttachment(TestResult *result, const QString &description, const QString &filePath,
                                         const LineInfo &location, const QDateTime &stoppedAt, int durationMs)
{
    if (result)
        result->addVideo(description, filePath, location, stoppedAt, durationMs);
}

} // namespace Pravik
