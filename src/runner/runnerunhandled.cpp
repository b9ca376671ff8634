// Reactions to AUT messages whose machinery is not part of this build: picking an object
// and script callbacks. Each route says so at run time and does
// nothing else, so that no message is taken for handled.

#include "runner/runner.h"

#include <QDebug>
#include <QLoggingCategory>

namespace Pravik {

namespace {

Q_LOGGING_CATEGORY(unhandledTrace, "pravik.runner.unhandled")

} // namespace

void Runner::notHandledYet(const QString &what)
{
    qCDebug(unhandledTrace).noquote() << "Runner:" << what << "is not handled yet";
}

void Runner::objectPicked(const QString &name)
{
    if (m_mode && m_mode->objectPicked(name))
        return;
    notHandledYet(QStringLiteral("objectPicked"));
}

void Runner::runScriptCallback(const QString &, const ArgumentList &, int)
{
    notHandledYet(QStringLiteral("callBack"));
}

} // namespace Pravik
