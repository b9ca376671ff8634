#pragma once

#include "runner/runnerexport.h"

#include <QString>

namespace Pravik {

// Title and detail for a start error code (StartError in shared/startcodes.h), which the
// server answers in place of an application id; the runner raises AutNotResponding itself for
// an AUT that does not answer. aut names the application;
// with an empty aut the start failures carry no "could not be started" preamble.
PRAVIK_RUNNER_EXPORT void errorString(int code, const QString &aut, QString *title, QString *detail);

} // namespace Pravik
