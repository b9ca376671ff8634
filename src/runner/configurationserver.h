#pragma once

#include <QString>

namespace Pravik {

class ServerLauncher;

// The server that --info and --config talk to. When the user named no server and none
// listens at the usual address on this machine, a private one is started on the user's own
// settings with launcher, so that setting up needs no server running beforehand; the
// process-wide host, port and token then point at it. False, with *error set, when that
// server could not be started.
bool reachConfigurationServer(ServerLauncher &launcher, QString *error);

} // namespace Pravik
