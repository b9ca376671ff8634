#pragma once

#include "runner/autaddress.h"
#include "runner/runnerexport.h"
#include "runner/runnermode.h"

#include "interpreter/applicationcontext.h"
#include "ipc/argumentlist.h"
#include "shared/functioncallresult.h"
#include "shared/sharedptr.h"
#include "testlib/lineinfo.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

class QTimer;

namespace Pravik {

class ApplicationContexts;
class AutConnections;
class Inspector;
class ObjectMaps;
class RemoteHost;
class ResultLog;
class RunArtifacts;
class RunMode;
class RunnerSocket;
struct AutLaunchSettings;
struct ProcessSettings;
struct RunConfiguration;

// The lives of the run's AUTs: starting, attaching to and picking up an AUT, the wait until
// its hook has registered and it is set up, the AUT of the command line and its start timer,
// an AUT that exits or crashes, and letting go of them all at the end of the run.
class PRAVIK_RUNNER_EXPORT AutLifecycle
{
public:
    // What the lifecycle asks of the run it serves.
    class Run
    {
    public:
        virtual ~Run() = default;
        // The interactive mode in place of the test case; null for a test case.
        virtual RunMode *mode() const = 0;
        // Set once a fatal condition ends the run.
        virtual bool isTearingDown() const = 0;
        virtual void setTearingDown() = 0;
        // Whether a script test case exists, and the call stack of its last error.
        virtual bool scriptRunning() const = 0;
        virtual std::vector<LineInfo> scriptErrorCallStack() const = 0;
        // From the start of the test case to its end.
        virtual bool testRunning() const = 0;
        // The first AUT of a test case registered before its script started: the test case starts.
        virtual void startTestCase() = 0;
        // A new AUT gets its wrappers and joins the remote object model; false when a
        // wrapper could not be set up.
        virtual bool introduceAut(const SharedPtr<ApplicationContext> &context, const QStringList &wrappers) = 0;
        // An error code ends the run (outside embedded mode); aut names the application.
        virtual void fatal(int code, const QString &aut) = 0;
        enum class CrashHandling { NoHandler, Handled, RunEnded };
        // The script's crash handler for a crash while the script runs: Handled when it
        // stood in for the report entry, RunEnded when it failed and ended the run.
        virtual CrashHandling callCrashHandler() = 0;
        virtual void logResult(const QString &detail, const QString &message, int type) = 0;
        // A recording is going on, and its recorder for the recording language could be made.
        virtual bool isRecording() const = 0;
        virtual bool createEventRecorder() = 0;
        // An AUT's context went: the run lets go of its object model.
        virtual void removeContext(int appid) = 0;
        // After an AUT's connection is gone (a recording may end with the last AUT).
        virtual void autGone(const AutAddress &address) = 0;
        // In IDE mode, tells the IDE which AUT is current.
        virtual void contextSwitched() = 0;
    };

    // Every reference outlives the lifecycle; the start timer is a child of timerParent;
    // objectModel keeps the last errors and whether a recording is on.
    AutLifecycle(RunnerMode mode, Run &run, ApplicationContexts &contexts, AutConnections &connections,
                 RunConfiguration &config, ProcessSettings &process, ResultLog &results, RunArtifacts &artifacts,
                 ObjectMaps &objectMaps, RemoteHost &remoteHost, Inspector &objectModel, QObject *timerParent);
    ~AutLifecycle();
    AutLifecycle(const AutLifecycle &) = delete;
    AutLifecycle &operator=(const AutLifecycle &) = delete;

    // Starting and attaching for scripts; see RunnerApplications.
    SharedPtr<ApplicationContext> startApplication(const QString &autCommand, const QString &host, int port,
                                                   int timeout, QString *error);
    SharedPtr<ApplicationContext> attachToApplication(const QString &name, const QString &host, int port,
                                                      int timeout, QString *error);
    SharedPtr<ApplicationContext> startLauncher(const QString &launcherName, const QString &host, int port,
                                                int timeout, const QMap<QString, QVariant> &configuration,
                                                QString *error);
    bool detachFromApplication(const SharedPtr<ApplicationContext> &context);
    SharedPtr<ApplicationContext> waitForApplicationLaunch(int timeout, QString *error);

    // Seconds, read once per process from the user setting and the server.
    QString autTimeout();
    // Milliseconds, read like autTimeout(); 0 when unset.
    int autPmTimeout();

    // The AUT of the command line: started over the server connection, then watched by the
    // start timer until it registers.
    void runApplication(const QString &autCommand);
    // The AUT of the command line has registered and the test case starts: its set-up.
    void initAUT(bool *ok);
    // The set-up of a registered AUT for a running script; the inspector's own set-up ends
    // with finishAppInit().
    void initAppContext(const SharedPtr<ApplicationContext> &context);
    void finishAppInit(const SharedPtr<ApplicationContext> &context);
    // Video capture of AUTs that registered before there was a script to record them for.
    void startVideoCapturesOfCommandLineAuts();

