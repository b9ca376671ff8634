#pragma once

#include "interpreter/applicationcontext.h"
#include "ipc/argumentlist.h"
#include "runner/applicationcontexts.h"
#include "runner/autaddress.h"
#include "runner/autconnections.h"
#include "runner/autlifecycle.h"
#include "runner/autqueries.h"
#include "runner/objectlookup.h"
#include "runner/objectmaps.h"
#include "runner/processsettings.h"
#include "runner/remotehost.h"
#include "runner/remoteobjectmodel.h"
#include "runner/resultlog.h"
#include "runner/runapplications.h"
#include "runner/runartifacts.h"
#include "runner/runconfiguration.h"
#include "runner/runmode.h"
#include "runner/runnerexport.h"
#include "runner/runnermode.h"
#include "runner/runrecording.h"
#include "runner/scriptrun.h"
#include "shared/sharedptr.h"

#include <QDir>
#include <QObject>
#include <QString>

#include <memory>

namespace Pravik {

class Inspector;
class TestResult;

// The services of one run and what ties them together: the connections to the server and the
// AUTs, the AUTs' lives, object lookup and maps, the remote object model, the result log,
// artifacts and recording; the routes of the messages no single service takes; the fatal path.
// The interactive modes (recording, starting an AUT for an IDE, inspecting) drive a session
// with their RunMode; a test case's Runner is a session with a script.
class PRAVIK_RUNNER_EXPORT RunSession : public QObject
{
    Q_OBJECT

public:
    explicit RunSession(RunnerMode mode, const ProcessSettings &process = ProcessSettings());
    ~RunSession() override;

    // What the entry fixed for the process (see ProcessSettings), with suite.conf's changes.
    const ProcessSettings &processSettings() const { return m_process; }
    // For a driver that adjusts them after the session has read suite.conf.
    void setProcessSettings(const ProcessSettings &process) { m_process = process; }

    RunnerMode runnerMode() const { return m_runnerMode; }
    // An interactive mode in place of the test case; not owned, null for a test case.
    void setMode(RunMode *mode) { m_mode = mode; }
    // Configuration of the run. Drivers set single values through the mutable form; the
    // test-case driver builds the whole RunConfiguration and hands it over at once.
    const RunConfiguration &configuration() const { return m_config; }
    RunConfiguration &configuration() { return m_config; }
    void setConfiguration(const RunConfiguration &configuration) { m_config = configuration; }
    // A web test without an AUT of its own runs against the browser hook.
    void applyWebCheck() { m_config.applyWebCheck(); }

    // The object model scripts and modes reach the AUTs' objects through; the session
    // installs its remote model into it.
    Inspector &objectModel() const { return m_objectModel; }

    QString testCaseName();
    TestResult *currentTestResult();
    void readDataFromSocket();

    // The connections to the server and the AUTs: sends, calls and the incoming routes.
    AutConnections &connections() { return m_connections; }
    const AutConnections &connections() const { return m_connections; }
    void handleBroadcastMessage(const AutAddress &address, const QString &name, const ArgumentList &args);
    void callBack(const ArgumentList &args);

    // Reactions to AUT messages. Picking an object outside the modes that pick, and script
    // callbacks, have no machinery in this build: their reactions say at run time that the
    // message is not handled.
    void objectPicked(const QString &name);
    void logResult(const QString &detail, const QString &message, int type);
    void runScriptCallback(const QString &function, const ArgumentList &objectReferences, int appid);
    // Videos, failure screenshots and coverage of this run.
    RunArtifacts &artifacts() { return m_artifacts; }
    // What scripts reach on server machines.
    RemoteHost &remoteHost() { return m_remoteHost; }
    // The server connection was lost: outside embedded mode the run is torn down and the
    // event loop quits with -1.
    void connectionClosed();
    // The fatal path: outside embedded mode it ends the process with -1 (see ProcessExit);
    // embedded, the text is only reported.
    void error(const QString &message, const QString &title);
    // aut names the application the error is about; empty means the AUT of the command line.
    void error(int code, const QString &aut = QString());
    // Title and detail of an error code for the AUT of this run.
    void errorString(int code, QString *title, QString *detail) const;
    // Set once a fatal condition ends the run; results logged after it are dropped.
    bool isTearingDown() const { return m_tearingDown; }

