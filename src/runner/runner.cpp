#include "runner/runner.h"

#include "interpreter/scriptedobjectmap.h"
#include "interpreter/eventrecorder.h"
#include "interpreter/scripttestcase.h"
#include "objectmodel/objectmap.h"
#include "runner/runnersocket.h"
#include "testlib/testresult.h"
#include "testlib/testsettingstype.h"

#include <QDebug>
#include <QDir>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

namespace Pravik {

namespace {

Q_LOGGING_CATEGORY(lifetimeTrace, "pravik.runner.exec", QtWarningMsg)

} // namespace

Runner *Runner::s_self = nullptr;
QString Runner::s_serverHost;
quint16 Runner::s_serverPort = 0;
QString Runner::s_settingsGroup;
QString Runner::s_debugLogOptions;
QString Runner::s_url;
int Runner::s_namingScheme = 0;
bool Runner::s_useWaitFor = false;
bool Runner::s_useWhiteList = false;
bool Runner::s_useScriptedObjectMap = false;
bool Runner::s_hookSub = false;
QString Runner::s_defaultLauncher;
QStringList Runner::s_defaultLauncherArguments;

Runner::Runner(RunnerMode mode)
    : m_runnerMode(mode)
{
    init();
    if (mode == EmbeddedMode) {
        TestSettingsType::s_testCaseName = QStringLiteral("<embedded>");
        m_objectMap = std::make_unique<ObjectMap>();
    }
}

Runner::Runner(RunnerMode mode, const QStringList &arguments)
    : Runner(mode)
{
    m_configurationArguments = arguments;
}

Runner::Runner(const QStringList &reportGenerators, const QString &aut, const QStringList &wrappers,
               const QStringList &testData, bool debug)
    : m_runnerMode(TestCaseMode)
    , m_aut(aut)
    , m_defaultWrappers(wrappers)
    , m_testData(testData)
    , m_reportGenerators(reportGenerators)
    , m_debugLevel(debug ? 1 : 0)
{
    init();
    m_dispatcherThread = new QThread;
    m_dispatcherThread->setObjectName(QStringLiteral("RunnerDispatcher"));
    m_dispatcherThread->start(QThread::InheritPriority);
}

Runner::~Runner()
{
    if (s_self == this)
        s_self = nullptr;
    m_objectMap.reset();
    m_scriptedObjectMap.reset();
    delete m_scriptTestCase;
    m_scriptTestCase = nullptr;
    m_droppedScriptTestCase.reset();
    // A result still held (the run ended without finishing its test case) writes its report now.
    releaseTestResult();
    destroyRemoteInspector();
    // The server lets go of the AUTs of this run before the connections go.
    close();
    // The server connection ends with the runner; that is no lost connection.
    delete m_serverSocket;
    m_serverSocket = nullptr;
    // Unexported UI coverage results are warned about here once coverage is collected.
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
    const SharedPtr<ApplicationContext> empty = ApplicationContext::empty();
    m_currentAppContext = empty;
    m_defaultAppContext = empty;
    m_mainAppContext = empty;
    m_objectMap.reset();
    m_scriptedObjectMap.reset();
    m_scriptedObjectMapTried = false;
    s_self = this;
    applyWebCheck();
    m_snoozeFactor = 1.0;
    m_objectModelObserver = nullptr;
    m_explicitAutStart = false;
    m_retryCount = 0;
    m_testSuiteVersion = -1;
    m_serverSocket = nullptr;
    m_processSendBlocked = false;
    m_contextFixated = false;
    if (!m_finishTimer) {
        m_finishTimer = new QTimer(this);
        m_finishTimer->setSingleShot(true);
        connect(m_finishTimer, &QTimer::timeout, this, &Runner::abortWaitForFinish);
    }
}

Runner *Runner::self()
{
    return s_self;
}

void Runner::setServerHost(const QString &host)
{
    s_serverHost = host;
}

QString Runner::getServerHost()
{
    return s_serverHost.isEmpty() ? QStringLiteral("127.0.0.1") : s_serverHost;
}

void Runner::setServerPort(quint16 port)
{
    s_serverPort = port;
}

quint16 Runner::getServerPort()
{
    return s_serverPort == 0 ? DefaultServerPort : s_serverPort;
}

void Runner::setSettingsGroup(const QString &group)
{
    s_settingsGroup = group;
}

QString Runner::getSettingsGroup()
{
    return s_settingsGroup;
}

void Runner::setDebugLogOptions(const QString &options)
{
    s_debugLogOptions = options;
}

QString Runner::debugLogOptions()
{
    return s_debugLogOptions;
}

void Runner::setUrl(const QString &url)
{
    s_url = url;
}

QString Runner::url()
{
    return s_url;
}

void Runner::setNaming(int scheme)
{
    s_namingScheme = scheme;
}

int Runner::namingScheme()
{
    return s_namingScheme;
}

void Runner::setUseWaitFor(bool on)
{
    s_useWaitFor = on;
}

bool Runner::useWaitFor()
{
    return s_useWaitFor;
}

void Runner::setUseWhiteList(bool on)
{
    s_useWhiteList = on;
}

bool Runner::useWhiteList()
{
    return s_useWhiteList;
}

void Runner::setUseScriptedObjectMap(bool on)
{
    s_useScriptedObjectMap = on;
}

bool Runner::useScriptedObjectMap()
{
    return s_useScriptedObjectMap;
}

void Runner::setHookSubProcesses(bool on)
{
    s_hookSub = on;
}

bool Runner::hookSubProcesses()
{
    return s_hookSub;
}

void Runner::setDefaultLauncher(const QString &launcher, const QStringList &arguments)
{
    s_defaultLauncher = launcher;
    s_defaultLauncherArguments = arguments;
}

QString Runner::defaultLauncher()
{
    return s_defaultLauncher;
}

QStringList Runner::defaultLauncherArguments()
{
    return s_defaultLauncherArguments;
}

void Runner::addReportGenerator(const QString &name, const QString &target)
{
    m_reportGenerators.append(target.isEmpty() ? name : name + QLatin1Char(',') + target);
}

bool Runner::setScenarioIndices(const QStringList &indices)
{
    m_scenarioIndices.clear();
    for (const QString &entry : indices) {
        bool ok = false;
        const uint index = entry.toUInt(&ok, 10);
        if (!ok) {
            m_scenarioIndices.clear();
            return false;
        }
        m_scenarioIndices.push_back(index);
    }
    return true;
}

QStringList Runner::wrappersForApplication(const QString &name) const
{
    if (TestSettingsType::haveAUTWrappers(name))
        return TestSettingsType::getAUTWrappers(name);
    return m_defaultWrappers;
}

void Runner::applyWebCheck()
{
    if (m_aut.isEmpty() && m_defaultWrappers.contains(QStringLiteral("Web"), Qt::CaseSensitive))
        m_aut = QStringLiteral("__pravik__webhook");
}

QString Runner::currentTestCase()
{
    if (m_testCaseScriptFile.filePath().isEmpty())
        return QString();
    return m_testCaseScriptFile.absoluteFilePath();
}

QString Runner::currentDevice()
{
    const int at = m_launcherArgs.indexOf(QStringLiteral("--device"));
    if (at < 0 || at + 1 >= m_launcherArgs.size())
        return QString();
    return m_launcherArgs.at(at + 1);
}

QString Runner::testCaseName()
{
    return TestSettingsType::testCaseName();
}

QString Runner::testSuiteName()
{
    if (m_testCaseScriptFile.filePath().isEmpty())
        return QString();
    return QFileInfo(QDir::cleanPath(m_testCaseScriptFile.absolutePath() + QStringLiteral("/.."))).fileName();
}

} // namespace Pravik
