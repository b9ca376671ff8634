#pragma once

#include "runner/runnerexport.h"

#include <QString>
#include <QStringList>

namespace Pravik {

// The --aut tokens of the test-suite and test-case modes, joined with blanks as they are.
PRAVIK_RUNNER_EXPORT QString autOverrideText(const QStringList &tokens);

// The --aut tokens of the startapp mode: tokens holding a blank are put in double quotes
// so that the server splits them back into the same arguments.
PRAVIK_RUNNER_EXPORT QString startAppAutOverrideText(const QStringList &tokens);

} // namespace Pravik
