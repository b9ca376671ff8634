/*
 * Reads the hook's settings from environment variables and takes the hook out of what child
 * processes inherit. fromProcess() turns unset or unparsable values into defaults: port 0,
 * application id -1, and attach host 127.0.0.1. removeFromChildEnvironment() rewrites LD_PRELOAD
 * through preloadWithout() and unsets every variable that starts with the hook prefix.
 */
#include "hook/hookenvironment.h"

#include "shared/hookvariables.h"

#include <QFileInfo>
#include <QList>
#include <QProcessEnvironment>

#include <cstdlib>

namespace Pravik {

namespace {

// What the server preloads, and the Qt 5 hook, which a user may preload by hand.
const char kBootstrapFileName[] = "libpravikbootstrap.so";
const char kHookFileName[] = "libpravikhook.so";

quint16 portFrom(const char *name)
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue(name, &ok);
    // Out-of-range values become 0, which connects() and listens() read as no port: both 70000 and
    // -1 give 0.
    return ok && port > 0 && port <= 65535 ? quint16(port) : 0;
}

} // namespace

HookEnvironment HookEnvironment::fromProcess()
{
    HookEnvironment environment;
    environment.serverHost = qEnvironmentVariable(HookVariable::ServerHost);
    environment.serverPort = portFrom(HookVariable::ServerPort);
    bool ok = false;
    const int id = qEnvironmentVariableIntValue(HookVariable::ApplicationId, &ok);
    environment.applicationId = ok ? id : -1;
    environment.token = qgetenv(HookVariable::ApplicationToken);
    environment.autName = qEnvironmentVariable(HookVariable::AutName);
    environment.attachPort = portFrom(HookVariable::AttachPort);
    environment.attachHost = qEnvironmentVariable(HookVariable::AttachHost, QStringLiteral("127.0.0.1"));
    environment.attachKey = qgetenv(HookVariable::AttachToken);
    if (!environment.attachKey.isEmpty())
        environment.attachKeySource = QString::fromLatin1(HookVariable::AttachToken);
    environment.hookSubprocesses = qgetenv(HookVariable::HookSubprocesses) == "1";
    return environment;
}

QByteArray HookEnvironment::preloadWithout(const QByteArray &preload, const QByteArray &hookLibrary)
{
    // ld.so separates LD_PRELOAD entries with colons or spaces.
    QList<QByteArray> kept;
    QByteArray entry;
    auto flush = [&] {
        if (entry.isEmpty())
            return;
        // An entry counts as the hook when it equals the given library path exactly, or when its
        // file name is either hook library's. So /opt/x/libpravikhook.so is dropped even when
        // another path is given.
        const bool isHook = (!hookLibrary.isEmpty() && entry == hookLibrary)
            || QFileInfo(QString::fromLocal8Bit(entry)).fileName() == QLatin1String(kHookFileName)
            || QFileInfo(QString::fromLocal8Bit(entry)).fileName() == QLatin1String(kBootstrapFileName);
        if (!isHook)
            kept.append(entry);
        entry.clear();
    };
    for (char c : preload) {
        if (c == ':' || c == ' ')
            flush();
        else
            entry.append(c);
    }
    flush();
    // For example, "a.so libpravikhook.so:b.so" gives "a.so:b.so". Empty entries from doubled
    // separators never reach kept.
    return kept.join(':');
}

void HookEnvironment::removeFromChildEnvironment()
{
    const QByteArray preload = preloadWithout(qgetenv("LD_PRELOAD"), qgetenv(HookVariable::HookLibrary));
    if (preload.isEmpty())
        qunsetenv("LD_PRELOAD");
    else
        qputenv("LD_PRELOAD", preload);
    const QStringList keys = QProcessEnvironment::systemEnvironment().keys();
    for (const QString &key : keys) {
        if (key.startsWith(QLatin1String(HookVariable::Prefix)))
            qunsetenv(key.toLocal8Bit().constData());
    }
}

} // namespace Pravik
