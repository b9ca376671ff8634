#pragma once

#include "shared/sharedexport.h"

#include <QByteArray>
#include <QString>

namespace Pravik {

// The secrets that let a peer in: the server's token, which every controller presents, and
// the attach key, which an attaching server and the hooks started by pravikstartaut share.
// Each is kept in a file that only its owner may read; none is ever logged.
namespace AccessToken {

// The environment variable that gives a runner the server's token.
constexpr char ServerTokenVariable[] = "PRAVIK_SERVER_TOKEN";
// The port of the server that ServerTokenVariable's token was given for, when a runner holds
// it for a server it started or was pointed at: for that server it comes before any file.
constexpr char ServerTokenPortVariable[] = "PRAVIK_SERVER_TOKEN_PORT";

// 32 hex digits from the system's random source.
PRAVIK_SHARED_EXPORT QByteArray generate();

// The secret in path, without surrounding blanks. False with the reason when the file is
// missing, empty, or readable or writable by other users (then nobody should trust it).
PRAVIK_SHARED_EXPORT bool readFile(const QString &path, QByteArray *token, QString *error);
// Replaces path as a whole with token, readable and writable by the owner only.
PRAVIK_SHARED_EXPORT bool writeFile(const QString &path, const QByteArray &token, QString *error);

// Where a server that listens on port keeps its token for the runners of its user.
PRAVIK_SHARED_EXPORT QString serverTokenPath(quint16 port);
// The token to present to the server at host:port. For a server on this machine (a loopback
// host) the one in serverTokenPath(port) when it is there, else $PRAVIK_SERVER_TOKEN; for any
// other host, and for the port in $PRAVIK_SERVER_TOKEN_PORT, the other way round. Empty when
// there is neither. So a run given one server's token still reaches the user's other servers
// on this machine, and a file some other server left for that port does not override it.
PRAVIK_SHARED_EXPORT QByteArray forServer(const QString &host, quint16 port);
// Gives this process and its children token for the server at port (the two variables above).
PRAVIK_SHARED_EXPORT void holdForServer(const QByteArray &token, quint16 port);

// The attach key: $PRAVIK_ATTACH_TOKEN when set, else the file attach.key in the settings
// folder, made with a fresh key when missing. False with the reason when it cannot be had.
// *source (when given) says where the key came from, for a message about keys that differ.
PRAVIK_SHARED_EXPORT bool attachKey(QByteArray *key, QString *error, QString *source = nullptr);

} // namespace AccessToken

} // namespace Pravik
