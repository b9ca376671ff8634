/*
 * Connects the lifecycle to the connections. At construction it registers one handler per message
 * about an AUT's life, from a static route table in which each entry passes the message's
 * arguments to one lifecycle member, and the destructor withdraws them again. It also keeps the
 * queue of picked-up AUTs in step when a context goes, finds the context that owns a connection,
 * and decides whether a failed sanity check is kept or printed.
 */
#include "runner/autlifecycle.h"

#include "runner/applicationcontexts.h"
#include "runner/autconnections.h"
#include "runner/messageroute.h"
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
    // Routes are registered last, once every reference is stored, because a handler may reach any
    // of them as soon as a message is dispatched.
    routeIncomingMessages();
}

AutLifecycle::~AutLifecycle()
{
    // The connections outlive the lifecycle, so the routes must be taken back first; otherwise a
    // later message would call a handler on a destroyed lifecycle.
    unrouteIncomingMessages();
    // The timer belongs to its parent, which may outlive the lifecycle it calls back.
    delete m_startTimer;
}

namespace {

using IncomingSend = AutConnections::IncomingSend;

// What an AUT or the server says of an AUT's life, and what the lifecycle does with it.
const MessageRoute<AutLifecycle> lifecycleRoutes[] = {
    {"applicationRegistered", 0, 0, nullptr,
     [](AutLifecycle &l, const IncomingSend &m) {
         // The AUT's name comes at index 0 and its appid at index 1. The zero counts with no
         // warning let any number of arguments through.
         l.applicationRegistered(argumentAt(m.args, 0).toString(), argumentAt(m.args, 1).toInt(), m.socket);
     }},
    {"appAboutToExit", 0, 0, nullptr,
     [](AutLifecycle &l, const IncomingSend &m) { l.peerConnectionClosed(appidOf(m, 0), m.socket, true); }},
    {"appExited", 0, 0, nullptr,
     [](AutLifecycle &l, const IncomingSend &m) { l.peerConnectionClosed(appidOf(m, 0), m.socket, false); }},
    {"appStartFailed", 0, 0, nullptr,
     [](AutLifecycle &l, const IncomingSend &m) { l.noteEarlyExit(appidOf(m, 0).appid, argumentAt(m.args, 1).toString()); }},
    {"peerConnectionClosed", 0, 0, nullptr,
     [](AutLifecycle &l, const IncomingSend &m) { l.peerConnectionClosed(appidOf(m, 0), m.socket, false); }},
    {"appCrashed", 0, 0, nullptr,
     [](AutLifecycle &l, const IncomingSend &m) { l.appCrashed(appidOf(m, 0), argumentAt(m.args, 1).toString()); }},
    {"requestAUTConnection", 1, 1, "Runner::processSend: F_RequestAUTConnection: number of arguments wrong!",
     [](AutLifecycle &l, const IncomingSend &m) { l.requestAUTConnection(m.args); }},
    {"sanityCheckFailed", 1, 1, "Runner::processSend: F_SanityCheckFailed: number of arguments wrong!",
     [](AutLifecycle &l, const IncomingSend &m) { l.sanityCheckFailed(m.address.appid, m.args.at(0).toString()); }},
};

} // namespace

void AutLifecycle::routeIncomingMessages()
{
    routeMessages(m_connections, *this, lifecycleRoutes);
}

void AutLifecycle::unrouteIncomingMessages()
{
    unrouteMessages(m_connections, lifecycleRoutes);
}

void AutLifecycle::removeContext(int appid)
{
    m_queuedAppIds.removeAll(appid);
    // The appid leaves the queue before the run lets go of the object model, so
    // waitForApplicationLaunch() cannot take an AUT whose context is gone; removeAll drops
    // duplicates too.
    m_run.removeContext(appid);
}

SharedPtr<ApplicationContext> AutLifecycle::contextOf(const RunnerSocket *socket) const
{
    // Matches on pointer identity of the connection, in the order of the listed contexts.
    for (const SharedPtr<ApplicationContext> &context : m_contexts.list()) {
        if (context->socket == socket)
            return context;
    }
    // Also returned for the server connection and for any connection no listed context keeps.
    return ApplicationContext::empty();
}

void AutLifecycle::sanityCheckFailed(int appid, const QString &text)
{
    // During a normal run only the newest text is kept, and it replaces any earlier one. While
    // tearing down or closing after a time-out it is printed at once as
    // "sanitycheckfailed:<appid>:<text>", and the flush makes it appear before the process ends.
    if (!m_run.isTearingDown() && m_runState != RunState::ClosingAfterTimeout) {
        m_pendingSanityMessage = text;
    } else {
        std::printf("sanitycheckfailed:%d:%s\n", appid, qPrintable(text));
        std::fflush(stdout);
    }
}

} // namespace Pravik
