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

int runStartAppMode(const QStringList &arguments)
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

    Runner::setHookSubProcesses(hookSubProcesses);
    Runner::setUseWhiteList(useWhiteList);
    Runner::setUrl(url);
    AppStarter starter(noUrl);

    if (!suiteDir.isEmpty()) {
        QString error;
        if (!starter.runner().readSuiteConf(QDir(QDir::current().absoluteFilePath(suiteDir)), &error)) {
            Console::printError(error);
            return 1;
        }
    }
    if (!cwd.isEmpty())
        starter.runner().setCwd(cwd);
    starter.runner().setApplicationLauncher(applicationLauncher(webBrowser, appLauncher));
    starter.runner().setApplicationLauncherArgs(applicationLauncherArguments(launcherArgs, webBrowserArgs, device));
    if (!envVars.isEmpty())
        starter.runner().setEnvironmentFile(QFileInfo(envVars));
    if (!envVar.isEmpty())
        starter.runner().setEnvironmentVariables(envVar);
    if (!aut.isEmpty())
        starter.runner().setAut(startAppAutOverrideText(aut));
    if (!attach.isEmpty())
        starter.setAttachTarget(attach);
    if (!wrapper.isEmpty())
        starter.runner().setDefaultWrappers(wrapper);
    Runner::setDebugLogOptions(startAppDebugLogOptions(starter.runner().defaultWrappers(), Runner::debugLogOptions()));

    const DelegateScope delegate(&starter.runner());
    return starter.runner().exec();
}

} // namespace Pravik
