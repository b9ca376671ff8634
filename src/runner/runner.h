#pragma once

#include "interpreter/applicationcontext.h"
#include "interpreter/eventrecorder.h"
#include "interpreter/runnerapplications.h"
#include "interpreter/runnerartifacts.h"
#include "interpreter/runnerfacets.h"
#include "interpreter/runnertestrun.h"
#include "ipc/argumentlist.h"
#include "runner/applicationcontexts.h"
#include "runner/autaddress.h"
#include "runner/autconnections.h"
#include "runner/autlifecycle.h"
#include "runner/autqueries.h"
#include "runner/processsettings.h"
#include "runner/objectlookup.h"
#include "runner/objectmaps.h"
#include "runner/remotehost.h"
#include "runner/remoteobjectmodel.h"
#include "runner/resultlog.h"
#include "runner/runartifacts.h"
#include "runner/runconfiguration.h"
#include "runner/scriptrun.h"
#include "runner/runmode.h"
#include "runner/runnermode.h"
#include "runner/runnersocketinterface.h"
#include "runner/runnerexport.h"
#include "objectmodel/eventnotifydelegate.h"
#include "objectmodel/objectmap.h"
#include "shared/sharedptr.h"
#include "shared/startcodes.h"
#include "testlib/lineinfo.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QThread;
class QTimer;

