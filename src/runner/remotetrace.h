#pragma once

#include <QLoggingCategory>

namespace Pravik {

// Trace records of the remote object model (off unless "pravik.runner.remote.debug" is enabled).
Q_DECLARE_LOGGING_CATEGORY(remoteTrace)

} // namespace Pravik
