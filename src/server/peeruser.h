#pragma once

#include <QtGlobal>

namespace Pravik {

// The local user that owns the other end of an accepted loopback TCP connection, as the
// kernel's socket table says (sock_diag): every local peer comes from 127.0.0.1, and only the
// user tells one local user's peers from another's. -1 when the connection is not on
// loopback or the system does not say.
qint64 loopbackPeerUser(int fd);

} // namespace Pravik
