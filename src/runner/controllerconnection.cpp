#include "runner/controllerconnection.h"

#include "ipc/ipc.h"
#include "shared/accesstoken.h"
#include "shared/startcodes.h"

namespace Pravik {

FunctionCallResult<IPC *> connectController(const QString &host, quint16 port, const QString &name)
{
    AsyncIPC::ClientData data;
    data.applicationId = AsyncIPC::InvalidAddress;
    data.connectionId = AsyncIPC::InvalidAddress;
    data.kind = AsyncIPC::ClientData::Controller;
    data.name = name;
    data.responseTimeout = 10;
    const quint16 serverPort = port == 0 ? DefaultServerPort : port;
    data.secret = AccessToken::forServer(host, serverPort);
    FunctionCallResult<IPC *> connection = IPC::connectTo(SocketAddress{host, serverPort}, data);
    // Only a server that took the connection can have turned us away for want of a token;
    // where nothing listens, the message already says how to start a server.
    if (connection.failed() && connection.errorCode() == ErrorCode::ConnectionLost && data.secret.isEmpty()) {
        return FunctionCallResult<IPC *>::failure(
            connection.errorText()
            + QStringLiteral(" (no token for the server was found: PRAVIK_SERVER_TOKEN and --tokenfile "
                             "were not given, and %1 does not exist)")
                  .arg(AccessToken::serverTokenPath(serverPort)));
    }
    return connection;
}

} // namespace Pravik
