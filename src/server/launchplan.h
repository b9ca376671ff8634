#pragma once

#include "server/autstartrequest.h"
#include "server/serverexport.h"
#include "shared/startcodes.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

namespace Pravik {

class ServerSettings;

// What the plan needs to know of the server that carries it out.
struct LaunchSite
{
    // The settings file as the start finds it.
    std::shared_ptr<const ServerSettings> settings;
    // lib/libpravikbootstrap.so of the installation, which loads the hook of the AUT's Qt
    // major version; a missing file starts the AUT without it.
    QString hookLibrary;
    // Where the AUT's hook reaches the server.
    QString serverHost;
    quint16 serverPort = 0;
    // What the AUT's environment starts from, and the server's own working directory.
    QProcessEnvironment environment;
    QString currentDirectory;
};

// How one AUT is started, decided from the request and the settings before any process exists.
struct LaunchPlan
{
    QString name; // the first word of the AUT command: a mapped name, or a path
    QString program;
    QStringList arguments;
    QString workingDirectory;
    QProcessEnvironment environment;
    bool hooked = false; // false when the hook library is missing
};

// Why a request cannot be carried out: the code the caller is answered, and the reason for
// the server's log.
struct LaunchRefusal
{
    StartError::Code code = StartError::StartFailure;
    QString reason;
};

// The plan to start request as application applicationId with its launch token, or false with
// the refusal. Looks at the site's settings and the file system; starts nothing.
PRAVIK_SERVER_EXPORT bool planLaunch(const AutStartRequest &request, const LaunchSite &site, int applicationId, const QByteArray &token,
                                     LaunchPlan *plan, LaunchRefusal *refusal);

// Where an attachable AUT listens.
struct AttachTarget
{
    QString name;
    QString host;
    quint16 port = 0;

    QString address() const { return QStringLiteral("%1:%2").arg(host).arg(port); }
};

// The registered address of the AUT named by request ("port" or "host:port", IPv6 hosts in
// brackets), or false with the refusal.
PRAVIK_SERVER_EXPORT bool planAttach(const AutStartRequest &request, const ServerSettings &settings,
                                     AttachTarget *target, LaunchRefusal *refusal);

} // namespace Pravik
