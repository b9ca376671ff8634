/*
 * Turns an AUT start request into the program, arguments, working directory and environment to
 * start it with, checking the settings and the file system but starting no process. planAttach
 * turns the address registered for an attachable AUT into a host and port instead. Both report
 * failure through refuse(), which fills the LaunchRefusal and returns false. On false, plan may
 * already hold the fields written before the failing check.
 */
#include "server/launchplan.h"

#include "server/serversettings.h"
#include "shared/hookpreload.h"
#include "shared/hookvariables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Pravik {

namespace {

// Lets each check end with one return statement; refusal must not be null.
bool refuse(LaunchRefusal *refusal, StartError::Code code, const QString &reason)
{
    refusal->code = code;
    refusal->reason = reason;
    return false;
}

// The hook reads its boolean variables as "1" or "0".
QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The AUT's environment: the server's own, the request's entries, and what the hook needs.
QProcessEnvironment autEnvironment(const AutStartRequest &request, const LaunchSite &site, const QString &name,
                                   int applicationId, const QByteArray &token)
{
    // Layers in order: the site's environment, then the request's entries over it, then the hook
    // variables over both, so a request entry cannot replace a hook variable.
    QProcessEnvironment environment = site.environment;
    for (const QString &entry : request.environment) {
        // Splits at the first '=' so values may hold '=': "A=b=c" sets A to "b=c".
        const int equals = entry.indexOf(QLatin1Char('='));
        environment.insert(entry.left(equals), entry.mid(equals + 1));
    }
    const auto set = [&environment](const char *variable, const QString &value) {
        environment.insert(QString::fromLatin1(variable), value);
    };
    set(HookVariable::ServerHost, site.serverHost);
    set(HookVariable::ServerPort, QString::number(site.serverPort));
    set(HookVariable::ApplicationId, QString::number(applicationId));
    set(HookVariable::ApplicationToken, QString::fromLatin1(token));
    set(HookVariable::AutName, name);
    set(HookVariable::LauncherPid, QString::number(QCoreApplication::applicationPid()));
    set(HookVariable::Wrappers, request.wrappers.join(QLatin1Char(',')));
    set(HookVariable::DebugLog, request.debugLog);
    set(HookVariable::TestSuiteName, request.testSuiteName);
    set(HookVariable::TestCaseName, request.testCaseName);
    set(HookVariable::TestCaseDir, request.testCaseDir);
    set(HookVariable::HookSubprocesses, flag(request.hookSubprocesses));
    set(HookVariable::UseWhiteList, flag(request.useWhiteList));
    set(HookVariable::Record, flag(request.record));
    set(HookVariable::DisableEventCompression, flag(request.disableEventCompression));
    // Only set when given; otherwise any Url inherited from the site's environment stays.
    if (!request.url.isEmpty())
        set(HookVariable::Url, request.url);
    // Qt Quick needs OpenGL, which the offscreen platform does not offer: without a backend
    // of its own choosing, a Qt Quick AUT would abort at its first window.
    if (environment.value(QStringLiteral("QT_QPA_PLATFORM")) == QLatin1String("offscreen")
        && !environment.contains(QStringLiteral("QT_QUICK_BACKEND")))
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    // QT_QUICK_BACKEND is only added when absent, so a value from the site or the request wins.
    return environment;
}

} // namespace

