/*
 * Builds the argument lists sent to attach to or start an AUT, in layers: the attach list is the
 * base, the start list adds the server port and launch options, and the run list adds recording
 * options on top. Two helpers prepare inputs for these lists. mergedLauncherArguments combines
 * default and own launcher arguments, and environmentArguments turns an environment file and extra
 * variables into "$$$" elements.
 */
#include "runner/autarguments.h"

#include "runner/environmentfile.h"

#include <QRegularExpression>

namespace Pravik {

ArgumentList attachArguments(const AutLaunchSettings &settings, int appid, const QString &aut)
{
    ArgumentList args;
    // The order is fixed: program, settings group, the remote flag and runner id, then wrappers,
    // the debug log, the test names and directory, and the environment elements last.
    args << aut << settings.settingsGroup << QStringLiteral("--remote") << QStringLiteral("--runnerid") << appid;
    for (const QString &wrapper : settings.wrappers)
        args << QStringLiteral("--wrapper") << wrapper;
    if (!settings.debugLogOptions.isEmpty())
        args << QStringLiteral("--debugLog") << settings.debugLogOptions;
    args << QStringLiteral("--testsuitename") << settings.testSuiteName << QStringLiteral("--testcasename")
         << settings.testCaseName << QStringLiteral("--testcasedir") << settings.testCaseDirectory;
    for (const QString &entry : settings.environment)
        args << entry;
    return args;
}

namespace {

QString cwdOrApplicationDirectory(const QString &cwd)
{
    // The server takes "@app" for the directory the AUT's program lies in.
    return cwd.isEmpty() ? QStringLiteral("@app") : cwd;
}

} // namespace

ArgumentList startArguments(const AutLaunchSettings &settings, int appid, const QString &aut, int port)
{
    ArgumentList args = attachArguments(settings, appid, aut);
    // A port below 1 falls back to the configured server port; for example, runArguments passes -1
    // and so sends settings.serverPort.
    args << QStringLiteral("--port") << (port < 1 ? int(settings.serverPort) : port);
    if (settings.hookSubprocesses)
        args << QStringLiteral("--hook-subprocesses");
    if (settings.useWhiteList)
        args << QStringLiteral("--use-whitelist");
    // When the test settings name no wrappers, the configured launcher wins over the default one,
    // and the launcher arguments are sent even without any launcher.
    if (!settings.testSettingsHaveWrappers) {
        if (!settings.launcher.isEmpty())
            args << QStringLiteral("--launcher") << settings.launcher;
        else if (!settings.defaultLauncher.isEmpty())
            args << QStringLiteral("--launcher") << settings.defaultLauncher;
        for (const QString &argument : settings.launcherArguments)
            args << QStringLiteral("--launcherarg") << argument;
    }
    if (!settings.url.isEmpty())
        args << QStringLiteral("--url") << settings.url;
    args << QStringLiteral("--cwd") << cwdOrApplicationDirectory(settings.cwd);
    return args;
}

ArgumentList runArguments(const AutLaunchSettings &settings, int appid, const QString &aut)
{
    ArgumentList args = startArguments(settings, appid, aut, -1);
    // Recording options follow the start list, and event compression is disabled only together
    // with recording.
    if (settings.recording) {
        args << QStringLiteral("--record");
        if (settings.disableEventCompression)
            args << QStringLiteral("--disableEventCompression");
    }
    args << QStringLiteral("--cwd") << cwdOrApplicationDirectory(settings.cwd);
    return args;
}

QStringList mergedLauncherArguments(const QStringList &defaultArguments, const QStringList &ownArguments)
{
    // Without defaults, the own arguments pass unchanged.
    if (defaultArguments.isEmpty())
        return ownArguments;
    // Anchored, so the pattern must match a whole element that starts with "--device-id=".
    static const QRegularExpression device(QRegularExpression::anchoredPattern(QStringLiteral("--device-id=.*")));
    QStringList merged = defaultArguments;
    // When the own arguments name a device, only the first default device is dropped. For example,
    // defaults [--device-id=a, -v] with own [--device-id=b] give [-v, --device-id=b].
    const bool ownDevice = !ownArguments.filter(device).isEmpty();
    if (ownDevice) {
        for (int i = 0; i < merged.size(); ++i) {
            if (device.match(merged.at(i)).hasMatch()) {
                merged.removeAt(i);
                break;
            }
        }
    }
    return merged + ownArguments;
}

QStringList environmentArguments(const QString &environmentFile, const QStringList &variables, QString *fileError)
{
    QStringList elements;
    if (!environmentFile.isEmpty()) {
        const EnvironmentFile file(environmentFile);
        // A file error skips all of the file's entries, but the variables are still appended
        // below.
        if (!file.errorText().isEmpty()) {
            if (fileError)
                *fileError = file.errorText();
        } else {
            // Only the first value of each entry is used, in the order the file's entries iterate.
            for (auto it = file.entries().cbegin(); it != file.entries().cend(); ++it)
                elements << QStringLiteral("$$$") + it.key() + QLatin1Char('=') + it.value().value(0);
        }
    }
    for (const QString &variable : variables)
        elements << QStringLiteral("$$$") + variable;
    return elements;
}

} // namespace Pravik
