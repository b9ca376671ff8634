// Script operations whose machinery (recording) is not part of this build yet. Each says so
// at run time and answers the neutral failure value; none pretends to have done its work.

#include "runner/runner.h"

#include "objectmodel/eventdata.h"

#include <QDebug>
#include <QLoggingCategory>

namespace Pravik {

namespace {

Q_LOGGING_CATEGORY(pendingTrace, "pravik.runner.unhandled")

void notAvailable(const char *operation)
{
    qCWarning(pendingTrace).noquote() << QStringLiteral("%1 is not available yet").arg(QLatin1String(operation));
}

} // namespace

void Runner::recordEvent(const EventData &)
{
    notAvailable("recordEvent");
}

TestResult *Runner::currentTestResult()
{
    return m_testResult;
}

} // namespace Pravik
