#pragma once

#include "runner/runnerexport.h"

#include <QString>
#include <QStringList>

namespace Pravik {

// The debug-log options an application started for the IDE gets: "awl" for a Java AUT whose
// options do not ask for "p", else "pawl". What the user gave is replaced in this mode.
PRAVIK_RUNNER_EXPORT QString startAppDebugLogOptions(const QStringList &defaultWrappers, const QString &currentOptions);

} // namespace Pravik