    // The run's object maps, and the lookup of objects in the AUTs.
    ObjectMaps &objectMaps() { return m_objectMaps; }
    ObjectLookup &objectLookup() { return m_objectLookup; }
    // The remote object model and the AUTs' announcements to it.
    RemoteObjectModel &remoteModel() { return m_remoteModel; }
    // Questions about one AUT and the input synthesised there.
    AutQueries &autQueries() { return m_autQueries; }
    // Which AUTs the run serves. Switching to one or removing one goes through applications(),
    // which also tells the IDE and the object model.
    ApplicationContexts &contexts() { return m_contexts; }
    const ApplicationContexts &contexts() const { return m_contexts; }
    // The lives of the run's AUTs: start, registration, exit and crash, closing.
    AutLifecycle &lifecycle() { return m_lifecycle; }
    // The AUTs as scripts see them: starting, attaching, switching, asking about one.
    RunApplications &applications() { return m_applications; }
    // The test result of this run and its verdict once written.
    ResultLog &results() { return m_results; }
    const ResultLog &results() const { return m_results; }
    // The test script: its test case, its handlers of crashes and timeouts, its snoozes.
    ScriptRun &script() { return m_script; }
    // The recording of a test case and its recorded script.
    RunRecording &recording() { return m_recording; }

    // Runs the mode (or the test case) in the event loop; its exit code.
    int exec();
    bool readSuiteConf(const QDir &suiteDir, QString *error);
    // Absolute; empty until a suite configuration was read.
    QString suiteDirectory() const { return m_suiteDirectory; }
    void start();
    // Ends a run that is over for good: from now on it is torn down, and the event loop ends
    // with exitCode.
    void endRun(int exitCode);
    // endRun(), then the process ends at once (see ProcessExit).
    void endProcess(int exitCode);

public slots:
    // Queued by exec(): starts the run.
    void connectToServer();

protected:
    // The first AUT registered before a test case started; a session without a test case
    // leaves its AUTs to its mode.
    virtual void startTestCase() {}
    // Lets go of the run's script, result, model and AUTs; once, by the first destructor that
    // gets there (a Runner stops its dispatcher thread only after this).
    void closeSession();

    // Set while the run is being torn down; from then on sanity-check failures are printed.
    bool m_tearingDown = false;
    bool m_testRunning = false;
    // The test case has finished and its AUTs are being ended.
    bool m_endingAuts = false;

private:
    friend class SessionLifecycleRun;

    // Registers the routes of the messages no single service reacts to.
    void routeIncomingMessages();
    void routeUiCoverageData(const ArgumentList &args);
    // See AutLifecycle::Run::callCrashHandler().
    AutLifecycle::Run::CrashHandling callCrashHandler();
    // A message whose machinery is not in this build: logged at debug level, nothing else.
    static void notHandledYet(const QString &what);

    bool m_closed = false;
    ProcessSettings m_process;
    RunnerMode m_runnerMode = TestCaseMode;
    RunMode *m_mode = nullptr;

protected:
    RunConfiguration m_config;
    Inspector &m_objectModel;

    ApplicationContexts m_contexts;

private:
    // What the connections cannot settle, handed to the session.
    std::unique_ptr<AutConnections::Events> makeConnectionEvents();
    std::unique_ptr<AutConnections::Events> m_connectionEvents{makeConnectionEvents()};

protected:
    AutConnections m_connections{m_contexts, *m_connectionEvents, this};
    ObjectMaps m_objectMaps{m_config, m_process, m_runnerMode == EmbeddedMode, m_connections, m_contexts};
    ObjectLookup m_objectLookup{m_objectMaps, m_connections, m_contexts, m_config, m_objectModel};
    ScriptRun m_script{m_config};
    RemoteObjectModel m_remoteModel{m_connections, m_contexts, m_objectLookup, m_objectModel, m_config,
                                    m_script.handlers(), [this] { error(StartError::CommunicationBroken); }};
    AutQueries m_autQueries{m_connections, m_contexts, m_objectLookup, m_remoteModel, m_objectModel};
    ResultLog m_results;
    QString m_suiteDirectory;
    // Scripts' own server connections, by handle, and the files behind them.
    RemoteHost m_remoteHost{m_process, [this](const QString &host, quint16 port, QString *error) {
                                return m_connections.connectToServer(host, port, error);
                            }};
    RunArtifacts m_artifacts{m_config, m_contexts,
                             [this](int appid, const QString &name, const ArgumentList &args) {
                                 return m_connections.callAut(appid, name, args);
                             }};
    RunRecording m_recording{m_runnerMode, m_config, m_contexts, m_connections, m_objectMaps, m_results, m_objectModel,
                             [this](int exitCode) { endProcess(exitCode); }};

private:
    // What the lifecycle cannot settle, handed to the session.
    std::unique_ptr<AutLifecycle::Run> makeLifecycleRun();
    std::unique_ptr<AutLifecycle::Run> m_lifecycleRun{makeLifecycleRun()};

protected:
    AutLifecycle m_lifecycle{m_runnerMode, *m_lifecycleRun, m_contexts, m_connections, m_config, m_process,
                             m_results, m_artifacts, m_objectMaps, m_remoteHost, m_objectModel, this};
    RunApplications m_applications{m_contexts, m_config, m_lifecycle, m_autQueries, m_remoteModel};
};

} // namespace Pravik
