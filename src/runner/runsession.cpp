#include "runner/runsession.h"

#include "runner/eventloopquit.h"

#include "objectmodel/inspector.h"
#include "objectmodel/objectmap.h"
#include "testlib/testresult.h"
#include "testlib/testsettingstype.h"
#include "testlib/testsuite.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLoggingCategory>
#include <QTimer>

namespace Pravik {

namespace {

Q_LOGGING_CATEGORY(sessionTrace, "pravik.runner.exec", QtWarningMsg)

const char *interactiveTestCaseName(RunnerMode mode)
{
    switch (mode) {
    case ApplicationStarterMode:
        return "appstarter";
    case RecorderMode:
        return "recorder";
    case ApplicationInspectorMode:
        return "appinspector";
    default:
        return nullptr;
    }
}

} // namespace

// What the lifecycle of the run's AUTs asks of the session.
class SessionLifecycleRun : public AutLifecycle::Run
{
public:
    explicit SessionLifecycleRun(RunSession &session)
        : m_session(session)
    {
    }

    RunMode *mode() const override { return m_session.m_mode; }
    bool isTearingDown() const override { return m_session.m_tearingDown; }
    void setTearingDown() override { m_session.m_tearingDown = true; }
    bool scriptRunning() const override { return m_session.m_script.isRunning(); }
    std::vector<LineInfo> scriptErrorCallStack() const override { return m_session.m_script.errorCallStack(); }
    bool testRunning() const override { return m_session.m_testRunning; }
    bool endingAuts() const override { return m_session.m_endingAuts; }
    void startTestCase() override { m_session.startTestCase(); }
    bool introduceAut(const SharedPtr<ApplicationContext> &context, const QStringList &wrappers) override
    {
        const bool wrapped = ScriptRun::initWrappers(wrappers, m_session.m_results.result());
        m_session.m_remoteModel.registerApplication(context);
        return wrapped;
    }
    void fatal(int code, const QString &aut) override { m_session.error(code, aut); }
    CrashHandling callCrashHandler() override { return m_session.callCrashHandler(); }
    void logResult(const QString &detail, const QString &message, int type) override
    {
        m_session.logResult(detail, message, type);
    }
    bool isRecording() const override { return m_session.m_recording.recorder() != nullptr; }
    bool createEventRecorder() override { return m_session.m_recording.createRecorder(); }
    void removeContext(int appid) override { m_session.m_applications.removeApplicationContext(appid); }
    void autGone(const AutAddress &address) override
    {
        if (!(m_session.m_mode && m_session.m_mode->connectionClosed(address)))
            m_session.m_recording.autGone();
    }
    void contextSwitched() override { m_session.m_applications.printContextSwitch(); }

private:
    RunSession &m_session;
};

std::unique_ptr<AutLifecycle::Run> RunSession::makeLifecycleRun()
{
    return std::make_unique<SessionLifecycleRun>(*this);
}

// The object model's entry is one per process: the objects and classes that scripts hold
// reach their model's member calls through it, and outlive any session.
RunSession::RunSession(RunnerMode mode, const ProcessSettings &process)
    : m_process(process), m_runnerMode(mode), m_objectModel(*Inspector::self())
{
    m_objectMaps.clear();
    if (mode == EmbeddedMode) {
        TestSettingsType::s_testCaseName = QStringLiteral("<embedded>");
        m_objectMaps.setObjectMap(std::make_unique<ObjectMap>());
    }
    applyWebCheck();
    routeIncomingMessages();
}

RunSession::~RunSession()
{
    closeSession();
}

void RunSession::closeSession()
{
    if (m_closed)
        return;
    m_closed = true;
    m_objectMaps.clear();
    m_script.reset();
    // A result still held (the run ended without finishing its test case) writes its report now.
    m_results.release();
    m_remoteModel.uninstall();
    // The server lets go of the AUTs of this run before the connections go.
    m_lifecycle.close();
    // The server connection ends with the session; that is no lost connection.
    m_connections.dropServerSocket();
}

QString RunSession::testCaseName()
{
    return TestSettingsType::testCaseName();
}

TestResult *RunSession::currentTestResult()
{
    return m_results.result();
}

void RunSession::logResult(const QString &detail, const QString &message, int type)
{
    if (m_tearingDown)
        return;
    TestResult *result = currentTestResult();
    if (!result) {
        qCDebug(sessionTrace).noquote() << "no test result to log to:" << message << detail;
        return;
    }
    result->addResult(static_cast<ResultType>(type), message, detail, m_script.debuggerPosition(), QString(), -1);
}

int RunSession::exec()
{
    // A configuration run tests nothing and reports nothing.
    if (m_runnerMode != RemoteConfigurationMode) {
        const char *name = interactiveTestCaseName(m_runnerMode);
        const bool opened = name ? m_results.open(QLatin1String(name), {QStringLiteral("stdout,/dev/stderr")})
                                 : m_results.open(testCaseName(), m_config.reportGenerators);
        // A run whose report cannot be written must not pass for a run that went well.
        if (!opened)
            return -1;
    }
    QTimer::singleShot(0, this, &RunSession::connectToServer);
    return QCoreApplication::exec();
}

bool RunSession::readSuiteConf(const QDir &suiteDir, QString *error)
{
    const TestSuite suite(suiteDir, m_process.settingsGroup);
    if (suite.hasConfigLoadError()) {
        if (error)
            *error = suite.configLoadErrorMsg();
        return false;
    }

    m_suiteDirectory = suiteDir.absolutePath();
    m_config.applySuite(suite, suiteDir);
    // What suite.conf says of naming, subprocesses, the allow-list and the launcher holds for
    // the rest of this session's life.
    m_process.namingScheme = suite.namingScheme();
    m_process.hookSubProcesses = suite.hookSubProcesses();
    m_process.useWhiteList = suite.useWhiteList();
    m_process.defaultLauncher = suite.applicationLauncher();
    m_process.defaultLauncherArguments = suite.applicationLauncherArgs();

    TestSettingsType::initialize(currentTestResult(), m_config.defaultWrappers, suite.testSettingsValues(),
                                 suite.passwords());
    return true;
}

void RunSession::connectToServer()
{
    // The run needs its server even when no AUT is started: without one the fatal path ends it.
    m_connections.defaultSocket();
    if (m_tearingDown)
        return;
    start();
}

void RunSession::start()
{
    if (m_mode && m_mode->start())
        return;
    if (m_config.aut.isEmpty())
        QTimer::singleShot(0, this, [this] { startTestCase(); });
    else
        m_lifecycle.runApplication(m_config.aut);
}

void RunSession::endRun(int exitCode)
{
    m_tearingDown = true;
    quitEventLoop(exitCode);
}

} // namespace Pravik
