#pragma once

#include <QByteArray>
#include <QString>

namespace Pravik {

// What the server (or pravikstartaut) tells the hook through the environment.
struct HookEnvironment
{
    QString serverHost;
    quint16 serverPort = 0;
    int applicationId = -1;
    QByteArray token;
    QString autName;
    // Listening for an attaching server instead of connecting.
    QString attachHost;
    quint16 attachPort = 0;
    // What an attaching server must prove it holds, and the hook proves back.
    QByteArray attachKey;
    // Where attachKey came from: the variable's name or the file.
    QString attachKeySource;
    bool hookSubprocesses = false;

    bool connects() const { return !serverHost.isEmpty() && serverPort != 0; }
    bool listens() const { return attachPort != 0; }
    bool wanted() const { return connects() || listens(); }

    static HookEnvironment fromProcess();
    // Takes the hook out of what children inherit: the hook library from LD_PRELOAD and
    // every PRAVIK_ variable the server set for this process.
    static void removeFromChildEnvironment();
    // LD_PRELOAD without the entries naming the hook library (by path or by file name).
    static QByteArray preloadWithout(const QByteArray &preload, const QByteArray &hookLibrary);
};

} // namespace Pravik
