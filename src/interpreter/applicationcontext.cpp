/*
 * Builds the runner's record of one application under test, reports whether it is fully set up,
 * and formats it for messages.
 */
#include "interpreter/applicationcontext.h"

#include "interpreter/backgroundtask.h"

namespace Pravik {

ApplicationContext::ApplicationContext(int applicationId, const QString &applicationName)
    : appid(applicationId)
    , name(applicationName)
{
}

SharedPtr<ApplicationContext> ApplicationContext::empty()
{
    return SharedPtr<ApplicationContext>(new ApplicationContext);
}

bool ApplicationContext::isValid() const
{
    // All four conditions must hold, so a context from empty() fails already on appid.
    return initialized && appid != -1 && pid != -1 && socket != nullptr;
}

QString ApplicationContext::description() const
{
    return QStringLiteral("AUT '%1' (pid %2, started %3)")
        .arg(name)
        .arg(pid)
        .arg(startTime.toString(Qt::ISODate));
}

} // namespace Pravik
