#include "runner/configurationserver.h"

#include "runner/runner.h"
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

bool reachConfigurationServer(ServerLauncher &launcher, QString *error)
{
    const ProcessSettings &settings = Runner::processSettings();
    const bool serverNamed = !settings.serverHost.isEmpty() || settings.serverPort != 0;
    if (serverNamed || somethingListens(Runner::getServerHost(), Runner::getServerPort()))
        return true;
    const ServerLauncher::StartResult started = launcher.start();
    if (!started.error.isEmpty()) {
        *error = started.error;
        return false;
    }
    Runner::setServerHost(started.host);
    Runner::setServerPort(started.port);
    qputenv(AccessToken::ServerTokenVariable, started.token);
    return true;
}

} // namespace Pravik
