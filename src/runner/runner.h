#pragma once

#include "interpreter/applicationcontext.h"
#include "interpreter/eventrecorder.h"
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
#include "runner/runapplications.h"
#include "runner/runconfiguration.h"
#include "runner/scriptrun.h"
#include "runner/runmode.h"
#include "runner/runnermode.h"
#include "runner/runrecording.h"
#include "runner/runnersocketinterface.h"
#include "runner/runnerexport.h"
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

    QThread *dispatcherThread() const { return m_dispatcherThread; }

    // The runner as the script interpreter sees it: the services that serve a facet alone
    // stand for it, the runner for the rest.
    RunnerFacets facets() { return {&m_objectModel, &m_applications, &m_objectLookup, &m_remoteHost, this, this}; }
    // The object model scripts and modes reach the AUTs' objects through; the runner installs
    // its remote model into it.
    Inspector &objectModel() const { return m_objectModel; }

    // RunnerTestRun: the script's.
    void snooze(double seconds) override { m_script.snooze(seconds); }
    void addStep(TestStep step) override;

    // RunnerArtifacts
    QString resultDirectory() override { return m_config.resultDirectory; }
    FunctionCallResult<QSharedPointer<BackgroundTask>> recordScreen(const SharedPtr<ApplicationContext> &context,
                                                                    QIODevice *output) override;
    void addVideoAttachment(TestResult *result, const QString &description, const QString &filePath,
                            const LineInfo &location, const QDateTime &stoppedAt, int durationMs) override;
    void attachFailureScreenshot(const LineInfo &location) override;
    QString tracePicture(const QString &action) override;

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
    // Which AUTs the run serves. Switching to one or removing one goes through applications(),
    // which also tells the IDE and the object model.
    ApplicationContexts &contexts() { return m_contexts; }
    const ApplicationContexts &contexts() const { return m_contexts; }

    // The lives of the run's AUTs: start, registration, exit and crash, closing.
    AutLifecycle &lifecycle() { return m_lifecycle; }
    // The AUTs as scripts see them: starting, attaching, switching, asking about one.
    RunApplications &applications() { return m_applications; }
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
    // endRun(), then the process ends at once (see ProcessExit).
    void endProcess(int exitCode);
    // The test result of this run and its verdict once written.
    ResultLog &results() { return m_results; }
    const ResultLog &results() const { return m_results; }
    // The test script: its test case, its handlers of crashes and timeouts, its snoozes.
    ScriptRun &script() { return m_script; }
    // The recording of a test case and its recorded script.
    RunRecording &recording() { return m_recording; }
    // Absolute; empty until a suite configuration was read.
    QString suiteDirectory() const { return m_suiteDirectory; }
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
    void routeUiCoverageData(const ArgumentList &args);

    friend class RunnerLifecycleRun;

    // See AutLifecycle::Run::callCrashHandler().
    AutLifecycle::Run::CrashHandling callCrashHandler();
    // Ends the event loop and the test result after the test case has run.
    void finishTestCase(bool recording);
    // A message whose machinery is not in this build: logged at debug level, nothing else.
    static void notHandledYet(const QString &what);

    void init();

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
    // The test case has finished and its AUTs are being ended.
    bool m_endingAuts = false;
    // Set by requestInterrupt() from another thread; 0 while no stop was asked for.
    QAtomicInt m_interruptCode = 0;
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
    // What the lifecycle cannot settle, handed to the runner.
    std::unique_ptr<AutLifecycle::Run> makeLifecycleRun();
    std::unique_ptr<AutLifecycle::Run> m_lifecycleRun{makeLifecycleRun()};
    AutLifecycle m_lifecycle{m_runnerMode, *m_lifecycleRun, m_contexts, m_connections, m_config, m_process,
                             m_results, m_artifacts, m_objectMaps, m_remoteHost, m_objectModel, this};
    RunApplications m_applications{m_contexts, m_config, m_lifecycle, m_autQueries, m_remoteModel};
};

} // namespace Pravik