namespace Pravik {

class EventRecorder;
class RunnerSocket;
class ScriptedObjectMap;
struct AutLaunchSettings;
class ScriptTestCase;
class TestResult;
class WaitClock;

// The test runner: one per process. It keeps the run's configuration and the application
// contexts (one per connected AUT) and serves the script interpreter through its facets.
// The process settings the entry fixed before any mode ran come with its constructor.
class PRAVIK_RUNNER_EXPORT Runner : public QObject,
                                   public EventNotifyDelegate,
                                   public RunnerApplications,
                                   public RunnerTestRun,
                                   public RunnerArtifacts
{
    Q_OBJECT

public:
    explicit Runner(RunnerMode mode, const ProcessSettings &process = ProcessSettings());
    // A test case run; starts the dispatcher thread, which the destructor stops.
    Runner(const QStringList &reportGenerators, const QString &aut, const QStringList &wrappers,
           const QStringList &testData, bool debug, const ProcessSettings &process = ProcessSettings());
    ~Runner() override;

    // The instance, null when there is none.
    static Runner *self();

    // What the entry fixed for the process (see ProcessSettings), with suite.conf's changes.
    const ProcessSettings &processSettings() const { return m_process; }
    // For a driver that adjusts them after the runner has read suite.conf.
    void setProcessSettings(const ProcessSettings &process) { m_process = process; }

    RunnerMode runnerMode() const { return m_runnerMode; }
    // An interactive mode in place of the test case; not owned, null for a test case.
    void setMode(RunMode *mode) { m_mode = mode; }
    // Configuration of the run. Drivers set single values through the mutable form; the
    // test-case driver builds the whole RunConfiguration and hands it over at once.
    const RunConfiguration &configuration() const { return m_config; }
    RunConfiguration &configuration() { return m_config; }
    void setConfiguration(const RunConfiguration &configuration) { m_config = configuration; }
    void addReportGenerator(const QString &name, const QString &target);
    // Each entry an unsigned decimal; on the first that is not, the indices are cleared and
    // the answer is false.
    bool setScenarioIndices(const QStringList &indices)
    {
        return parseScenarioIndices(indices, &m_config.scenarioIndices);
    }
    // A web test without an AUT of its own runs against the browser hook.
    void applyWebCheck() { m_config.applyWebCheck(); }

    // Switching and removing application contexts (the list itself is contexts()).
    // Makes context current without processing events, printing or notifying; false for an
    // invalid context. Prefer ScopedApplicationContext (applicationcontexts.h), which switches back.
    bool temporarySetApplicationContext(const SharedPtr<ApplicationContext> &context);
    void removeApplicationContext(int appid);
    QThread *dispatcherThread() const { return m_dispatcherThread; }

    // EventNotifyDelegate
    void recordEvent(const EventData &event) override;

    // The runner as the script interpreter sees it: the services that serve a facet alone
    // stand for it, the runner for the rest.
    RunnerFacets facets() { return {&m_objectModel, this, &m_objectLookup, &m_remoteHost, this, this}; }
    // The object model scripts and modes reach the AUTs' objects through; the runner installs
    // its remote model into it.
    Inspector &objectModel() const { return m_objectModel; }

    // RunnerApplications: starting, attaching and letting go are the lifecycle's (runner.cpp).
    SharedPtr<ApplicationContext> startApplication(const QString &autCommand, const QString &host, int port,
                                                   int timeout, QString *error) override;
    SharedPtr<ApplicationContext> attachToApplication(const QString &name, const QString &host, int port,
                                                      int timeout, QString *error) override;
    SharedPtr<ApplicationContext> startLauncher(const QString &launcherName, const QString &host, int port,
                                                int timeout, const QMap<QString, QVariant> &configuration,
                                                QString *error) override;
    bool detachFromApplication(const SharedPtr<ApplicationContext> &context) override;
    SharedPtr<ApplicationContext> waitForApplicationLaunch(int timeout, QString *error) override;

    SharedPtr<ApplicationContext> defaultApplicationContext() override { return m_contexts.defaultContext(); }
    SharedPtr<ApplicationContext> applicationContext(const QString &name) override;
    // False when the context's AUT is not in the list.
    bool setApplicationContext(const SharedPtr<ApplicationContext> &context) override;
    QList<SharedPtr<ApplicationContext>> applicationContextList() override { return m_contexts.list(); }

    // True when a listed context has the same appid.
    bool isRunning(const SharedPtr<ApplicationContext> &context) override { return m_contexts.contains(context); }
    // What scripts ask about one AUT: see AutQueries.
    using Context = SharedPtr<ApplicationContext>;
    qint64 usedMemory(const Context &context) override { return m_autQueries.usedMemory(context); }
    qint64 totalTime(const Context &context) override { return m_autQueries.totalTime(context); }
    QString environmentVariable(const Context &context, const QString &name) override
    {
        return m_autQueries.environmentVariable(context, name);
    }
    QString currentWorkingDirectory(const Context &context) override
    {
        return m_autQueries.currentWorkingDirectory(context);
    }
    QString hostForContext(const Context &context) override { return m_autQueries.hostForContext(context); }
    quint16 portForContext(const Context &context) override { return m_autQueries.portForContext(context); }
    bool isFrozen(const Context &context, int seconds) override { return m_autQueries.isFrozen(context, seconds); }
    int processId(const Context &context) override { return m_autQueries.processId(context); }
    QString readStdout(const Context &context) override { return m_autQueries.readStdout(context); }
    QString readStderr(const Context &context) override { return m_autQueries.readStderr(context); }
    QString osName(const Context &context) override { return m_autQueries.osName(context); }

    // RunnerTestRun: the script's.
    void snooze(double seconds) override { m_script.snooze(seconds); }

    // RunnerArtifacts
    QString resultDirectory() override { return m_config.resultDirectory; }
    FunctionCallResult<QSharedPointer<BackgroundTask>> recordScreen(const SharedPtr<ApplicationContext> &context,
                                                                    QIODevice *output) override;
    void addVideoAttachment(TestResult *result, const QString &description, const QString &filePath,
                            const LineInfo &location, const QDateTime &stoppedAt, int durationMs) override;
    void attachFailureScreenshot(const LineInfo &location) override;

    // What the runner's own parts ask of it; scripts do not reach these.
    // Absolute path of the script; empty when none is set.
    QString currentTestCase();
    // The entry after the first "--device" of the launcher arguments.
    QString currentDevice();
    QString testCaseName();
    // The directory above the test case's directory; empty when no script is set.
    QString testSuiteName();
    TestResult *currentTestResult();
    // Dispatches what arrived on every connection.
    void readDataFromSocket();

    // The connections to the server and the AUTs: sends, calls and the incoming routes.
    AutConnections &connections() { return m_connections; }
    const AutConnections &connections() const { return m_connections; }
    void handleBroadcastMessage(const AutAddress &address, const QString &name, const ArgumentList &args);
    void callBack(const ArgumentList &args);

    // Reactions to AUT messages. Picking an object, recordings and script callbacks have no
    // machinery in this build: their reactions say at run time that the
    // message is not handled.
    void objectPicked(const QString &name);
    void recordingReceived(const AutAddress &address);
    void recordEventData(int appid, const QByteArray &event);
    // Asks every AUT for the rest of its recording ("stopRecord"); nothing while nothing records.
    void endRecording();
    void logResult(const QString &detail, const QString &message, int type);
    // Videos, failure screenshots and coverage of this run.
    RunArtifacts &artifacts() { return m_artifacts; }
    // What scripts reach on server machines.
    RemoteHost &remoteHost() { return m_remoteHost; }
    void runScriptCallback(const QString &function, const ArgumentList &objectReferences, int appid);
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

    // The run's object maps, and the lookup of objects in the AUTs (the script API's objects
    // facet).
    ObjectMaps &objectMaps() { return m_objectMaps; }
    ObjectLookup &objectLookup() { return m_objectLookup; }
    // The remote object model and the AUTs' announcements to it.
    RemoteObjectModel &remoteModel() { return m_remoteModel; }
    // Questions about one AUT and the input synthesised there.
    AutQueries &autQueries() { return m_autQueries; }
    // Which AUTs the run serves. Switching to one or removing one goes through the context
    // methods above, which also tell the IDE and the object model.
    ApplicationContexts &contexts() { return m_contexts; }
    const ApplicationContexts &contexts() const { return m_contexts; }

    // The lives of the run's AUTs: start, registration, exit and crash, closing.
    AutLifecycle &lifecycle() { return m_lifecycle; }
    // A user abort: the result says so, then the AUTs are let go.
    void cleanupClose();

    // Test case execution.
    // Runs the test case (or the interactive mode) in the event loop; its exit code.
    int exec();
    bool readSuiteConf(const QDir &suiteDir, QString *error);
    void start();
    // Ends a run that is over for good: from now on it is torn down, and the event loop ends
    // with exitCode.
    void endRun(int exitCode);
    // The test result of this run and its verdict once written.
    ResultLog &results() { return m_results; }
    const ResultLog &results() const { return m_results; }
    // The test script: its test case, its handlers of crashes and timeouts, its snoozes.
    ScriptRun &script() { return m_script; }
    // The recording in progress; the runner takes ownership. Null while nothing is recorded.
    void setEventRecorder(EventRecorder *recorder);
    EventRecorder *eventRecorder() const { return m_eventRecorder.get(); }
    // Absolute; empty until a suite configuration was read.
    QString suiteDirectory() const { return m_suiteDirectory; }
    // Writes the recorded script once the last AUT of a recording is gone.
    void finalizeConnectionClosed(const AutAddress &address);
    // The recorder of a recording, for the recording language; false when it has none.
    bool createEventRecorder();
    // A stop asked for from outside (a console signal): the report is written with a fatal
    // entry saying so, the AUTs are killed, and the process ends with code.
    void interrupted(int code);
    // The same stop asked for from another thread while this one may be busy in a script that
    // never returns to an event loop: the script is interrupted at its next statement, and
    // interrupted(code) follows as soon as it has ended.
    void requestInterrupt(int code);

    // For a test case that cannot run at all: writes its report with a fatal entry (message,
    // detail), so that the report says why. False when the report could not be written.
    bool reportNotRun(const QString &message, const QString &detail);

public slots:
    // Queued by exec(): starts the run.
    void connectToServer();
    void executeTestCase();

private:
    // Registers the routes of the messages the runner reacts to.
    void routeIncomingMessages();
    static void routeClassRegistration(Runner &runner, const AutConnections::IncomingSend &message);
    void routeUiCoverageData(const ArgumentList &args);

    friend class RunnerLifecycleRun;

    // See AutLifecycle::Run::callCrashHandler().
    AutLifecycle::Run::CrashHandling callCrashHandler();
    // Ends the event loop and the test result after the test case has run.
    void finishTestCase(bool recording);
    // Writes the recorded script over the test case's script and its gestures beside it, then
    // runs PRAVIK_RECORD_POST_COMMAND.
    void writeRecordedScript(const QString &script, const QMap<QString, QString> &gestures);
    // A message whose machinery is not in this build: logged at debug level, nothing else.
    static void notHandledYet(const QString &what);

    void init();
    // In IDE mode, tells the IDE which AUT is current.
    void printContextSwitch() const;

    static Runner *s_self;

    ProcessSettings m_process;

    RunnerMode m_runnerMode = TestCaseMode;
    RunMode *m_mode = nullptr;
    RunConfiguration m_config;
    Inspector &m_objectModel;

    ApplicationContexts m_contexts;
    // What the connections cannot settle, handed to the runner.
    std::unique_ptr<AutConnections::Events> makeConnectionEvents();
    std::unique_ptr<AutConnections::Events> m_connectionEvents{makeConnectionEvents()};
    AutConnections m_connections{m_contexts, *m_connectionEvents, this};

    ObjectMaps m_objectMaps{m_config, m_process, m_runnerMode == EmbeddedMode, m_connections, m_contexts};
    ObjectLookup m_objectLookup{m_objectMaps, m_connections, m_contexts, m_config, m_objectModel};
    ScriptRun m_script{m_config};
    RemoteObjectModel m_remoteModel{m_connections, m_contexts, m_objectLookup, m_objectModel, m_config,
                                    m_script.handlers(), [this] { error(StartError::CommunicationBroken); }};
    AutQueries m_autQueries{m_connections, m_contexts, m_objectLookup, m_remoteModel, m_objectModel};

    QThread *m_dispatcherThread = nullptr;

    // Set while the run is being torn down; from then on sanity-check failures are printed.
    bool m_tearingDown = false;
    ResultLog m_results;
    bool m_testRunning = false;
    // Set by requestInterrupt() from another thread; 0 while no stop was asked for.
    QAtomicInt m_interruptCode = 0;
    QString m_suiteDirectory;
    std::unique_ptr<EventRecorder> m_eventRecorder;
    // Scripts' own server connections, by handle, and the files behind them.
    RemoteHost m_remoteHost{m_process, [this](const QString &host, quint16 port, QString *error) {
                                return m_connections.connectToServer(host, port, error);
                            }};
    RunArtifacts m_artifacts{m_config, m_contexts,
                             [this](int appid, const QString &name, const ArgumentList &args) {
                                 return m_connections.callAut(appid, name, args);
                             }};
    // What the lifecycle cannot settle, handed to the runner.
    std::unique_ptr<AutLifecycle::Run> makeLifecycleRun();
    std::unique_ptr<AutLifecycle::Run> m_lifecycleRun{makeLifecycleRun()};
    AutLifecycle m_lifecycle{m_runnerMode, *m_lifecycleRun, m_contexts, m_connections, m_config, m_process,
                             m_results, m_artifacts, m_objectMaps, m_remoteHost, m_objectModel, this};
};

} // namespace Pravik
