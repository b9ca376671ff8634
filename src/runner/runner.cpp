#include "runner/runner.h"

#include "interpreter/backgroundtask.h"
#include "interpreter/scriptedobjectmap.h"
#include "interpreter/eventrecorder.h"
#include "interpreter/scripttestcase.h"
#include "objectmodel/inspector.h"
#include "objectmodel/objectmap.h"
#include "runner/runnersocket.h"
#include "testlib/testresult.h"
#include "testlib/testsettingstype.h"

#include <QDebug>
#include <QDir>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <utility>

namespace Pravik {

namespace {

Q_LOGGING_CATEGORY(lifetimeTrace, "pravik.runner.exec", QtWarningMsg)

} // namespace

// What the lifecycle of the run's AUTs asks of the runner.
class RunnerLifecycleRun : public AutLifecycle::Run
{
public:
    explicit RunnerLifecycleRun(Runner &runner)
        : m_runner(runner)
    {
    }

    RunMode *mode() const override { return m_runner.m_mode; }
    bool isTearingDown() const override { return m_runner.m_tearingDown; }
    void setTearingDown() override { m_runner.m_tearingDown = true; }
    bool scriptRunning() const override { return m_runner.m_script.isRunning(); }
    std::vector<LineInfo> scriptErrorCallStack() const override { return m_runner.m_script.errorCallStack(); }
    bool testRunning() const override { return m_runner.m_testRunning; }
    bool endingAuts() const override { return m_runner.m_endingAuts; }
    void startTestCase() override { m_runner.executeTestCase(); }
    bool introduceAut(const SharedPtr<ApplicationContext> &context, const QStringList &wrappers) override
    {
        const bool wrapped = ScriptRun::initWrappers(wrappers, m_runner.m_results.result());
        m_runner.m_remoteModel.registerApplication(context);
        return wrapped;
    }
    void fatal(int code, const QString &aut) override { m_runner.error(code, aut); }
    CrashHandling callCrashHandler() override { return m_runner.callCrashHandler(); }
    void logResult(const QString &detail, const QString &message, int type) override
    {
        m_runner.logResult(detail, message, type);
    }
    bool isRecording() const override { return m_runner.m_recording.recorder() != nullptr; }
    bool createEventRecorder() override { return m_runner.m_recording.createRecorder(); }
    void removeContext(int appid) override { m_runner.m_applications.removeApplicationContext(appid); }
    void autGone(const AutAddress &address) override
    {
        if (!(m_runner.m_mode && m_runner.m_mode->connectionClosed(address)))
            m_runner.m_recording.autGone();
    }
    void contextSwitched() override { m_runner.m_applications.printContextSwitch(); }

private:
    Runner &m_runner;
};

std::unique_ptr<AutLifecycle::Run> Runner::makeLifecycleRun()
{
    return std::make_unique<RunnerLifecycleRun>(*this);
}

Runner *Runner::s_self = nullptr;

// The object model's entry is one per process: the objects and classes that scripts hold
// reach their model's member calls through it, and outlive any runner.
Runner::Runner(RunnerMode mode, const ProcessSettings &process)
    : m_process(process), m_runnerMode(mode), m_objectModel(*Inspector::self())
{
    init();
    if (mode == EmbeddedMode) {
        TestSettingsType::s_testCaseName = QStringLiteral("<embedded>");
        m_objectMaps.setObjectMap(std::make_unique<ObjectMap>());
    }
}

Runner::Runner(const QStringList &reportGenerators, const QString &aut, const QStringList &wrappers,
               const QStringList &testData, bool debug, const ProcessSettings &process)
    : m_process(process), m_runnerMode(TestCaseMode), m_objectModel(*Inspector::self())
{
    m_config.aut = aut;
    m_config.defaultWrappers = wrappers;
    m_config.testData = testData;
    m_config.reportGenerators = reportGenerators;
    m_config.debugLevel = debug ? 1 : 0;
    init();
    m_dispatcherThread = new QThread;
    m_dispatcherThread->setObjectName(QStringLiteral("RunnerDispatcher"));
    m_dispatcherThread->start(QThread::InheritPriority);
}

Runner::~Runner()
{
    if (s_self == this)
        s_self = nullptr;
    m_objectMaps.clear();
    m_script.reset();
    // A result still held (the run ended without finishing its test case) writes its report now.
    m_results.release();
    m_remoteModel.uninstall();
    // The server lets go of the AUTs of this run before the connections go.
    m_lifecycle.close();
    // The server connection ends with the runner; that is no lost connection.
    m_connections.dropServerSocket();
    if (m_dispatcherThread) {
        m_dispatcherThread->quit();
        if (!m_dispatcherThread->wait(5000))
            qCWarning(lifetimeTrace, "Runner::~Runner: Dispatcher thread did not terminate cleanly");
        else
            delete m_dispatcherThread;
        // A thread that still runs is left to the end of the process: deleting a running
        // QThread aborts.
        m_dispatcherThread = nullptr;
    }
}

void Runner::init()
{
    m_objectMaps.clear();
    s_self = this;
    applyWebCheck();
    routeIncomingMessages();
}

Runner *Runner::self()
{
    return s_self;
}

void Runner::addReportGenerator(const QString &name, const QString &target)
{
    m_config.reportGenerators.append(target.isEmpty() ? name : name + QLatin1Char(',') + target);
}

QString Runner::currentTestCase()
{
    if (m_config.testCaseScript.filePath().isEmpty())
        return QString();
    return m_config.testCaseScript.absoluteFilePath();
}

QString Runner::currentDevice()
{
    const int at = m_config.launcherArguments.indexOf(QStringLiteral("--device"));
    if (at < 0 || at + 1 >= m_config.launcherArguments.size())
        return QString();
    return m_config.launcherArguments.at(at + 1);
}

QString Runner::testCaseName()
{
    return TestSettingsType::testCaseName();
}

QString Runner::testSuiteName()
{
    return m_config.testSuiteName();
}

TestResult *Runner::currentTestResult()
{
    return m_results.result();
}

void Runner::addStep(TestStep step)
{
    TestResult *result = currentTestResult();
    if (!m_tearingDown && result)
        result->addStep(std::move(step));
}

void Runner::logResult(const QString &detail, const QString &message, int type)
{
    if (m_tearingDown)
        return;
    TestResult *result = currentTestResult();
    if (!result) {
        qCDebug(lifetimeTrace).noquote() << "no test result to log to:" << message << detail;
        return;
    }
    result->addResult(static_cast<ResultType>(type), message, detail, m_script.debuggerPosition(), QString(), -1);
}

FunctionCallResult<QSharedPointer<BackgroundTask>> Runner::recordScreen(const SharedPtr<ApplicationContext> &context,
                                                                        QIODevice *output)
{
    return m_artifacts.recordScreen(context, output, this, m_dispatcherThread);
}

void Runner::addVideoAttachment(TestResult *result, const QString &description, const QString &filePath,
                                const LineInfo &location, const QDateTime &stoppedAt, int durationMs)
{
    m_artifacts.addVideo(result, description, filePath, location, stoppedAt, durationMs);
}

void Runner::attachFailureScreenshot(const LineInfo &location)
{
    m_artifacts.attachFailureScreenshot(m_results.result(), location);
}

QString Runner::tracePicture(const QString &action)
{
    return m_artifacts.tracePicture(m_results.result(), action);
}

} // namespace Pravik
