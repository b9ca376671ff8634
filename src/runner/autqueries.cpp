// Questions a script asks about one AUT, and the input it synthesises in the current one.
// Each is a call without an error flag: an AUT that does not answer at all ends the run.

#include "runner/autqueries.h"

#include "objectmodel/inspector.h"
#include "runner/applicationcontexts.h"
#include "runner/autconnections.h"
#include "runner/objectlookup.h"
#include "runner/remoteinspector.h"
#include "runner/remoteobject.h"
#include "runner/remoteobjectmodel.h"
#include "runner/runnersocketinterface.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <climits>

namespace Pravik {

namespace {

// The category is on from warnings up, so the gone-AUT notices below show without being enabled.
Q_LOGGING_CATEGORY(autQueryTrace, "pravik.runner.context", QtWarningMsg)

// A query about an AUT that has gone would only fail and end the run: it answers the
// neutral value instead.
bool reportGone(const char *operation, bool running)
{
    if (!running)
        qCWarning(autQueryTrace).noquote() << operation << "asked about an application that is not running";
    // True means the caller skips the call and returns its neutral value; the warning names the
    // operation.
    return !running;
}

} // namespace

AutQueries::AutQueries(AutConnections &connections, ApplicationContexts &contexts, ObjectLookup &lookup,
                       RemoteObjectModel &remoteModel, Inspector &objectModel)
    : m_connections(connections)
    , m_contexts(contexts)
    , m_lookup(lookup)
    , m_remoteModel(remoteModel)
    , m_objectModel(objectModel)
{
    // Any "answer" message sets m_answered, whoever sends it. isFrozen() resets the flag before
    // its probe and reads it afterwards.
    m_connections.route("answer", 0, 0, nullptr, [this](const AutConnections::IncomingSend &) { m_answered = true; });
}

AutQueries::~AutQueries()
{
    // Unrouting keeps the handler, which captures this, from running after the object is
    // destroyed.
    m_connections.unroute("answer");
}

bool AutQueries::isRunning(const SharedPtr<ApplicationContext> &context) const
{
    // Running means the registry still holds the context; the process itself is not checked.
    return m_contexts.contains(context);
}

QString AutQueries::environmentVariable(const SharedPtr<ApplicationContext> &context, const QString &name)
{
    if (reportGone("environmentVariable", isRunning(context)))
        return QString();
    // The AUT answers one generic autInfo call with a selector, and its reply is turned into text
    // by toString().
    return m_connections.call(context->appid, QStringLiteral("autInfo"), {QStringLiteral("environmentVariable"), name}).toString();
}

QString AutQueries::currentWorkingDirectory(const SharedPtr<ApplicationContext> &context)
{
    if (reportGone("currentWorkingDirectory", isRunning(context)))
        return QString();
    return m_connections.call(context->appid, QStringLiteral("getCWD"), {}).toString();
}

QString AutQueries::readStdout(const SharedPtr<ApplicationContext> &context)
{
    if (reportGone("readStdout", isRunning(context)))
        return QString();
    return m_connections.call(context->appid, QStringLiteral("readStdout"), {}).toString();
}

QString AutQueries::readStderr(const SharedPtr<ApplicationContext> &context)
{
    if (reportGone("readStderr", isRunning(context)))
        return QString();
    return m_connections.call(context->appid, QStringLiteral("readStderr"), {}).toString();
}

QString AutQueries::osName(const SharedPtr<ApplicationContext> &context)
{
    if (reportGone("osName", isRunning(context)))
        return QString();
    return m_connections.call(context->appid, QStringLiteral("getOSName"), {}).toString();
}

qint64 AutQueries::usedMemory(const SharedPtr<ApplicationContext> &context)
{
    if (reportGone("usedMemory", isRunning(context)))
        return -1;
    // A gone AUT gives -1, which keeps it apart from any zero that the AUT reports.
    return m_connections.call(context->appid, QStringLiteral("getUsedMemory"), {}).toLongLong();
}

qint64 AutQueries::totalTime(const SharedPtr<ApplicationContext> &context)
{
    if (reportGone("totalTime", isRunning(context)))
        return -1;
    return m_connections.call(context->appid, QStringLiteral("getTotalTime"), {}).toLongLong();
}

int AutQueries::processId(const SharedPtr<ApplicationContext> &context) const
{
    // Only a null context gives -1 here. Otherwise the pid comes from the registry entry for the
    // context's appid, and no message goes to the AUT.
    if (!context)
        return -1;
    return m_contexts.find(context->appid)->pid;
}

QString AutQueries::hostForContext(const SharedPtr<ApplicationContext> &context) const
{
    // Every link is checked, so a missing or closed socket gives an empty host instead of a peer.
    if (!context || !context->socket || !context->socket->isOpen())
        return QString();
    return context->socket->peerHost();
}

quint16 AutQueries::portForContext(const SharedPtr<ApplicationContext> &context) const
{
    if (!context || !context->socket || !context->socket->isOpen())
        return 0;
    return context->socket->peerPort();
}

bool AutQueries::keyPress(const QString &key, bool release)
{
    // Key input always goes to the current context, and a gone one gives false without a call.
    if (reportGone("keyPress", isRunning(m_contexts.current())))
        return false;
    return m_connections.call(m_contexts.current()->appid, QStringLiteral("keyPress"), {key, release}).toBool();
}

bool AutQueries::mousePress(const SharedPtr<Object> &object, int x, int y, int button, int modifiers, int clicks,
                        bool release, bool global)
{
    if (!object) {
        // The error is kept on the object model, which holds the last errors. False tells the
        // caller to look there.
        m_objectModel.setLastError(QStringLiteral("Cannot press the mouse: no object given"));
        return false;
    }
    if (!object->checkUsable(QStringLiteral("press the mouse on %1").arg(object->className())))
        return false;
    // The id means something only to the AUT the object lives in.
    const auto *remote = dynamic_cast<const RemoteObject *>(object.get());
    // A RemoteObject carries its own context id, and any other object is resolved through the
    // lookup. A press on an object of another AUT therefore reaches that AUT.
    const int appid = remote ? remote->applicationContextId() : m_lookup.objectApplicationId(object);
    if (reportGone("mousePress", isRunning(m_contexts.find(appid))))
        return false;
    return m_connections.call(appid, QStringLiteral("mousePress"),
                {object->id(), x, y, button, modifiers, clicks, release, global})
        .toBool();
}

bool AutQueries::isFrozen(const SharedPtr<ApplicationContext> &context, int seconds)
{
    QElapsedTimer timer;
    timer.start();
    // The flag is reset before the null check, so answered() never reports an older probe. A null
    // context counts as frozen at once.
    m_answered = false;
    if (!context)
        return true;
    // The probe is only sent. The AUT counts as alive only when the later "answer" message arrives
    // through the route set in the constructor.
    m_connections.send(context->appid, QStringLiteral("requestAnswer"), {});
    // The value is widened before multiplying so that a large seconds value cannot overflow int; 3
    // seconds gives 3000 ms.
    const qint64 limitMs = static_cast<qint64>(seconds) * 1000;
    // Wakes the wait up at the limit when nothing else arrives.
    QTimer limit;
    limit.setSingleShot(true);
    qint64 elapsed = timer.elapsed();
    // An AUT that exits or crashes meanwhile will never answer: it is frozen for the script.
    while (!m_answered && elapsed < limitMs && isRunning(context)) {
        // The timer is rearmed on each pass with the time left, capped at INT_MAX because QTimer
        // takes int. With a 5000 ms limit and 1200 ms elapsed, it is armed for 3800.
        limit.start(static_cast<int>(qMin<qint64>(limitMs - elapsed, INT_MAX)));
        // The call blocks until some event arrives, the timer's timeout at the latest, so the loop
        // does not spin.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Queued messages are dispatched here, so the answer handler can set m_answered before the
        // condition is checked again.
        m_connections.dispatchAll();
        elapsed = timer.elapsed();
    }
    // Leaving by the deadline or by the context leaving the registry both give true.
    return !m_answered;
}

bool AutQueries::applicationContextHasType(const SharedPtr<ApplicationContext> &context, const QString &typeName)
{
    RemoteInspector *inspector = m_remoteModel.inspector();
    // No inspector, an empty name or a gone AUT each give false without asking anything.
    if (!inspector || typeName.isEmpty() || !isRunning(context))
        return false;
    // The class registry is the AUT's: ask it in that AUT's context.
    ScopedApplicationContext scope(m_contexts, m_contexts.find(context->appid));
    // A scope that did not become active gives false instead of querying some other AUT's
    // registry.
    return scope.isActive() && inspector->classByName(typeName) != nullptr;
}

} // namespace Pravik