bool planLaunch(const AutStartRequest &request, const LaunchSite &site, int applicationId, const QByteArray &token,
                LaunchPlan *plan, LaunchRefusal *refusal)
{
    // value() gives an empty name for an empty command instead of indexing out of range.
    const QStringList words = splitCommandLine(request.autCommand);
    const QString name = words.value(0);
    const QStringList autArguments = words.mid(1);
    // A name with this prefix is refused before any settings lookup.
    if (name.startsWith(QLatin1String("__pravik__")))
        return refuse(refusal, StartError::AutNotFound,
                      QStringLiteral("Cannot start %1: launcher AUTs are not supported by this server").arg(name));

    const ServerSettings &settings = *site.settings;
    bool mapped = false;
    // A mapped name or a name found in the AUT paths comes first; a plain name reaches the
    // absolute-path fallback only when this lookup yields nothing.
    QString program = settings.resolveAut(request.settingsGroup, name, &mapped);
    if (program.isEmpty()) {
        if (!QFileInfo(name).isAbsolute())
            return refuse(refusal, StartError::AutNotFound,
                          QStringLiteral("Cannot start \"%1\": it is neither a mapped AUT nor in the AUT paths, nor an "
                                         "absolute path")
                              .arg(name));
        // An absolute path is taken as given.
        program = name;
    }
    const QFileInfo programInfo(program);
    if (!programInfo.exists())
        return refuse(refusal, StartError::ProgramMissing,
                      QStringLiteral("Cannot start \"%1\": %2 does not exist").arg(name, program));
    // A path that exists but is a directory or lacks execute permission gets StartFailure, not
    // ProgramMissing.
    if (!programInfo.isFile() || !programInfo.isExecutable())
        return refuse(refusal, StartError::StartFailure,
                      QStringLiteral("Cannot start \"%1\": %2 is not an executable file").arg(name, program));

    // With no toolkit wrappers in the settings, only "Qt" counts as one.
    QStringList toolkitWrappers = settings.stringList(request.settingsGroup, ServerKeys::ToolkitWrappers);
    if (toolkitWrappers.isEmpty())
        toolkitWrappers << QStringLiteral("Qt");
    int toolkitCount = 0;
    // Counts every listed wrapper, so a repeated one counts twice: "Qt,Qt" gives 2 and is refused.
    for (const QString &wrapper : request.wrappers)
        toolkitCount += toolkitWrappers.contains(wrapper) ? 1 : 0;
    if (toolkitCount > 1)
        return refuse(refusal, StartError::MultipleToolkitWrappers,
                      QStringLiteral("Cannot start %1: more than one toolkit wrapper given: %2")
                          .arg(name, request.wrappers.join(QLatin1Char(','))));

    plan->name = name;
    // Made absolute so the program is found whatever working directory is chosen below.
    plan->program = programInfo.absoluteFilePath();
    plan->arguments = autArguments;
    if (!request.launcher.isEmpty()) {
        QString launcher = request.launcher;
        // A relative launcher name is searched in this process's PATH, not the AUT's environment.
        if (!QFileInfo(launcher).isAbsolute())
            launcher = QStandardPaths::findExecutable(launcher);
        if (launcher.isEmpty() || !QFileInfo(launcher).isExecutable())
            return refuse(refusal, StartError::ProgramMissing,
                          QStringLiteral("Cannot start %1: launcher %2 not found").arg(name, request.launcher));
        // The launcher runs the AUT: launcher arguments A, program P and AUT arguments B give A,
        // P, B.
        plan->arguments = request.launcherArgs + QStringList{plan->program} + autArguments;
        plan->program = launcher;
    }

    // No cwd means "@app", the program's own directory. Any other value is resolved against the
    // server's directory, and an absolute one stays unchanged.
    const QString cwd = request.cwd.isEmpty() ? QStringLiteral("@app") : request.cwd;
    if (cwd == QLatin1String("@app"))
        plan->workingDirectory = programInfo.absolutePath();
    else if (cwd == QLatin1String("@server"))
        plan->workingDirectory = site.currentDirectory;
    else
        plan->workingDirectory = QDir(site.currentDirectory).absoluteFilePath(cwd);
    // Checked after resolution, so a relative cwd is tested at the resolved place.
    if (!QFileInfo(plan->workingDirectory).isDir())
        return refuse(refusal, StartError::StartFailure,
                      QStringLiteral("Cannot start %1: working directory %2 does not exist")
                          .arg(name, plan->workingDirectory));

    // Built only after every check has passed.
    plan->environment = autEnvironment(request, site, name, applicationId, token);
    // A missing hook library starts the AUT unhooked rather than refusing it.
    plan->hooked = QFileInfo(site.hookLibrary).isFile();
    if (plan->hooked) {
        plan->environment.insert(QString::fromLatin1(HookVariable::HookLibrary), site.hookLibrary);
        // The preload list comes from hookPreload(), which gets the hook library, the AUT's own
        // preload variable and any LD_PRELOAD already in the environment.
        plan->environment.insert(QStringLiteral("LD_PRELOAD"),
                                 hookPreload(site.hookLibrary,
                                             plan->environment.value(QString::fromLatin1(HookVariable::AutPreload)),
                                             plan->environment.value(QStringLiteral("LD_PRELOAD"))));
    }
    return true;
}

bool planAttach(const AutStartRequest &request, const ServerSettings &settings, AttachTarget *target,
                LaunchRefusal *refusal)
{
    // Both the name and the registered entry are trimmed, so stray spaces neither miss the lookup
    // nor spoil the port.
    const QString name = request.autCommand.trimmed();
    const QString entry = settings.attachableAddress(request.settingsGroup, name).trimmed();
    if (entry.isEmpty())
        return refuse(refusal, StartError::AttachNotRegistered,
                      QStringLiteral("Cannot attach to %1: not an attachable AUT in %2").arg(name, settings.path()));
    QString host = QStringLiteral("127.0.0.1");
    QString portText = entry;
    const int colon = entry.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        host = entry.left(colon).trimmed();
        portText = entry.mid(colon + 1).trimmed();
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
    }
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    // Refuses text that is not a number, port 0, ports above 65535, and an empty host such as
    // ":4000".
    if (!ok || port == 0 || port > 65535 || host.isEmpty())
        return refuse(refusal, StartError::AttachInvalidEntry,
                      QStringLiteral("Cannot attach to %1: invalid address %2").arg(name, entry));
    target->name = name;
    target->host = host;
    // The range check above keeps the port within quint16.
    target->port = quint16(port);
    return true;
}

} // namespace Pravik
