#pragma once

#include "shared/functioncallresult.h"

#include <QString>

namespace Pravik {

class IPC;

// A controller's connection to the server at host:port (the usual port for 0), proving the
// access token found for that server. On failure the text says why, and where the token was
// looked for when none was found and the server turned the connection away. The caller owns
// the connection.
FunctionCallResult<IPC *> connectController(const QString &host, quint16 port, const QString &name);

} // namespace Pravik
