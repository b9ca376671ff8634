#pragma once

#include "ipc/argumentlist.h"
#include "runner/runnerexport.h"
#include "shared/startcodes.h"

#include <QString>
#include <QStringList>

namespace Pravik {

// What the argument lists of "attach" and "run" are made of. The runner fills it from its
// configuration; each option and its value travel as separate elements.
struct AutLaunchSettings
{
    QString settingsGroup;
    // The wrappers of the AUT's program name.
    QStringList wrappers;
    QString debugLogOptions;
    QString testSuiteName;
    QString testCaseName;
    QString testCaseDirectory;
    // "$$$KEY=value" elements, see environmentArguments().
    QStringList environment;

    // Used from the start arguments on.
    quint16 serverPort = DefaultServerPort;
    bool hookSubprocesses = false;
    bool useWhiteList = false;
    // The test settings name wrappers of their own for this AUT: no launcher is sent then.
    bool testSettingsHaveWrappers = false;
    QString launcher;
    QString defaultLauncher;
    QStringList launcherArguments;
    QString url;
    QString cwd;

    // Used by the run arguments only.
    bool recording = false;
    bool disableEventCompression = false;
};

PRAVIK_RUNNER_EXPORT ArgumentList attachArguments(const AutLaunchSettings &settings, int appid, const QString &aut);
// The attach arguments, then the start options; a port below 1 is the server's.
PRAVIK_RUNNER_EXPORT ArgumentList startArguments(const AutLaunchSettings &settings, int appid, const QString &aut, int port);
// The start arguments for the server's port, then the recording options; they always end
// with the "--cwd" pair.
PRAVIK_RUNNER_EXPORT ArgumentList runArguments(const AutLaunchSettings &settings, int appid, const QString &aut);

// The launcher arguments sent with a start: the defaults followed by the runner's own. A
// device the runner names itself ("--device-id=...") replaces the first default device.
PRAVIK_RUNNER_EXPORT QStringList mergedLauncherArguments(const QStringList &defaultArguments, const QStringList &ownArguments);

// One "$$$KEY=value" element per entry of the environment file (its first value), then one
// per "KEY=value" variable. An empty path is no file. A file that cannot be parsed adds
// nothing and leaves its reason in *fileError.
PRAVIK_RUNNER_EXPORT QStringList environmentArguments(const QString &environmentFile, const QStringList &variables,
                                                      QString *fileError);

} // namespace Pravik
