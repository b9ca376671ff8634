#pragma once

#include <QString>
#include <QStringList>

namespace Pravik {

// What the runner's entry fixes for the whole process before any mode runs, from its
// command line and environment; a suite's suite.conf may change some of it. Every Runner of
// the process sees the same values.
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
};

} // namespace Pravik
