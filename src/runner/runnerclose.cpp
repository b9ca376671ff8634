// Letting go of AUTs: all of them at the end of a run or on an abort, one on a detach.

#include "runner/outputline.h"
#include "runner/runner.h"
#include "runner/runnersocket.h"

#include "interpreter/backgroundtask.h"
#include "interpreter/debugger.h"
#include "interpreter/interpreter.h"
#include "interpreter/scripttestcase.h"
#include "ipc/ipc.h"
#include "testlib/testresult.h"

#include <QLoggingCategory>

namespace Pravik {

namespace {

Q_LOGGING_CATEGORY(closeTrace, "pravik.runner.start", QtWarningMsg)

// Where the running script is; empty when no script runs or its position is unknown.
LineInfo scriptPosition()
{
    int sourceId = -1;
    int line = -1;
    if (ScriptTestCase::ip && ScriptTestCase::ip->debuggerPosition(&sourceId, &line))
        return Debugger::findSourceId(sourceId, line);
    return LineInfo();
}

} // namespace

void Runner::close()
{
    qCDebug(closeTrace) << "Disconnecting from all running AUTs";
    for (const SharedPtr<ApplicationContext> &context : qAsConst(m_contexts.list())) {
        if (context->socket)
            context->socket->ipc()->send(QStringLiteral("close"), {});
    }
    m_remoteHost.sendCloseToAll();
}

void Runner::cleanupClose()
{
    if (m_results.result()) {
        m_results.result()->addResult(ResultType::Fatal, QStringLiteral("Test aborted"),
                                QStringLiteral("Test '%1' intentionally aborted").arg(testCaseName()),
                                scriptPosition(), QString(), -1);
    }
    delete m_scriptTestCase;
    m_scriptTestCase = nullptr;
    if (m_results.result()) {
        m_results.result()->completed();
        // Dropped without a final write: an aborted run ends with what completed() wrote.
        m_results.abandon();
    }
    close();
}

bool Runner::detachFromApplication(const SharedPtr<ApplicationContext> &context)
{
    if (!context || !isRunning(context))
        return true;
    const SharedPtr<ApplicationContext> listed = findApplicationContext(context->appid);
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
    removeApplicationContext(listed->appid);
    return true;
}

} // namespace Pravik
