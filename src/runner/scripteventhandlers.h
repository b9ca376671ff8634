#pragma once

#include <QString>

namespace Pravik {

// The script functions a test script installs for the run's own events: an AUT that crashes
// ("Crash") and one that stops responding ("Timeout"). Empty while none is installed.
struct ScriptEventHandlers
{
    QString crash;
    QString timeout;
};

} // namespace Pravik
