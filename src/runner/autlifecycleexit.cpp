// AUTs that exit or crash.

#include "runner/autlifecycle.h"

#include "runner/applicationcontexts.h"
#include "runner/autconnections.h"
#include "runner/resultlog.h"
#include "runner/runartifacts.h"
#include "runner/runconfiguration.h"
#include "runner/runmode.h"
#include "runner/runnersocket.h"

#include "ipc/ipc.h"
#include "objectmodel/inspector.h"
#include "testlib/resulttype.h"
#include "testlib/testsettingstype.h"

#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace Pravik {

void AutLifecycle::peerConnectionClosed(const AutAddress &address, RunnerSocket *socket, bool aboutToExit)
{
    const SharedPtr<ApplicationContext> context = m_contexts.find(address.appid);
    // While the AUT waits for "exitDone" it still answers, so its video ends with its last
    // frames instead of a stop that nobody confirms.
    if (aboutToExit && m_run.scriptRunning())
        m_artifacts.stopVideoCapture(context, QStringLiteral("Video capture terminated by AUT termination"),
                         m_run.scriptErrorCallStack());
    if (aboutToExit)
        m_connections.send(address.appid, QStringLiteral("exitDone"), {});

    if (context->socket)
        m_connections.broadcast(QStringLiteral("log"), {context->socket->ipc()->appId(),
                                          QStringLiteral("<b>Exiting application</b>&nbsp;'") + context->name
                                              + QStringLiteral("'...")});

    if (m_run.scriptRunning())
        m_artifacts.stopVideoCapture(context, QStringLiteral("Video capture terminated by AUT termination"),
                         m_run.scriptErrorCallStack(), !aboutToExit);

    if (m_config.ideMode && aboutToExit && m_mode == TestCaseMode) {
        std::printf("application exited: %s:%u %d\n", qUtf8Printable(address.host), unsigned(address.port),
                    address.appid);
        std::fflush(stdout);
    }

    removeContext(address.appid);
    m_run.autGone(address);

    // The server connection may serve the AUT as well; it stays, or the whole run would end.
    if (aboutToExit || !socket || socket == m_connections.serverSocket())
        return;
    if (m_run.isRecording()) {
        // A recording keeps the connection a little longer, for the AUT's last events.
        QPointer<RunnerSocket> later(socket);
        QTimer::singleShot(autPmTimeout(), m_timerParent, [later] {
            if (later)
                later->close();
        });
    } else {
        socket->close();
    }
}

void AutLifecycle::appCrashed(const AutAddress &address, const QString &crashText)
{
    if (m_run.mode() && m_run.mode()->applicationCrashed(address, crashText))
        return;
    if (!m_results.result())
        return;
    if (address.appid >= 0) {
        if (m_crashedAppIds.contains(address.appid))
            return;
        m_crashedAppIds.insert(address.appid);
    }
    const SharedPtr<ApplicationContext> context = m_contexts.find(address.appid);
    if (m_run.endingAuts()) {
        // The script's verdict stands: the crash is the application's fault, told on its own.
        const QString aut = context->appid != -1 ? context->description() : QStringLiteral("an AUT");
        m_run.logResult(QStringLiteral("Test '%1' finished; then %2 crashed while it was being ended\n%3")
                            .arg(TestSettingsType::testCaseName(), aut, crashText),
                        QStringLiteral("AUT crashed while being ended"), int(ResultType::Warning));
        forgetCrashedAut(context, address);
        return;
    }
    if (context->appid != -1 && m_run.scriptRunning())
        m_artifacts.stopVideoCapture(context, QStringLiteral("Video capture terminated by AUT crash"),
                                     m_run.scriptErrorCallStack(), true);

    switch (m_run.callCrashHandler()) {
    case Run::CrashHandling::Handled:
        // The handler stands in for the report entry, not for the AUT: a dead AUT that
        // stayed listed would look running to the script and take its requests.
        forgetCrashedAut(context, address);
        return;
    case Run::CrashHandling::RunEnded:
        return;
    case Run::CrashHandling::NoHandler:
        break;
    }

    const QString text = context->appid != -1
                             ? QStringLiteral("Test '%1' aborted because %2 crashed\n%3")
                                   .arg(TestSettingsType::testCaseName(), context->description(), crashText)
                             : QStringLiteral("Test '%1' aborted because an AUT crashed\n%2").arg(TestSettingsType::testCaseName(), crashText);
    m_run.logResult(text, QStringLiteral("AUT Crashed"), 8);
    if (m_run.isRecording()) {
        // Each event came as it happened: the script is written with everything before the crash.
        std::fprintf(stderr, "The application crashed while it was recorded; the recorded script keeps what was "
                             "recorded before the crash.\n");
        std::fflush(stderr);
    }
    forgetCrashedAut(context, address);
    m_objectModel.setLastError(ErrorCode::AutCrashed, QStringLiteral("AUT Crashed"));
}

void AutLifecycle::forgetCrashedAut(const SharedPtr<ApplicationContext> &context, const AutAddress &address)
{
    // The server connection may serve the AUT as well; it stays, or the whole run would end.
    if (context->socket && context->socket != m_connections.serverSocket())
        context->socket->close();
    removeContext(address.appid);
    m_run.autGone(address);
}

} // namespace Pravik
