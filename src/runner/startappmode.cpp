// The --startapp driver: starts or attaches to one AUT for an IDE (see AppStarter).

#include "runner/interactivemodes.h"

#include "objectmodel/inspector.h"
#include "runner/appstarter.h"
#include "runner/autoverride.h"
#include "runner/console.h"
#include "runner/launcherarguments.h"
#include "runner/startappdebuglog.h"
#include "shared/getopt.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <utility>

namespace Pravik {

namespace {

// Unregisters the runner from the object model when the driver leaves.
class DelegateScope
{
public:
    explicit DelegateScope(Runner *runner) { Inspector::self()->setEventNotifyDelegate(runner); }
    ~DelegateScope() { Inspector::self()->setEventNotifyDelegate(nullptr); }
    DelegateScope(const DelegateScope &) = delete;
    DelegateScope &operator=(const DelegateScope &) = delete;
};

} // namespace

int runStartAppMode(const QStringList &arguments, const ProcessSettings &process)
{
    QString appLauncher, attach, cwd, device, envVars, launcherArgs, suiteDir, url, webBrowser, webBrowserArgs;
    QStringList envVar, wrapper, aut;
    bool hookSubProcesses = false, useWhiteList = false, noUrl = false;

    GetOpt parser(arguments);
    const std::pair<const char *, QString *> values[] = {
        {"applauncher", &appLauncher}, {"attach", &attach},   {"cwd", &cwd},
        {"device", &device},           {"envvars", &envVars}, {"launcherargs", &launcherArgs},
        {"suitedir", &suiteDir},       {"url", &url},         {"webbrowser", &webBrowser},
        {"webbrowserargs", &webBrowserArgs},
    };
    for (const auto &value : values)
        parser.addOption(QLatin1String(value.first), value.second);
    parser.addRepeatableOption(QStringLiteral("envvar"), &envVar);
    parser.addRepeatableOption(QStringLiteral("wrapper"), &wrapper);
    parser.addSwitch(QStringLiteral("hook-subprocesses"), &hookSubProcesses);
    parser.addSwitch(QStringLiteral("use-whitelist"), &useWhiteList);
    parser.addSwitch(QStringLiteral("nourl"), &noUrl);
    parser.addVarLengthOption(QStringLiteral("aut"), &aut);
    if (!parser.parse())
        return -1;

    // Said before any server is asked: neither needs one to be known.
    if (!url.isEmpty() || noUrl) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(AppStarter::webHookRefusal()));
        return -1;
    }
    if (aut.isEmpty() && attach.isEmpty()) {
        std::fprintf(stderr, "No application to start.\n");
        return -1;
    }

    ProcessSettings settings = process;
    settings.hookSubProcesses = hookSubProcesses;
    settings.useWhiteList = useWhiteList;
    settings.url = url;
    AppStarter starter(noUrl, 0, settings);

    if (!suiteDir.isEmpty()) {
        QString error;
        if (!starter.readSuiteConf(QDir(QDir::current().absoluteFilePath(suiteDir)), &error)) {
            Console::printError(error);
            return 1;
        }
    }
    if (!cwd.isEmpty())
        starter.setCwd(cwd);
    starter.setApplicationLauncher(applicationLauncher(webBrowser, appLauncher));
    starter.setApplicationLauncherArgs(applicationLauncherArguments(launcherArgs, webBrowserArgs, device));
    if (!envVars.isEmpty())
        starter.setEnvironmentFile(QFileInfo(envVars));
    if (!envVar.isEmpty())
        starter.setEnvironmentVariables(envVar);
    if (!aut.isEmpty())
        starter.setAut(startAppAutOverrideText(aut));
    if (!attach.isEmpty())
        starter.setAttachTarget(attach);
    if (!wrapper.isEmpty())
        starter.setDefaultWrappers(wrapper);
    settings = starter.processSettings();
    settings.debugLogOptions = startAppDebugLogOptions(starter.defaultWrappers(), settings.debugLogOptions);
    starter.setProcessSettings(settings);

    const DelegateScope delegate(&starter);
    return starter.exec();
}

} // namespace Pravik
