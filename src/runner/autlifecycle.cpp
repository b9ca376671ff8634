#include "runner/autlifecycle.h"

#include "runner/applicationcontexts.h"
#include "runner/runnersocket.h"

#include <QTimer>

#include <cstdio>

namespace Pravik {

AutLifecycle::AutLifecycle(RunnerMode mode, Run &run, ApplicationContexts &contexts, AutConnections &connections,
                           RunConfiguration &config, ProcessSettings &process, ResultLog &results,
                           RunArtifacts &artifacts, ObjectMaps &objectMaps, RemoteHost &remoteHost,
                           Inspector &objectModel, QObject *timerParent)
    : m_mode(mode)
    , m_run(run)
    , m_contexts(contexts)
    , m_connections(connections)
    , m_config(config)
    , m_process(process)
    , m_results(results)
    , m_artifacts(artifacts)
    , m_objectMaps(objectMaps)
    , m_remoteHost(remoteHost)
    , m_objectModel(objectModel)
    , m_timerParent(timerParent)
{
}

AutLifecycle::~AutLifecycle()
{
    // The timer belongs to its parent, which may outlive the lifecycle it calls back.
    delete m_startTimer;
}

void AutLifecycle::removeContext(int appid)
{
    m_queuedAppIds.removeAll(appid);
    m_run.removeContext(appid);
}

SharedPtr<ApplicationContext> AutLifecycle::contextOf(const RunnerSocket *socket) const
{
    for (const SharedPtr<ApplicationContext> &context : m_contexts.list()) {
        if (context->socket == socket)
            return context;
    }
    return ApplicationContext::empty();
}

void AutLifecycle::sanityCheckFailed(int appid, const QString &text)
{
    if (!m_run.isTearingDown() && m_runState != RunState::ClosingAfterTimeout) {
        m_pendingSanityMessage = text;
    } else {
        std::printf("sanitycheckfailed:%d:%s\n", appid, qPrintable(text));
        std::fflush(stdout);
    }
}

} // namespace Pravik
