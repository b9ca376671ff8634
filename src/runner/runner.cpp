/*
 * Constructs and tears down the Runner and answers its test-run and artifact interfaces, mostly by
 * handing work to m_artifacts together with the current test result, and configuration questions
 * to m_config. The test-case constructor fills the configuration from its arguments, reruns the
 * web check and starts the dispatcher thread on which screen capture workers run. The destructor
 * closes the session first, so the AUTs and the result are gone before that thread is stopped.
 */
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

// Logs warnings and above by default, so the destructor's warning shows without enabling the
// category.
Q_LOGGING_CATEGORY(lifetimeTrace, "pravik.runner.exec", QtWarningMsg)

} // namespace

Runner::Runner(RunnerMode mode, const ProcessSettings &process)
    : RunSession(mode, process)
{
}

Runner::Runner(const QStringList &reportGenerators, const QString &aut, const QStringList &wrappers,
               const QStringList &testData, bool debug, const ProcessSettings &process)
    : RunSession(TestCaseMode, process)
{
    m_config.aut = aut;
    m_config.defaultWrappers = wrappers;
    m_config.testData = testData;
    m_config.reportGenerators = reportGenerators;
    m_config.debugLevel = debug ? 1 : 0;
    // The session ran the web check on an empty configuration.
    applyWebCheck();
    m_dispatcherThread = new QThread;
    m_dispatcherThread->setObjectName(QStringLiteral("RunnerDispatcher"));
    m_dispatcherThread->start(QThread::InheritPriority);
}

Runner::~Runner()
{
    // The run's AUTs and result go before the dispatcher thread does.
    closeSession();
    if (m_dispatcherThread) {
        m_dispatcherThread->quit();
        // Waits at most 5000 ms; the thread is deleted only when it finished within that time.
        if (!m_dispatcherThread->wait(5000))
            qCWarning(lifetimeTrace, "Runner::~Runner: Dispatcher thread did not terminate cleanly");
        else
            delete m_dispatcherThread;
        // A thread that still runs is left to the end of the process: deleting a running
        // QThread aborts.
        m_dispatcherThread = nullptr;
    }
}

void Runner::addReportGenerator(const QString &name, const QString &target)
{
    // ("html", "out") gives "html,out"; an empty target gives just "html", the two forms
    // RunConfiguration documents.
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
    // With {"--device", "emu1"} the answer is "emu1"; a "--device" that is the last entry has no
    // value and gives an empty string.
    if (at < 0 || at + 1 >= m_config.launcherArguments.size())
        return QString();
    return m_config.launcherArguments.at(at + 1);
}

QString Runner::testSuiteName()
{
    return m_config.testSuiteName();
}

void Runner::addStep(TestStep step)
{
    TestResult *result = currentTestResult();
    // Steps reported while the session tears down, or when there is no result, are dropped.
    if (!isTearingDown() && result)
        result->addStep(std::move(step));
}

FunctionCallResult<QSharedPointer<BackgroundTask>> Runner::recordScreen(const SharedPtr<ApplicationContext> &context,
                                                                        QIODevice *output)
{
    // The runner is the capture's parent, and its worker runs on the dispatcher thread, which is
    // null for a runner built with the mode-only constructor.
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
