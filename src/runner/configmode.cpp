// The --config driver: the script folders and the generic actions change the local settings
// files; every other action is the server's, handed to it by a run session in configuration mode.

#include "runner/configurationmodes.h"

#include "runner/configactions.h"
#include "runner/configurationserver.h"
#include "runner/console.h"
#include "runner/runnersocket.h"
#include "runner/runsession.h"
#include "runner/serverlauncher.h"
#include "runner/usage.h"
#include "shared/settings.h"
#include "shared/settingsfilelock.h"

#include "ipc/ipc.h"

#include <QVariantMap>

#include <cstdio>

namespace Pravik {

namespace {

void printLine(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toUtf8().constData());
    // The stream is flushed at once, so the line is out before the run ends.
    std::fflush(stream);
}

// Names here are forwarded to the server. They are checked before any local action, so a local
// name would be shadowed by one listed here.
const char *const s_serverActions[] = {
    "addAppPath",
    "removeAppPath",
    "addAUT",
    "removeAUT",
    "addAttachableAUT",
    "removeAttachableAUT",
    "setAUTTimeout",
    "setCursorAnimation",
    "setResponseTimeout",
    "setAUTPostMortemTimeout",
    "setDefaultWebBrowser",
    "setBrowserPath",
    "installBrowserExtension",
    "isBrowserExtensionAvailable",
};

bool isServerAction(const QString &action)
{
    for (const char *name : s_serverActions) {
        if (action == QLatin1String(name))
            return true;
    }
    return false;
}

// Prints the error, then the whole usage text on standard output, and gives -1 as the exit code.
int failWithUsage(const QString &message)
{
    Console::printError(message);
    Console::printOutput(usageText());
    return -1;
}

// The group and key of the script folder list, shared by the setter and the getter.
const QString s_general = QStringLiteral("General");
const QString s_globalScriptDirs = QStringLiteral("GlobalScriptDirs");

int setGlobalScriptDirs(const QString &action, const QStringList &arguments)
{
    // The whole list must be one comma-separated word; "a,,b" gives three entries, one of them
    // empty.
    if (arguments.size() != 1) {
        return failWithUsage(QStringLiteral("Expected 1 instead of %1 arguments for command: %2")
                                 .arg(arguments.size())
                                 .arg(action));
    }
    const QString path = Settings::filePath(Settings::Paths);
    const SettingsFileLock lock(path);
    if (!lock.isLocked()) {
        Console::printError(lock.errorText());
        return -1;
    }
    Settings settings(path);
    // Empty pieces stay: they are the user's to keep or not.
    settings.writeStringList(s_general, s_globalScriptDirs, arguments.first().split(QLatin1Char(',')));
    if (!settings.flush()) {
        Console::printError(QStringLiteral("Could not write %1").arg(path));
        return -1;
    }
    return 0;
}

int getGlobalScriptDirs()
{
    // The settings are only read and printed, so no lock is taken.
    const Settings settings(Settings::Paths);
    Console::printOutput(settings.readStringList(s_general, s_globalScriptDirs).join(QLatin1Char(','))
                         + QLatin1Char('\n'));
    return 0;
}

} // namespace

int runConfigMode(const QStringList &arguments, const ProcessSettings &process)
{
    // A missing action fails before any server is reached.
    if (arguments.isEmpty())
        return failWithUsage(QStringLiteral("Missing --config query parameter"));
    const QString action = arguments.first();
    const QStringList actionArguments = arguments.mid(1);
    if (isServerAction(action)) {
        ServerLauncher privateServer;
        ProcessSettings server = process;
        QString error;
        // reachConfigurationServer gets the launcher and a copy of the process settings. On
        // failure its error text is printed and the exit code is -1.
        if (!reachConfigurationServer(privateServer, &server, &error)) {
            Console::printError(error);
            return -1;
        }
        RunSession session(RemoteConfigurationMode, server);
        ServerConfigurationRun run(session, arguments);
        // The run is attached to the session before exec(), whose result becomes the exit code.
        session.setMode(&run);
        return session.exec();
    }
    if (action == QLatin1String("setGlobalScriptDirs"))
        return setGlobalScriptDirs(action, actionArguments);
    if (action == QLatin1String("getGlobalScriptDirs"))
        return getGlobalScriptDirs();

    // Server actions and the script-folder actions are matched first, so a row with one of those
    // names would never be reached.
    for (const GenericConfigAction *row = genericConfigActions; row->name; ++row) {
        if (action != QLatin1String(row->name))
            continue;
        // The argument count must match exactly, and the row's help text goes into the message.
        if (actionArguments.size() != row->argumentCount) {
            return failWithUsage(QStringLiteral("Expected %1 instead of %2 arguments for command: %3 %4")
                                     .arg(row->argumentCount)
                                     .arg(actionArguments.size())
                                     .arg(action, QLatin1String(row->argumentHelp)));
        }
        // Generic actions write the server settings file, not the paths file that the script
        // folders use.
        return applyGenericConfigAction(*row, actionArguments, Settings::filePath(Settings::Server));
    }
    // Reached when no name matched.
    return failWithUsage(QStringLiteral("Unknown config command: ") + action);
}

ServerConfigurationRun::ServerConfigurationRun(RunSession &session, const QStringList &arguments)
    : m_session(session)
    , m_arguments(arguments)
{
}

bool ServerConfigurationRun::start()
{
    ArgumentList args;
    // Each argument, the action name first, goes as its own entry of the call.
    for (const QString &argument : qAsConst(m_arguments))
        args << argument;
    // The call returns once a reply or a failure is in, so the result can be read right after it.
    const FunctionCallResult<ArgumentList> reply = m_session.connections().defaultSocket()->ipc()->callFunc(
        AsyncIPC::InvalidAddress, QStringLiteral("config"), args);
    // A fatal end during the call has ended the run already.
    if (m_session.isTearingDown())
        return true;

    int exitCode = 0;
    // value(0) gives an empty string for an empty list.
    const QString action = m_arguments.value(0);
    if (reply.failed()) {
        // A refused action (unknown name, wrong argument count) is the user's to fix.
        Console::printError(reply.errorText());
        exitCode = 1;
    } else {
        // The answer is the first element of the returned list, read as a map. A missing element
        // gives an empty map, whose lookups are false or empty.
        const QVariantMap answer = reply.value().toVariantList().value(0).toMap();
        const bool isError = answer.value(QStringLiteral("isError")).toBool();
        // Only these two actions print a result. Every other server action that succeeds ends the
        // run with 0 and prints nothing.
        if (action == QLatin1String("isBrowserExtensionAvailable")) {
            if (isError) {
                printLine(stderr, answer.value(QStringLiteral("errorMessage")).toString());
                exitCode = 1;
            } else if (answer.value(QStringLiteral("isAvailable")).toBool()) {
                printLine(stdout, QStringLiteral("Extension is available."));
            } else {
                // An unavailable extension is reported on standard output with exit code 0; only
                // the error flag gives 1.
                printLine(stdout, QStringLiteral("Extension is not available: ") +
                                      answer.value(QStringLiteral("availabilityMessage")).toString());
            }
        } else if (action == QLatin1String("installBrowserExtension")) {
            if (isError) {
                printLine(stderr, answer.value(QStringLiteral("errorMessage")).toString());
                exitCode = 1;
            } else {
                printLine(stdout, QStringLiteral("Extension installed."));
            }
        }
    }
    // The run is ended here with the code, and start() returns true either way.
    m_session.endRun(exitCode);
    return true;
}

} // namespace Pravik
