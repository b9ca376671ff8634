// The argument lists the lifecycle sends with "attach" and "run", from its configuration.

#include "runner/autlifecycle.h"

#include "runner/autarguments.h"
#include "runner/eventloopquit.h"
#include "runner/launcherarguments.h"
#include "runner/processsettings.h"
#include "runner/runconfiguration.h"

#include "objectmodel/inspector.h"
#include "testlib/testsettingstype.h"

#include <QDir>

#include <cstdio>

namespace Pravik {

namespace {

// The program name of an AUT command, by which its wrappers are configured.
QString programName(const QString &aut)
{
    // QList::value gives an empty name for a command with no words, where at(0) would fail.
    return splitLauncherWords(aut).value(0);
}

} // namespace

// Every call rebuilds the settings that attach, start and run share, so the environment file is
// read again each time. The wrappers and the test-settings wrapper check are keyed by the program
// name, not the whole command.
AutLaunchSettings AutLifecycle::autLaunchSettings(const QString &aut)
{
    AutLaunchSettings settings;
    settings.settingsGroup = m_process.settingsGroup;
    settings.wrappers = m_config.wrappersForApplication(programName(aut));
    settings.debugLogOptions = m_process.debugLogOptions;
    settings.testSuiteName = m_config.testSuiteName();
    settings.testCaseName = TestSettingsType::testCaseName();
    // The process's current directory at the time of the call, not a configured path.
    settings.testCaseDirectory = QDir::currentPath();

    QString fileError;
    // A file that does not exist is passed as an empty path, so it is no parse error.
    const QString environmentFile = m_config.environmentFile.exists() ? m_config.environmentFile.filePath() : QString();
    settings.environment = environmentArguments(environmentFile, m_config.environmentVariables, &fileError);
    // A parse error is only reported on standard error; the settings are still built with whatever
    // environment arguments came back.
    if (!fileError.isEmpty()) {
        std::fprintf(stderr, "pravikrunner: Could not parse environment file %s: %s\n",
                     qPrintable(m_config.environmentFile.filePath()), qPrintable(fileError));
        std::fflush(stderr);
    }

    settings.serverPort = m_process.port();
    settings.hookSubprocesses = m_process.hookSubProcesses;
    settings.useWhiteList = m_process.useWhiteList;
    settings.testSettingsHaveWrappers = TestSettingsType::haveAUTWrappers(programName(aut));
    settings.launcher = m_config.launcher;
    settings.defaultLauncher = m_process.defaultLauncher;
    settings.launcherArguments = launcherArguments();
    settings.url = m_process.url;
    settings.cwd = m_config.cwd;
    settings.disableEventCompression = m_config.disableEventCompression;
    return settings;
}

ArgumentList AutLifecycle::getAttachToApplicationArguments(int appid, const QString &aut)
{
    return attachArguments(autLaunchSettings(aut), appid, aut);
}

ArgumentList AutLifecycle::getStartApplicationArguments(int appid, const QString &aut, int port)
{
    return startArguments(autLaunchSettings(aut), appid, aut, port);
}

ArgumentList AutLifecycle::getRunApplicationArguments(int appid, const QString &aut)
{
    AutLaunchSettings settings = autLaunchSettings(aut);
    // The recording flag must be set before the run arguments are built, because they carry it to
    // the AUT.
    settings.recording = m_objectModel.isRecording();
    const ArgumentList args = runArguments(settings, appid, aut);
    // The recorder is made only while recording. When it cannot be made, the run is marked as
    // tearing down and the event loop is asked to quit with 0, but the arguments are still
    // returned to the caller.
    if (settings.recording && !m_run.createEventRecorder()) {
        std::fprintf(stderr, "Language '%s' isn't supported\n", qPrintable(m_config.recordingLanguage));
        std::fflush(stderr);
        m_run.setTearingDown();
        quitEventLoop(0);
    }
    return args;
}

QStringList AutLifecycle::launcherArguments() const
{
    // The process's default launcher arguments merged with those of the run's configuration.
    return mergedLauncherArguments(m_process.defaultLauncherArguments, m_config.launcherArguments);
}

} // namespace Pravik
