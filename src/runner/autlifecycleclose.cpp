// Letting go of AUTs: all of them at the end of a run or on a fatal end, one on a detach.

#include "runner/autlifecycle.h"

#include "runner/applicationcontexts.h"
#include "runner/autconnections.h"
#include "runner/outputline.h"
#include "runner/runconfiguration.h"
#include "runner/runnersocket.h"
#include "runner/remotehost.h"

#include "interpreter/backgroundtask.h"
#include "ipc/ipc.h"

#include <QLoggingCategory>

namespace Pravik {

namespace {
Q_LOGGING_CATEGORY(closeTrace, "pravik.runner.start", QtWarningMsg)
}

void AutLifecycle::close()
{
    qCDebug(closeTrace) << "Disconnecting from all running AUTs";
    for (const SharedPtr<ApplicationContext> &context : qAsConst(m_contexts.list())) {
        if (context->socket)
            context->socket->ipc()->send(QStringLiteral("close"), {});
    }
    m_remoteHost.sendCloseToAll();
}

void AutLifecycle::killApplications()
{
    // Called on the way out: a server that does not answer any more is no new error.
    const auto serverOpen = [this] {
        return m_connections.serverSocket() && m_connections.serverSocket()->isOpen();
    };
    if (!serverOpen())
        return;
    const QList<SharedPtr<ApplicationContext>> contexts = m_contexts.list();
    for (const SharedPtr<ApplicationContext> &context : contexts) {
        bool failed = false;
        m_connections.serverSocket()->ipc()->call(QStringLiteral("killProcesses"), {context->appid}, &failed);
        if (!serverOpen())
            return;
    }
}

bool AutLifecycle::detachFromApplication(const SharedPtr<ApplicationContext> &context)
{
    if (!context || !m_contexts.contains(context))
        return true;
    const SharedPtr<ApplicationContext> listed = m_contexts.find(context->appid);
    if (listed->videoCapture) {
        listed->videoCapture->stop(QStringLiteral("Video Capture terminated by a detach"), std::vector<LineInfo>());
        listed->videoCapture.reset();
    }
    if (RunnerSocketInterface *connection = listed->socket) {
        // Closing it now is no lost connection.
        QObject::disconnect(connection->ipc(), &AsyncIPC::connectionClosed, nullptr, nullptr);
        connection->ipc()->send(QStringLiteral("close"), {});
        if (m_config.ideMode) {
            writeOutputLine(stdout, QStringLiteral("application exited: %1:%2 %3")
                                        .arg(connection->peerHost())
                                        .arg(connection->peerPort())
                                        .arg(listed->appid));
        }
    }
    removeContext(listed->appid);
    return true;
}

} // namespace Pravik
