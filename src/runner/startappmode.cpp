// The --startapp driver: starts or attaches to one AUT for an IDE (see AppStarter).

#include "runner/interactivemodes.h"

#include "objectmodel/inspector.h"
#include "runner/appstarter.h"
#include "runner/autoverride.h"
#include "runner/console.h"
#include "runner/inspectordelegatescope.h"
#include "runner/launcherarguments.h"
#include "runner/startappdebuglog.h"
#include "runner/optiontables.h"
#include "shared/getopt.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace Pravik {

// Returns -1 for command-line errors and refusals, 1 for an unreadable suite.conf, and otherwise
// whatever the session's exec() returns.
int runStartAppMode(const QStringList &arguments, const ProcessSettings &process)
{
    StartAppArguments given;
    GetOpt parser(arguments);
    addOptions(startAppOptionTable(), parser, &given);
    // A parse failure ends the mode with -1 before any other check.
    if (!parser.parse())
        return -1;

    // Said before any server is asked: neither needs one to be known.
    if (!given.url.isEmpty() || given.noUrl) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(AppStarter::webHookRefusal()));
        return -1;
    }
    // An AUT to start or an attach target must be given. When both are given, both are passed on
    // below.
    if (given.aut.isEmpty() && given.attach.isEmpty()) {
        std::fprintf(stderr, "No application to start.\n");
        return -1;
    }

    // The caller's settings are copied, so the command-line switches override them without
    // touching the caller's value.
    ProcessSettings settings = process;
    settings.hookSubProcesses = given.hookSubProcesses;
    settings.useWhiteList = given.useWhiteList;
    settings.url = given.url;
    AppStarter starter(given.noUrl, 0, settings);

    // A relative suite directory is resolved against the current directory. The options below are
    // applied after suite.conf is read, so the command line wins over it.
    if (!given.suiteDir.isEmpty()) {
        QString error;
        if (!starter.session().readSuiteConf(QDir(QDir::current().absoluteFilePath(given.suiteDir)), &error)) {
            Console::printError(error);
            return 1;
        }
    }
    if (!given.cwd.isEmpty())
        starter.session().configuration().cwd = given.cwd;
    starter.session().configuration().launcher = applicationLauncher(given.webBrowser, given.appLauncher);
    starter.session().configuration().launcherArguments = applicationLauncherArguments(given.launcherArgs, given.webBrowserArgs, given.device);
    if (!given.envVars.isEmpty())
        starter.session().configuration().environmentFile = QFileInfo(given.envVars);
    if (!given.envVar.isEmpty())
        starter.session().configuration().environmentVariables = given.envVar;
    if (!given.aut.isEmpty())
        starter.session().configuration().aut = startAppAutOverrideText(given.aut);
    if (!given.attach.isEmpty())
        starter.setAttachTarget(given.attach);
    if (!given.wrapper.isEmpty())
        starter.session().configuration().defaultWrappers = given.wrapper;
    // The settings are read back after configuration, so the debug-log options follow the final
    // wrappers: wrapper Java with options lacking 'p' gives "awl".
    settings = starter.session().processSettings();
    settings.debugLogOptions = startAppDebugLogOptions(starter.session().configuration().defaultWrappers, settings.debugLogOptions);
    starter.session().setProcessSettings(settings);

    // As a local, the delegate scope lasts until exec() has returned.
    const InspectorDelegateScope delegate(starter.session(), false);
    return starter.session().exec();
}

} // namespace Pravik
