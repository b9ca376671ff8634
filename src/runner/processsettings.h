#pragma once

#include "shared/startcodes.h"

#include <QString>
#include <QStringList>

namespace Pravik {

// What the runner's entry fixes for the whole process before any mode runs, from its
// command line and environment. The entry hands it to the mode drivers, each driver to the
// Runner it makes; a suite's suite.conf may change some of it in that Runner.
struct ProcessSettings
{
    // Empty until set: the runner then uses 127.0.0.1.
    QString serverHost;
    // 0 until set: the runner then uses DefaultServerPort.
    quint16 serverPort = 0;
    // Empty for the default group, else "/" and the group's name.
    QString settingsGroup;
    // Passed on untouched to the applications the runner starts.
    QString debugLogOptions;
    QString url;
    int namingScheme = 0;
    bool useWaitFor = false;
    bool useWhiteList = false;
    bool useScriptedObjectMap = false;
    bool hookSubProcesses = false;
    QString defaultLauncher;
    QStringList defaultLauncherArguments;

    QString host() const { return serverHost.isEmpty() ? QStringLiteral("127.0.0.1") : serverHost; }
    quint16 port() const { return serverPort == 0 ? DefaultServerPort : serverPort; }
};

} // namespace Pravik
