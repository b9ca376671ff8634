#pragma once

#include "ipc/framecodec.h"
#include "server/framerouter.h"
#include "server/serverexport.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

namespace Pravik {

class AutProcess;
class ServerSettingsFile;
struct AttachTarget;
struct LaunchPlan;
struct LaunchRefusal;

// The AUTs a server serves: those it starts ("run") and attaches to ("attach"), and those
// that come on their own, until a controller owns them ("waitForClient"). Follows each
// process to its end, reports crashes and exits to the owner, ends what a controller asks it
// to end or leaves behind without letting go, and lets AUTs that were let go outlive the
// server. Who may reach an AUT is the router's business; this side tells it.
class PRAVIK_SERVER_EXPORT AutSupervisor : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // The server's settings file, which the server reads through the same object.
        std::shared_ptr<ServerSettingsFile> settingsFile;
        // lib/libpravikbootstrap.so of the installation, which loads the hook.
        QString hookLibrary;
        // Between TERM and KILL when an AUT is ended.
        int killGraceMs = 3000;
    };

    // What supervision needs of the server's connections and secrets.
    class Host
    {
    public:
        virtual ~Host() = default;
        // Where a started AUT's hook reaches the server.
        virtual QHostAddress serverAddress() const = 0;
        virtual quint16 serverPort() const = 0;
        // A fresh token that proves applicationId to the server, and its end.
        virtual QByteArray issueLaunchToken(int applicationId) = 0;
        virtual void revokeLaunchToken(int applicationId) = 0;
        // Closes the connection, with nothing to log.
        virtual void closeConnection(int connectionId) = 0;
        // Routes what the connection has sent and the server has not read yet.
        virtual void readPending(int connectionId) = 0;
        // Takes over a descriptor connected to an attachable AUT, with what was read from it
        // already; the handshake's connection key.
        virtual quint64 adoptAttached(int fd, int applicationId, const QByteArray &alreadyRead) = 0;
        // Closes that connection with reason; false when it has gone already.
        virtual bool closeAttached(quint64 key, const QString &reason) = 0;
    };

    // What became of a hook that has proved itself.
    struct HookBinding
    {
        int applicationId = -1;
        // Nobody owns the application: controllers hear of it once the hook is welcomed.
        bool announce = false;
    };

    AutSupervisor(const Options &options, FrameRouter *router, Host *host, QObject *parent = nullptr);
    ~AutSupervisor() override;

    void run(const PeerRequest &request, int controllerId, const QVariantList &args);
    void attach(const PeerRequest &request, int controllerId, const QVariantList &args);
    void waitForClient(const PeerRequest &request, int controllerId, const QVariantList &args);
    void killProcesses(const PeerRequest &request, const QVariantList &args);
    // The controller lets go of its AUTs on purpose: their hooks are told so and the AUTs run on.
    void close(int controllerId);
    // Why an AUT this server started has not registered, for its owner: whether the program
    // loaded Qt and the hook, its pid, and its last lines on standard error. Empty when the
    // server cannot tell (an attached AUT, one whose hook has spoken, one that ended).
    void registrationDiagnosis(const PeerRequest &request, int controllerId, const QVariantList &args);
    // Why the controller's last attach failed, when the handshake with the AUT said why (keys
    // that differ); empty otherwise. Answered once.
    void attachDiagnosis(const PeerRequest &request, int controllerId);

    // The application the hook of connectionId serves: the one attached for attachFor, the one
    // whose launch token it proved, or a new one.
    HookBinding bindHook(int connectionId, int attachFor, int claimedApplication, const QString &name);
    // After the hook has been welcomed: answers the attach it completes, announces an AUT
    // nobody owns.
    void hookWelcomed(const HookBinding &binding, bool attached);
    void hookGone(int connectionId, int applicationId);
    // The controller went without letting go: nobody controls its AUTs any more.
    void controllerGone(int controllerId);
    // The connection made for attaching to the application has gone, for reason when it was
    // refused.
    void attachConnectionGone(int applicationId, const QString &reason);
    // Answers a controller's "readStdout" or "readStderr" to an AUT the server started.
    bool answerOutputRequest(int controllerId, const FrameHeader &header, const QByteArray &frame);

    // Ends the AUTs a controller still controls (TERM at once, KILL after the grace period);
    // those that were let go outlive the server.
    void shutDown();
    int applicationCount() const { return m_applications.size(); }

private:
    struct Application
    {
        int id = -1;
        // A hook has spoken for it before: a later one that presents its token belongs to
        // another process of the application (a child, or the application started anew).
        bool hadHook = false;
        QString name;
        bool killRequested = false;
        AutProcess *process = nullptr;
        // Kept from the start: QProcess forgets it once the process has ended.
        qint64 pid = 0;
        QString attachAddress;
        quint64 attachConnectionKey = 0;
        bool hasPendingStart = false;
        PeerRequest pendingStart;
        QList<PeerRequest> pendingKills;
    };

    Application *newApplication(int id, int owner);
    int applicationIdFor(int controllerId);
    void startProcess(Application *application, const LaunchPlan &plan);
    void connectAttached(Application *application, const AttachTarget &target, const QString &settingsGroup);
    void refuseStart(const PeerRequest &request, const LaunchRefusal &refusal);
    void finishStart(Application *application, const QVariant &result);
    void onProcessError(int applicationId, int error);
    void onProcessFinished(int applicationId, int exitCode, int exitStatus);
    // TERM to the process group now, KILL once the grace period has passed.
    void endProcess(Application *application);
    void detach(Application *application);
    void forgetIfGone(Application *application);

    Options m_options;
    FrameRouter *m_router;
    Host *m_host;
    QHash<int, Application *> m_applications;
    // By controller: why its last attach failed.
    QHash<int, QString> m_attachFailures;
    QByteArray m_readStdoutName;
    QByteArray m_readStderrName;
};

} // namespace Pravik
