#include "hook/hookenvironment.h"

#include <QFileInfo>
#include <QList>
#include <QProcessEnvironment>

#include <cstdlib>

namespace Pravik {

namespace {

const char kHookFileName[] = "libpravikhook.so";

quint16 portFrom(const char *name)
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue(name, &ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : 0;
}

} // namespace

HookEnvironment HookEnvironment::fromProcess()
{
    HookEnvironment environment;
    environment.serverHost = qEnvironmentVariable("PRAVIK_SERVER_HOST");
    environment.serverPort = portFrom("PRAVIK_SERVER_PORT");
    bool ok = false;
    const int id = qEnvironmentVariableIntValue("PRAVIK_APPLICATION_ID", &ok);
    environment.applicationId = ok ? id : -1;
    environment.token = qgetenv("PRAVIK_APPLICATION_TOKEN");
    environment.autName = qEnvironmentVariable("PRAVIK_AUT_NAME");
    environment.attachPort = portFrom("PRAVIK_ATTACH_PORT");
    environment.attachHost = qEnvironmentVariable("PRAVIK_ATTACH_HOST", QStringLiteral("127.0.0.1"));
    environment.attachKey = qgetenv("PRAVIK_ATTACH_TOKEN");
    environment.hookSubprocesses = qgetenv("PRAVIK_HOOK_SUBPROCESSES") == "1";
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
        const bool isHook = (!hookLibrary.isEmpty() && entry == hookLibrary)
            || QFileInfo(QString::fromLocal8Bit(entry)).fileName() == QLatin1String(kHookFileName);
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
    return kept.join(':');
}

void HookEnvironment::removeFromChildEnvironment()
{
    const QByteArray preload = preloadWithout(qgetenv("LD_PRELOAD"), qgetenv("PRAVIK_HOOK_LIBRARY"));
    if (preload.isEmpty())
        qunsetenv("LD_PRELOAD");
    else
        qputenv("LD_PRELOAD", preload);
    const QStringList keys = QProcessEnvironment::systemEnvironment().keys();
    for (const QString &key : keys) {
        if (key.startsWith(QLatin1String("PRAVIK_")))
            qunsetenv(key.toLocal8Bit().constData());
    }
}

} // namespace Pravik
