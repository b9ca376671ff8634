// The bookkeeping of application contexts: which AUT is current, which is the default, and
// how contexts come and go.

#include "runner/runner.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>

namespace Pravik {

namespace {
Q_LOGGING_CATEGORY(contextTrace, "pravik.runner.context", QtWarningMsg)
}

void Runner::addApplicationContext(const SharedPtr<ApplicationContext> &context)
{
    m_applicationContextList.append(context);
}

SharedPtr<ApplicationContext> Runner::findApplicationContext(int appid) const
{
    for (const SharedPtr<ApplicationContext> &context : m_applicationContextList) {
        if (context->appid == appid)
            return context;
    }
    return ApplicationContext::empty();
}

SharedPtr<ApplicationContext> Runner::applicationContext(const QString &name)
{
    if (name.isEmpty())
        return m_currentAppContext;
    for (const SharedPtr<ApplicationContext> &context : m_applicationContextList) {
        if (context->name == name)
            return context;
    }
    return ApplicationContext::empty();
}

bool Runner::isRunning(const SharedPtr<ApplicationContext> &context)
{
    if (!context)
        return false;
    for (const SharedPtr<ApplicationContext> &listed : m_applicationContextList) {
        if (listed->appid == context->appid)
            return true;
    }
    return false;
}

bool Runner::setApplicationContext(const SharedPtr<ApplicationContext> &context)
{
    if (!context)
        return false;
    if (!context->isValid())
        qCDebug(contextTrace) << "setApplicationContext called with invalid context:" << context->appid
                              << context->name;
    if (!isRunning(context))
        return false;
    if (m_currentAppContext.get() != context.get()) {
        // Let what already arrived for the previous AUT be handled in its context.
        QCoreApplication::processEvents();
        m_currentAppContext = context;
        printContextSwitch();
        // No object model observer (an inspector view) exists in this build to learn of the switch.
    }
    return true;
}

bool Runner::temporarySetApplicationContext(const SharedPtr<ApplicationContext> &context)
{
    if (!context || !context->isValid())
        return false;
    m_currentAppContext = context;
    return true;
}

void Runner::printContextSwitch() const
{
    if (!m_config.ideMode || !m_currentAppContext || m_currentAppContext->appid < 0)
        return;
    std::fprintf(stdout, "AUTID: %d\n", m_currentAppContext->appid);
    std::fflush(stdout);
}

void Runner::removeApplicationContext(int appid)
{
    m_queuedAppIds.removeAll(appid);
    if (m_defaultAppContext && m_defaultAppContext->appid == appid)
        m_defaultAppContext = ApplicationContext::empty();

    int at = -1;
    for (int i = 0; i < m_applicationContextList.size(); ++i) {
        if (m_applicationContextList.at(i)->appid == appid) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return;

    const SharedPtr<ApplicationContext> context = m_applicationContextList.at(at);
    // Kept so that the runner can still answer an AUT whose context is gone ("exitDone").
    m_socketsByAppId[appid] = context->socket;
    context->pid = -1;
    releaseObjectModelOf(context);
    m_applicationContextList.removeAt(at);

    if (m_currentAppContext.get() != context.get())
        return;
    for (const SharedPtr<ApplicationContext> &remaining : m_applicationContextList) {
        if (remaining->appid > 0) {
            m_currentAppContext = remaining;
            printContextSwitch();
            return;
        }
    }
    m_currentAppContext = m_defaultAppContext;
    printContextSwitch();
}

RunnerSocketInterface *Runner::socket(int appid) const
{
    const SharedPtr<ApplicationContext> context = findApplicationContext(appid);
    if (context->socket)
        return context->socket;
    return m_socketsByAppId.value(appid, nullptr);
}

ScopedApplicationContext::ScopedApplicationContext(Runner *runner, const SharedPtr<ApplicationContext> &context)
    : m_runner(runner)
    , m_previous(runner->m_currentAppContext)
    , m_active(runner->temporarySetApplicationContext(context))
{
}

ScopedApplicationContext::~ScopedApplicationContext()
{
    if (m_active)
        m_runner->m_currentAppContext = m_previous;
}

} // namespace Pravik
