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

SharedPtr<ApplicationContext> Runner::applicationContext(const QString &name)
{
    return name.isEmpty() ? m_contexts.current() : m_contexts.findByName(name);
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
    if (m_contexts.current().get() != context.get()) {
        // Let what already arrived for the previous AUT be handled in its context.
        QCoreApplication::processEvents();
        m_contexts.setCurrent(context);
        printContextSwitch();
        // No object model observer (an inspector view) exists in this build to learn of the switch.
    }
    return true;
}

bool Runner::temporarySetApplicationContext(const SharedPtr<ApplicationContext> &context)
{
    if (!context || !context->isValid())
        return false;
    m_contexts.setCurrent(context);
    return true;
}

void Runner::printContextSwitch() const
{
    if (!m_config.ideMode || !m_contexts.current() || m_contexts.current()->appid < 0)
        return;
    std::fprintf(stdout, "AUTID: %d\n", m_contexts.current()->appid);
    std::fflush(stdout);
}

void Runner::removeApplicationContext(int appid)
{
    const SharedPtr<ApplicationContext> previousCurrent = m_contexts.current();
    const SharedPtr<ApplicationContext> context = m_contexts.remove(appid);
    if (!context)
        return;
    context->pid = -1;
    m_remoteModel.releaseModelOf(context);
    if (m_contexts.current().get() != previousCurrent.get())
        printContextSwitch();
}

} // namespace Pravik
