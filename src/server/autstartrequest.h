#pragma once

#include "server/serverexport.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace Pravik {

// The arguments of a "run" or "attach" request: the AUT command and the settings group,
// then options, each option and its value as separate elements, and "$$$KEY=VALUE"
// entries for the AUT's environment.
struct PRAVIK_SERVER_EXPORT AutStartRequest
{
    QString autCommand;
    QString settingsGroup;
    int runnerId = -1;
    QStringList wrappers;
    QString debugLog;
    QString testSuiteName;
    QString testCaseName;
    QString testCaseDir;
    QStringList environment; // KEY=VALUE
    int port = -1;
    bool hookSubprocesses = false;
    bool useWhiteList = false;
    QString launcher;
    QStringList launcherArgs;
    QString url;
    QString cwd;
    bool record = false;
    bool disableEventCompression = false;

    // false with the reason when an option lacks its value or is unknown.
    static bool parse(const QVariantList &args, AutStartRequest *request, QString *error);
};

// Splits a command line into words: blanks separate, double quotes group and are dropped.
PRAVIK_SERVER_EXPORT QStringList splitCommandLine(const QString &text);

} // namespace Pravik
