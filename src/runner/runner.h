#pragma once

#include <QString>

namespace Pravik {

// The test runner. For now it carries the process-wide settings that the entry fixes before
// any mode runs; every later part of a run reads them from here.
class Runner
{
public:
    static void setServerHost(const QString &host);
    // "127.0.0.1" while no host is set.
    static QString getServerHost();
    static void setServerPort(quint16 port);
    // 4322 while no port is set.
    static quint16 getServerPort();
    // Empty for the default group, else "/" and the group's name.
    static void setSettingsGroup(const QString &group);
    static QString getSettingsGroup();
    // Passed on untouched to the applications the runner starts.
    static void setDebugLogOptions(const QString &options);
    static QString debugLogOptions();

private:
    static QString s_serverHost;
    static quint16 s_serverPort;
    static QString s_settingsGroup;
    static QString s_debugLogOptions;
};

} // namespace Pravik
