/*
 * Finds the server that the configuration modes talk to. A host or port the user named is accepted
 * as it is, without probing. Otherwise a TCP probe checks the usual address, and only when nothing
 * answers does the launcher start a server. That server's host, port and token then replace the
 * ones in *process.
 */
#include "runner/configurationserver.h"

#include "runner/processsettings.h"
#include "runner/serverlauncher.h"
#include "shared/accesstoken.h"

#include <QTcpSocket>

namespace Pravik {

namespace {

bool somethingListens(const QString &host, quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(host, port);
    // A refused loopback connection fails at once; the limit only guards a stuck stack.
    return probe.waitForConnected(5000);
}

} // namespace

bool reachConfigurationServer(ServerLauncher &launcher, ProcessSettings *process, QString *error)
{
    const bool serverNamed = !process->serverHost.isEmpty() || process->serverPort != 0;
    if (serverNamed || somethingListens(process->host(), process->port()))
        return true;
    const ServerLauncher::StartResult started = launcher.start();
    if (!started.error.isEmpty()) {
        *error = started.error;
        return false;
    }
    process->serverHost = started.host;
    process->serverPort = started.port;
    // The token is held under the new port, so that the connection made later to this server can
    // prove it.
    AccessToken::holdForServer(started.token, started.port);
    return true;
}

} // namespace Pravik
