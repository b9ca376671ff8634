// What happens once an AUT's hook has registered: the set-up of its context, and the AUTs
// that connected on their own and wait for a script to pick them up.

#include "runner/autlifecycle.h"

#include "runner/applicationcontexts.h"
#include "runner/autconnections.h"
#include "runner/objectmaps.h"
#include "runner/processsettings.h"
#include "runner/resultlog.h"
#include "runner/runconfiguration.h"
#include "runner/runmode.h"
#include "runner/runnersocket.h"

#include "ipc/ipc.h"
#include "testlib/testresult.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace Pravik {

namespace {
Q_LOGGING_CATEGORY(registrationTrace, "pravik.runner.start", QtWarningMsg)
}

void AutLifecycle::applicationRegistered(const QString &name, int appid, RunnerSocket *socket)
{
    const SharedPtr<ApplicationContext> context = contextOf(socket);
    // Only the AUT this connection was opened for counts; anything else is ignored whole, so
    // that it cannot stop the watch over the AUT that is still awaited.
    if (appid < 0 || context->appid != appid) {
        qCDebug(registrationTrace).noquote() << "Unexpected application registration:" << name;
        return;
    }
    if (m_startTimer)
        m_startTimer->stop();
    m_runState = RunState::Registered;
    m_pendingSanityMessage.clear();

    context->name = name;
    if (m_config.ideMode && !m_visualAut)
        printRegistrationLine(context);
    if (name == QLatin1String("_webhook"))
        m_process.hookSubProcesses = true;
    finalizeApplicationRegistration(context);
}

void AutLifecycle::finalizeApplicationRegistration(const SharedPtr<ApplicationContext> &context)
{
    if (m_run.mode() && m_run.mode()->applicationRegistered(context))
        return;
    if (m_mode == EmbeddedMode || m_run.testRunning()) {
        initAppContext(context);
        return;
    }
    // The first AUT of a test whose script has not started yet: the test case starts now.
    m_run.startTestCase();
}

void AutLifecycle::initAppContext(const SharedPtr<ApplicationContext> &context)
{
    if (m_run.isTearingDown())
        return;
    m_connections.blockProcessSend(true);
    if (!m_config.objectMapFileName.isEmpty())
        m_objectMaps.sendObjectMap(context);
    {
        // The context is not valid before "initDone", so it cannot be made current the usual way.
        const SharedPtr<ApplicationContext> previous = m_contexts.current();
        m_contexts.setCurrent(context);
        m_run.introduceAut(context, m_config.wrappersForApplication(context->name));
        m_contexts.setCurrent(previous);
    }
    m_objectMaps.sendNamingScheme(context);
    finishAppInit(context);
    m_connections.blockProcessSend(false);
}

void AutLifecycle::finishAppInit(const SharedPtr<ApplicationContext> &context)
{
    if (context->socket) {
        // Over the context's own connection: AUTs of different servers may share an appid.
        IPC *ipc = context->socket->ipc();
        ipc->send(context->appid, QStringLiteral("testSuiteVersion"), {m_config.testSuiteVersion});
        // Before "initDone", so that the hook describes the interface before the script acts
        // on it. A message rather than an environment variable: AUTs that are attached to
        // were started without the runner.
        if (m_config.uiCoverage)
            ipc->send(context->appid, QStringLiteral("enableUiCoverage"), {m_config.uiCoverageImages});
        ipc->send(context->appid, QStringLiteral("initDone"), {});
    }
    context->initialized = true;
}

void AutLifecycle::initAUT(bool *ok)
{
    bool succeeded = true;
    if (!m_config.aut.isEmpty()) {
        const SharedPtr<ApplicationContext> context = m_contexts.current();
        succeeded = m_run.introduceAut(context, m_config.defaultWrappers);
        context->initialized = true;
        succeeded = updateStaticAUTInfo(context) && succeeded;
    }
    if (ok)
        *ok = succeeded;
}

void AutLifecycle::requestAUTConnection(const ArgumentList &args)
{
    // The server announces such an AUT on every controller connection, so the runner may hear
    // of it more than once; whoever claims it first owns it.
    const int announced = args.at(0).toInt();
    if (m_appIdsBeingPickedUp.contains(announced)
        || (announced >= 0 && m_contexts.find(announced)->appid == announced))
        return;
    m_appIdsBeingPickedUp.insert(announced);
    pickUpAut(args);
    m_appIdsBeingPickedUp.remove(announced);
}

void AutLifecycle::pickUpAut(const ArgumentList &args)
{
    SharedPtr<ApplicationContext> via = m_contexts.defaultContext();
    if (!via->socket)
        via = m_contexts.current();
    RunnerSocketInterface *peer = via->socket ? via->socket : m_connections.defaultSocket();

    QString failure;
    RunnerSocket *connection = m_connections.connectToServer(peer->peerHost(), peer->peerPort(), &failure);
    if (!connection) {
        qCWarning(registrationTrace).noquote() << "cannot pick up the AUT that asked for a connection:" << failure;
        return;
    }
    // A refusal is no reason to end the run: another controller may have claimed the AUT.
    const SharedPtr<ApplicationContext> context =
        callAndGetAppContext(QStringLiteral("waitForClient"), args, QString(), connection, -1, &failure);
    if (!context->isValid()) {
        qCWarning(registrationTrace).noquote() << "cannot pick up application" << args.at(0).toString() << ":"
                                               << failure;
        return;
    }
    qCDebug(registrationTrace) << "Adding new AUT connection to waitForApplicationLaunch() queue";
    m_queuedAppIds.append(context->appid);
}

SharedPtr<ApplicationContext> AutLifecycle::waitForApplicationLaunch(int timeout, QString *error)
{
    QTimer limit;
    limit.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&limit, &QTimer::timeout, [&timedOut] { timedOut = true; });
    const qint64 limitMs = qint64(timeout < 0 ? autTimeoutSeconds() : timeout) * 1000;
    limit.start(int(qMin<qint64>(limitMs, std::numeric_limits<int>::max())));
    // An AUT that went away before it was taken is no longer waiting.
    const auto dropGone = [this] {
        m_queuedAppIds.erase(std::remove_if(m_queuedAppIds.begin(), m_queuedAppIds.end(),
                                            [this](int appid) { return m_contexts.find(appid)->appid != appid; }),
                             m_queuedAppIds.end());
    };
    dropGone();
    while (m_queuedAppIds.isEmpty() && !timedOut) {
        m_connections.dispatchAll();
        dropGone();
        if (!m_queuedAppIds.isEmpty())
            break;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (m_queuedAppIds.isEmpty()) {
        if (error)
            *error = QStringLiteral("Waiting for application timed out");
        return ApplicationContext::empty();
    }
    return m_contexts.find(m_queuedAppIds.takeFirst());
}

} // namespace Pravik
