#pragma once

#include <QString>

namespace Pravik {

class ServerLauncher;
struct ProcessSettings;

// The server that --info and --config talk to. When the user named no server and none
// listens at the usual address on this machine, a private one is started on the user's own
// settings with launcher, so that setting up needs no server running beforehand; the
// host and port of *process and the process's token then point at it. False, with *error
// set, when that server could not be started.
bool reachConfigurationServer(ServerLauncher &launcher, ProcessSettings *process, QString *error);

} // namespace Pravik
