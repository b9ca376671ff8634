#include "runner/runner.h"

namespace Pravik {

QString Runner::s_serverHost;
quint16 Runner::s_serverPort = 0;
QString Runner::s_settingsGroup;
QString Runner::s_debugLogOptions;

void Runner::setServerHost(const QString &host)
{
    s_serverHost = host;
}

QString Runner::getServerHost()
{
    return s_serverHost.isEmpty() ? QStringLiteral("127.0.0.1") : s_serverHost;
}

void Runner::setServerPort(quint16 port)
{
    s_serverPort = port;
}

quint16 Runner::getServerPort()
{
    return s_serverPort == 0 ? 4322 : s_serverPort;
}

void Runner::setSettingsGroup(const QString &group)
{
    s_settingsGroup = group;
}

QString Runner::getSettingsGroup()
{
    return s_settingsGroup;
}

void Runner::setDebugLogOptions(const QString &options)
{
    s_debugLogOptions = options;
}

QString Runner::debugLogOptions()
{
    return s_debugLogOptions;
}

} // namespace Pravik
