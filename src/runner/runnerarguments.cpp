// The argument lists the runner sends with "attach" and "run", from its configuration.

#include "runner/autarguments.h"
#include "runner/eventloopquit.h"
#include "runner/launcherarguments.h"
#include "runner/runner.h"

#include "interpreter/eventrecorder.h"
#include "interpreter/scriptlanguageinformation.h"
#include "interpreter/scriptlanguageplugin.h"
#include "objectmodel/inspector.h"
#include "objectmodel/objectmap.h"
#include "testlib/testsettingstype.h"

#include <QDir>

#include <cstdio>

namespace Pravik {

namespace {

// The program name of an AUT command, by which its wrappers are configured.
QString programName(const QString &aut)
{
    return splitLauncherWords(aut).value(0);
}

} // namespace

AutLaunchSettings Runner::autLaunchSettings(const QString &aut)
{
    AutLaunchSettings settings;
    settings.settingsGroup = getSettingsGroup();
    settings.wrappers = m_config.wrappersForApplication(programName(aut));
    settings.debugLogOptions = debugLogOptions();
    settings.testSuiteName = testSuiteName();
    settings.testCaseName = testCaseName();
    settings.testCaseDirectory = QDir::currentPath();

    QString fileError;
    const QString environmentFile = m_config.environmentFile.exists() ? m_config.environmentFile.filePath() : QString();
    settings.environment = environmentArguments(environmentFile, m_config.environmentVariables, &fileError);
    if (!fileError.isEmpty()) {
        std::fprintf(stderr, "pravikrunner: Could not parse environment file %s: %s\n",
                     qPrintable(m_config.environmentFile.filePath()), qPrintable(fileError));
        std::fflush(stderr);
    }

    settings.serverPort = getServerPort();
    settings.hookSubprocesses = hookSubProcesses();
    settings.useWhiteList = useWhiteList();
    settings.testSettingsHaveWrappers = TestSettingsType::haveAUTWrappers(programName(aut));
    settings.launcher = m_config.launcher;
    settings.defaultLauncher = defaultLauncher();
    settings.launcherArguments = launcherArguments();
    settings.url = url();
    settings.cwd = m_config.cwd;
    settings.disableEventCompression = m_config.disableEventCompression;
    return settings;
}

ArgumentList Runner::getAttachToApplicationArguments(int appid, const QString &aut)
{
    return attachArguments(autLaunchSettings(aut), appid, aut);
}

ArgumentList Runner::getStartApplicationArguments(int appid, const QString &aut, int port)
{
    return startArguments(autLaunchSettings(aut), appid, aut, port);
}

ArgumentList Runner::getRunApplicationArguments(int appid, const QString &aut)
{
    AutLaunchSettings settings = autLaunchSettings(aut);
    settings.recording = m_objectModel.isRecording();
    const ArgumentList args = runArguments(settings, appid, aut);
    if (settings.recording && !createEventRecorder()) {
        std::fprintf(stderr, "Language '%s' isn't supported\n", qPrintable(m_config.recordingLanguage));
        std::fflush(stderr);
        m_tearingDown = true;
        quitEventLoop(0);
    }
    return args;
}

QStringList Runner::launcherArguments() const
{
    return mergedLauncherArguments(m_process.defaultLauncherArguments, m_config.launcherArguments);
}

bool Runner::createEventRecorder()
{
    if (m_eventRecorder)
        return true;
    // The language by its name ("JavaScript", "javascript") or by its scripts' extension
    // ("js"), which suite.conf and --lang give.
    const ScriptLanguageInformation *language = ScriptLanguageInformation::forLanguageName(m_config.recordingLanguage);
    if (!language && !m_config.recordingLanguage.isEmpty())
        language = ScriptLanguageInformation::forFile(QFileInfo(QStringLiteral("test.") + m_config.recordingLanguage));
    if (!language)
        return false;
    ScriptLanguagePlugin plugin(*language);
    // New symbolic names go into the object map, which is saved with the recording.
    // Names that names.js defines are written as its names; the others go into the object map,
    // which is saved with the recording.
    m_eventRecorder.reset(plugin.eventRecorder(m_objectMaps.objectMap(), m_objectMaps.scriptedObjectMap()));
    return m_eventRecorder != nullptr;
}

} // namespace Pravik
