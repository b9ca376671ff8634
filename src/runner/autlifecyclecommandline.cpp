// The AUT given on the command line: started over the server connection before the script
// runs, and watched until it registers.

#include "runner/autlifecycle.h"

#include "runner/applicationcontexts.h"
#include "runner/autconnections.h"
#include "runner/eventloopquit.h"
#include "runner/outputline.h"
#include "runner/resultlog.h"
#include "runner/runconfiguration.h"
#include "runner/runnersocket.h"

#include "ipc/ipc.h"
#include "testlib/testresult.h"

#include <QTimer>

#include <cstdio>

namespace Pravik {

namespace {

// "key=value" entries; an entry without "=" is a key with an empty value.
QMap<QString, QVariant> keyValueMap(const QStringList &entries)
{
    QMap<QString, QVariant> map;
    for (const QString &entry : entries) {
        const int equals = entry.indexOf(QLatin1Char('='));
        if (equals < 0)
            map.insert(entry, QString());
        else
            map.insert(entry.left(equals), entry.mid(equals + 1));
    }
    return map;
}

} // namespace

void AutLifecycle::runApplication(const QString &autCommand)
{
    m_runState = RunState::Idle;
    m_connections.blockProcessSend(true);
    if (autCommand.startsWith(QLatin1String("__pravik__vncaut")))
        m_visualAut = true;
    RunnerSocket *server = m_connections.defaultSocket();
    const ArgumentList args = getRunApplicationArguments(server->ipc()->appId(), autCommand);
    if (m_run.isTearingDown()) {
        m_connections.blockProcessSend(false);
        return;
    }

    if (m_contexts.current()->appid < 0) {
        const QVariant answer = m_connections.call(QStringLiteral("run"), args);
        if (m_run.isTearingDown()) {
            m_connections.blockProcessSend(false);
            return;
        }
        bool isNumber = false;
        const int answeredId = answer.toInt(&isNumber);
        SharedPtr<ApplicationContext> context(new ApplicationContext(answer.isValid() && isNumber ? answeredId : -1,
                                                                     QString()));
        context->socket = server;
        m_contexts.setCurrent(context);
    }
    if (!initCurrentApplicationContext(autCommand)) {
        m_connections.blockProcessSend(false);
        return;
    }
    m_contexts.setDefaultContext(m_contexts.current());
    m_contexts.setMain(m_contexts.current());

    m_connections.blockProcessSend(false);
    m_run.contextSwitched();
    watchStart();
    // The registration starts the test case from inside this wait; its outcome is the start
    // timer's business.
    waitForAppContextInited(m_contexts.current(), -1);

    if (m_visualAut) {
        const FunctionCallResult<void> setUp = connectToRemote(m_contexts.current(), keyValueMap(launcherArguments()));
        if (setUp.failed())
            writeOutputLine(stdout, QStringLiteral("Visual AUT initialization failed: ") + setUp.errorText());
    }
    // In IDE mode the registration itself announced the AUT, once: a second line would read as
    // a second application to whoever parses them.
    m_visualAut = false;
}

void AutLifecycle::watchStart()
{
    if (!m_startTimer) {
        m_startTimer = new QTimer(m_timerParent);
        m_startTimer->setObjectName(QStringLiteral("autStartTimer"));
        m_startTimer->setSingleShot(true);
        QObject::connect(m_startTimer, &QTimer::timeout, m_startTimer, [this] { startTimedOut(); });
    }
    // The registration may have come with the answer to "run" and been handled already;
    // watching for it then would only end a good run.
    if (m_runState == RunState::Registered)
        return;
    m_startTimer->start(autTimeoutSeconds() * 1000);
    m_runState = RunState::AwaitingRegistration;
}

void AutLifecycle::startTimedOut()
{
    if (m_run.isTearingDown())
        return;
    if (m_runState != RunState::AwaitingRegistration) {
        m_startTimer->stop();
        m_runState = RunState::GivenUp;
        m_run.setTearingDown();
        quitEventLoop(-1);
        return;
    }

    const bool interactiveMode =
        m_mode == ApplicationStarterMode || m_mode == RecorderMode || m_mode == ApplicationInspectorMode;
    const QString earlyExit = m_earlyExitTexts.take(m_contexts.main()->appid);
    const auto reasonOfTimeout = [this] {
        const QString why =
            registrationDiagnosis(m_connections.defaultSocket(), m_contexts.main()->appid);
        return why.isEmpty() ? QString() : QStringLiteral("\nThe reason: ") + why;
    };
    if (!interactiveMode && m_results.result()) {
        const QString detail =
            !earlyExit.isEmpty()
                ? QStringLiteral("Application '%1' couldn't be started: %2").arg(m_config.aut, earlyExit)
                : QStringLiteral("Application '") + m_config.aut
                      + QStringLiteral("' couldn't be started. Starting application timed out after ")
                      + QString::number(autTimeoutSeconds())
                      + QStringLiteral("s. Could not hook into the AUT. You may be able to find more "
                                       "information in the pravikserver output.")
                      + QStringLiteral("You may have to exit the AUT manually.") + reasonOfTimeout();
        m_results.result()->addResult(ResultType::Fatal, QStringLiteral("Starting application"), detail, LineInfo(),
                                QString(), -1);
        m_results.result()->addResult(ResultType::EndOfTest, QStringLiteral("End of test"),
                                QStringLiteral("Giving up after error"), LineInfo(), QString(), -1);
        m_results.release();
    }
    // The interactive modes keep their terminal report to themselves: it is dropped unwritten.
    m_results.abandon();

    if (!m_pendingSanityMessage.isEmpty()) {
        writeOutputLine(stdout, QStringLiteral("sanitycheckfailed:%1:%2")
                                    .arg(QString::number(m_contexts.current()->appid), m_pendingSanityMessage));
        m_pendingSanityMessage.clear();
    }
    // A program that never registered is of no use to anyone; let go, it would run on after
    // the run, out of reach. The server ends it (TERM, KILL after its grace period).
    RunnerSocket *server = m_connections.defaultSocket();
    if (server && server->isOpen() && m_contexts.main()->appid >= 0) {
        // Answered once the program has ended; a server that cannot is no reason to stop here.
        bool failed = false;
        server->ipc()->call(QStringLiteral("killProcesses"), {m_contexts.main()->appid}, &failed);
    }
    close();
    m_startTimer->start(500);
    m_runState = RunState::ClosingAfterTimeout;
}

} // namespace Pravik
