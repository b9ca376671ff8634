#pragma once

#include "runner/autaddress.h"
#include "runner/runnerexport.h"

#include <QString>
#include <QUrl>

namespace Pravik {

// The address of a running AUT as the record mode takes it: "runningaut://host:port/appid",
// the server's host and port (4322 when none is given) and the AUT's application id there.
// A bad address throws std::runtime_error with the reason.
PRAVIK_RUNNER_EXPORT AutAddress autAddressFromUri(const QString &uri);
PRAVIK_RUNNER_EXPORT QUrl autAddressUri(const AutAddress &address);

} // namespace Pravik
