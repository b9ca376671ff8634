#pragma once

#include "runner/runnerexport.h"

#include <QString>

namespace Pravik {

class ScriptLanguageInformation;

struct TestScript
{
    QString path; // absolute
    const ScriptLanguageInformation *language = nullptr;
};

// Finds the test.* script of a test case directory (test.feature is not one). Prints why on
// standard error and answers false when there is none in a known language; prints a note and
// takes the first known one when there are several candidates.
PRAVIK_RUNNER_EXPORT bool discoverTestScript(const QString &directory, TestScript *script);

} // namespace Pravik
