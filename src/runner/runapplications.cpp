// The script API's applications facet over the run's services, and the bookkeeping of
// application contexts: which AUT is current, which is the default, and how contexts go.

#include "runner/runapplications.h"

#include "runner/applicationcontexts.h"
#include "runner/autlifecycle.h"
#include "runner/autqueries.h"
#include "runner/remoteobjectmodel.h"
#include "runner/runconfiguration.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>

namespace Pravik {

namespace {
// Below warning level by default, so the invalid-context debug record in setApplicationContext
// appears only when this category is enabled.
Q_LOGGING_CATEGORY(contextTrace, "pravik.runner.context", QtWarningMsg)
}

RunApplications::RunApplications(ApplicationContexts &contexts, const RunConfiguration &config,
                                 AutLifecycle &lifecycle, AutQueries &queries, RemoteObjectModel &remoteModel)
    : m_contexts(contexts)
    , m_config(config)
    , m_lifecycle(lifecycle)
    , m_queries(queries)
    , m_remoteModel(remoteModel)
{
}

RunApplications::Context RunApplications::startApplication(const QString &autCommand, const QString &host, int port,
                                                            int timeout, QString *error)
{
    return m_lifecycle.startApplication(autCommand, host, port, timeout, error);
}

RunApplications::Context RunApplications::attachToApplication(const QString &name, const QString &host, int port,
                                                               int timeout, QString *error)
{
    return m_lifecycle.attachToApplication(name, host, port, timeout, error);
}

RunApplications::Context RunApplications::startLauncher(const QString &launcherName, const QString &host, int port,
                                                         int timeout, const QMap<QString, QVariant> &configuration,
                                                         QString *error)
{
    return m_lifecycle.startLauncher(launcherName, host, port, timeout, configuration, error);
}

bool RunApplications::detachFromApplication(const Context &context)
{
    return m_lifecycle.detachFromApplication(context);
}

RunApplications::Context RunApplications::waitForApplicationLaunch(int timeout, QString *error)
{
    return m_lifecycle.waitForApplicationLaunch(timeout, error);
}

RunApplications::Context RunApplications::defaultApplicationContext()
{
    return m_contexts.defaultContext();
}

RunApplications::Context RunApplications::applicationContext(const QString &name)
{
    // An empty name means the current AUT's context; any other name is looked up in the list.
    return name.isEmpty() ? m_contexts.current() : m_contexts.findByName(name);
}

bool RunApplications::setApplicationContext(const Context &context)
{
    // A null context is refused before anything is logged or switched.
    if (!context)
        return false;
    // An invalid context is only logged; whether it may become current depends on isRunning()
    // alone.
    if (!context->isValid())
        qCDebug(contextTrace) << "setApplicationContext called with invalid context:" << context->appid
                              << context->name;
    // A context whose AUT has left the list cannot become current.
    if (!isRunning(context))
        return false;
    // Comparing the objects themselves means that setting the current context again skips event
    // processing and printing, but still returns true.
    if (m_contexts.current().get() != context.get()) {
        // Let what already arrived for the previous AUT be handled in its context.
        QCoreApplication::processEvents();
        // The context is made current before printContextSwitch(), so the IDE is told the new
        // AUT's appid.
        m_contexts.setCurrent(context);
        printContextSwitch();
    }
    return true;
}

QList<RunApplications::Context> RunApplications::applicationContextList()
{
    return m_contexts.list();
}

bool RunApplications::isRunning(const Context &context)
{
    return m_contexts.contains(context);
}

qint64 RunApplications::usedMemory(const Context &context)
{
    return m_queries.usedMemory(context);
}

qint64 RunApplications::totalTime(const Context &context)
{
    return m_queries.totalTime(context);
}

QString RunApplications::environmentVariable(const Context &context, const QString &name)
{
    return m_queries.environmentVariable(context, name);
}

QString RunApplications::currentWorkingDirectory(const Context &context)
{
    return m_queries.currentWorkingDirectory(context);
}

QString RunApplications::hostForContext(const Context &context)
{
    return m_queries.hostForContext(context);
}

quint16 RunApplications::portForContext(const Context &context)
{
    return m_queries.portForContext(context);
}

bool RunApplications::isFrozen(const Context &context, int seconds)
{
    return m_queries.isFrozen(context, seconds);
}

int RunApplications::processId(const Context &context)
{
    return m_queries.processId(context);
}

QString RunApplications::readStdout(const Context &context)
{
    return m_queries.readStdout(context);
}

QString RunApplications::readStderr(const Context &context)
{
    return m_queries.readStderr(context);
}

QString RunApplications::osName(const Context &context)
{
    return m_queries.osName(context);
}

// Unlike setApplicationContext, this skips the list check. A context whose AUT has already been
// removed can still become current, as long as it is valid.
bool RunApplications::temporarySetApplicationContext(const Context &context)
{
    if (!context || !context->isValid())
        return false;
    m_contexts.setCurrent(context);
    return true;
}

void RunApplications::printContextSwitch() const
{
    // Nothing is printed outside IDE mode, without a current context, or for a negative appid.
    // Appid 3 prints "AUTID: 3".
    if (!m_config.ideMode || !m_contexts.current() || m_contexts.current()->appid < 0)
        return;
    std::fprintf(stdout, "AUTID: %d\n", m_contexts.current()->appid);
    // Flushed at once so that a reader of stdout sees the switch without waiting for the buffer to
    // fill.
    std::fflush(stdout);
}

void RunApplications::removeApplicationContext(int appid)
{
    // The current context is captured before removal because remove() may change which context is
    // current; the comparison below relies on this.
    const Context previousCurrent = m_contexts.current();
    const Context context = m_contexts.remove(appid);
    // An appid that is not listed changes nothing and prints nothing.
    if (!context)
        return;
    // A pid of -1 marks the process as gone for every holder of this shared context.
    context->pid = -1;
    m_remoteModel.releaseModelOf(context);
    // The IDE hears of a switch only when removing the AUT changed the current context.
    if (m_contexts.current().get() != previousCurrent.get())
        printContextSwitch();
}

} // namespace Pravik
