#pragma once

#include "testlib/lineinfo.h"
#include "testlib/testlibexport.h"

#include <QDateTime>
#include <QString>

namespace Pravik {

enum class StepOutcome { Passed, Failed };

// One script call that acted on or waited for an application under test: a start or
// attach, a wait or find, an input action, a snooze, a close. Reading a property or
// calling a method of an object is not a step.
struct TestStep
{
    // The function as the script called it: "clickButton", "waitForObject", "context.detach".
    QString action;
    // The symbolic name of the object acted on when there is one, else its real name; for a
    // start, the command. Empty when the call has no target.
    QString target;
    QDateTime time; // UTC, when the call began
    qint64 offsetMs = 0; // from the test case's start
    // From the start of the test case's video; -1 when no video covers the step.
    qint64 videoOffsetMs = -1;
    int durationMs = 0;
    StepOutcome outcome = StepOutcome::Passed;
    QString error; // why the call failed; empty when it passed
    LineInfo location; // the script line of the call; empty when unknown
    // A picture of the application's windows after the step, absolute; empty when none.
    QString picture;
};

PRAVIK_TESTLIB_EXPORT QString stepOutcomeIdentifier(StepOutcome outcome); // "passed", "failed"
PRAVIK_TESTLIB_EXPORT bool stepOutcomeFromIdentifier(const QString &identifier, StepOutcome *outcome);

} // namespace Pravik