    // The argument lists of "attach", "start" and "run", from the run's configuration.
    ArgumentList getAttachToApplicationArguments(int appid, const QString &aut);
    ArgumentList getStartApplicationArguments(int appid, const QString &aut, int port);
    ArgumentList getRunApplicationArguments(int appid, const QString &aut);
    QStringList launcherArguments() const;

    // Reactions to the AUTs and the server.
    void applicationRegistered(const QString &name, int appid, RunnerSocket *socket);
    void requestAUTConnection(const ArgumentList &args);
    void peerConnectionClosed(const AutAddress &address, RunnerSocket *socket, bool aboutToExit);
    void appCrashed(const AutAddress &address, const QString &crashText);
    // The server's account of an AUT that ended before it registered (exit code and its last
    // lines on standard error): the failed start reports it instead of a time-out. An empty
    // text, or one for an AUT that is set up already, changes nothing.
    void noteEarlyExit(int appid, const QString &text);
    // An AUT's sanity check failed: kept for the start that fails, printed once the run ends.
    void sanityCheckFailed(int appid, const QString &text);
    QString pendingSanityMessage() const { return m_pendingSanityMessage; }

    // Asks the server to let go of every AUT of this run, and the script's servers likewise.
    void close();
    // Asks the server to end every AUT of this run (a fatal end or an interruption).
    void killApplications();

private:
    // Registers the routes of the messages about the AUTs' lives with the connections, which
    // outlive the lifecycle; the destructor takes them back.
    void routeIncomingMessages();
    void unrouteIncomingMessages();
    AutLaunchSettings autLaunchSettings(const QString &aut);
    int autTimeoutSeconds();
    // A new connection for one AUT; null with *error set when there is none.
    RunnerSocket *openAutConnection(const QString &host, int port, QString *error);
    // Closes and deletes a connection no context keeps.
    void discardConnection(RunnerSocket *socket);
    SharedPtr<ApplicationContext> callAndGetAppContext(const QString &command, const ArgumentList &arguments,
                                                       const QString &commandLine, RunnerSocket *socket,
                                                       int timeout, QString *error);
    // Completes the current context for commandLine and lists it; false when its appid is
    // an error code (which is then reported).
    bool initCurrentApplicationContext(const QString &commandLine);
    bool waitForAppContextInited(const SharedPtr<ApplicationContext> &context, int timeout);
    bool updateStaticAUTInfo(const SharedPtr<ApplicationContext> &context);
    // The server's account of why the AUT appid, started over connection, has not registered;
    // empty when it cannot tell.
    QString registrationDiagnosis(RunnerSocket *connection, int appid);
    FunctionCallResult<void> connectToRemote(const SharedPtr<ApplicationContext> &context,
                                             QMap<QString, QVariant> configuration);
    void startVideoCaptureFor(const SharedPtr<ApplicationContext> &context);
    void printRegistrationLine(const SharedPtr<ApplicationContext> &context) const;
    void finalizeApplicationRegistration(const SharedPtr<ApplicationContext> &context);
    // Claims an AUT that connected on its own and queues it for waitForApplicationLaunch().
    void pickUpAut(const ArgumentList &args);
    // Arms the start timer for the AUT of the command line, unless it has registered already.
    void watchStart();
    void startTimedOut();
    // Lets go of an AUT that crashed: its connection, its context, a recording that ends with it.
    void forgetCrashedAut(const SharedPtr<ApplicationContext> &context, const AutAddress &address);
    void removeContext(int appid);
    SharedPtr<ApplicationContext> contextOf(const RunnerSocket *socket) const;

    RunnerMode m_mode;
    Run &m_run;
    ApplicationContexts &m_contexts;
    AutConnections &m_connections;
    RunConfiguration &m_config;
    ProcessSettings &m_process;
    ResultLog &m_results;
    RunArtifacts &m_artifacts;
    ObjectMaps &m_objectMaps;
    RemoteHost &m_remoteHost;
    Inspector &m_objectModel;
    QObject *m_timerParent;

    // AUTs picked up and not yet taken by waitForApplicationLaunch().
    QList<int> m_queuedAppIds;
    // AUTs that connected on their own and are being claimed; the server announces each on
    // every connection.
    QSet<int> m_appIdsBeingPickedUp;
    // Where the start of the AUT of the command line stands; the start timer acts on it.
    enum class RunState { Idle, AwaitingRegistration, Registered, ClosingAfterTimeout, GivenUp };
    RunState m_runState = RunState::Idle;
    // Watches the start of the AUT of the command line; made on first use.
    QPointer<QTimer> m_startTimer;
    // A launcher's AUT is being started: its registration is announced once it is set up.
    bool m_visualAut = false;
    // Read once, see autTimeout() and autPmTimeout().
    std::optional<QString> m_autTimeout;
    std::optional<QString> m_autPmTimeout;
    // See noteEarlyExit(); by appid, taken by the start that failed.
    QHash<int, QString> m_earlyExitTexts;
    // Both the hook and the server report a crash; the second report of an AUT is dropped.
    QSet<int> m_crashedAppIds;
    QString m_pendingSanityMessage;
};

} // namespace Pravik
