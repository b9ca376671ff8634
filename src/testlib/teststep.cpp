/*
 * Converts a step outcome to and from its identifier text, "passed" or "failed", so a stored step
 * can be written out and read back.
 */
#include "testlib/teststep.h"

namespace Pravik {

QString stepOutcomeIdentifier(StepOutcome outcome)
{
    return outcome == StepOutcome::Failed ? QStringLiteral("failed") : QStringLiteral("passed");
}

bool stepOutcomeFromIdentifier(const QString &identifier, StepOutcome *outcome)
{
    if (identifier == QLatin1String("passed"))
        *outcome = StepOutcome::Passed;
    else if (identifier == QLatin1String("failed"))
        *outcome = StepOutcome::Failed;
    else
        return false;
    return true;
}

} // namespace Pravik
