#pragma once

#include <QLoggingCategory>

namespace Pravik {

// What the server logs, whichever of its parts logs it.
Q_DECLARE_LOGGING_CATEGORY(serverLog)

} // namespace Pravik
