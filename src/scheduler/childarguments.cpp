/*
 * Builds what the scheduler needs to launch a test case's runner: the runner program, its
 * command-line options, and helpers for progress lines and signal text. testCaseRunnerArguments
 * puts the server, test case and suite options first, then the AUT's environment and launcher,
 * with the launcher's words joined by joinWords. writeProgress prefers the settings' callback and
 * falls back to standard error.
 */
#include "scheduler/childarguments.h"

#include "shared/installationprefix.h"
#include "testlib/testsuite.h"

#include <QDir>

#include <cstdio>
#include <cstring>

namespace Pravik {

namespace {

// The launcher arguments as one --launcherargs text that splits back into the same words.
QString joinWords(const QStringList &words)
{
    QStringList quoted;
    // A word holding a space or a tab is wrapped in double quotes, e.g. {"-x", "a b"} becomes -x
    // "a b".
    for (const QString &word : words)
        quoted << (word.contains(QLatin1Char(' ')) || word.contains(QLatin1Char('\t'))
                       ? QLatin1Char('"') + word + QLatin1Char('"')
                       : word);
    return quoted.join(QLatin1Char(' '));
}

} // namespace

QString runnerProgram(const SuiteRunSettings &settings)
{
    // An empty setting means the runner in the bin folder under the installation prefix.
    return settings.runnerProgram.isEmpty() ? installationPrefix() + QStringLiteral("/bin/pravikrunner")
                                            : settings.runnerProgram;
}

QStringList testCaseRunnerArguments(const TestSuite &suite, const SuiteRunSettings &settings,
                                    const QString &testCaseName, const QStringList &environmentEntries)
{
    const QDir directory = suite.directory();
    // The options ahead of --testcase are the ones ChildProcess::reuse compares, so they must stay
    // the same for every test case a worker takes.
    QStringList arguments{QStringLiteral("--host"), settings.serverHost,
                          QStringLiteral("--port"), QString::number(settings.serverPort),
                          QStringLiteral("--testcase"), directory.filePath(testCaseName),
                          QStringLiteral("--suitedir"), directory.path()};
    for (const QString &entry : environmentEntries)
        arguments << QStringLiteral("--envvar") << entry;
    const QString environmentFile = suite.envVarFileName();
    if (!environmentFile.isEmpty())
        arguments << QStringLiteral("--envvars") << QDir::cleanPath(directory.absoluteFilePath(environmentFile));
    const QString launcher = suite.applicationLauncher();
    if (!launcher.isEmpty())
        arguments << QStringLiteral("--applauncher") << launcher;
    const QStringList launcherArgs = suite.applicationLauncherArgs();
    if (!launcherArgs.isEmpty())
        arguments << QStringLiteral("--launcherargs") << joinWords(launcherArgs);
    return arguments;
}

void writeProgress(const SuiteRunSettings &settings, const QString &line)
{
    if (settings.progressOutput) {
        settings.progressOutput(line);
        return;
    }
    // Without a callback the line goes to standard error in the local encoding and is flushed at
    // once.
    const QByteArray text = line.toLocal8Bit() + '\n';
    fwrite(text.constData(), 1, size_t(text.size()), stderr);
    fflush(stderr);
}

QString signalName(int signalNumber)
{
    // strsignal may give null for a number it does not know; then only the number is shown.
    const char *description = strsignal(signalNumber);
    return description ? QStringLiteral("signal %1, %2").arg(signalNumber).arg(QString::fromLocal8Bit(description))
                       : QStringLiteral("signal %1").arg(signalNumber);
}

} // namespace Pravik
