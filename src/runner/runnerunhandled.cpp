// Reactions to AUT messages that belong to the application start and exit handling, the
// recorder, the inspector, the object maps, the remote object model and the coverage store.
// None of those is part of this build yet: each route says so at run time and does nothing
// else, so that no message is taken for handled.

#include "runner/runner.h"

#include <QDebug>

namespace Pravik {

void Runner::notHandledYet(const QString &what)
{
    qDebug().noquote() << "Runner:" << what << "is not handled yet";
}

void Runner::peerConnectionClosed(const AutAddress &, RunnerSocket *, bool aboutToExit)
{
    notHandledYet(aboutToExit ? QStringLiteral("appAboutToExit") : QStringLiteral("appExited"));
}

void Runner::appCrashed(const AutAddress &, const QString &)
{
    notHandledYet(QStringLiteral("appCrashed"));
}

void Runner::objectPicked(const QString &)
{
    notHandledYet(QStringLiteral("objectPicked"));
}

void Runner::recordingReceived(const AutAddress &)
{
    notHandledYet(QStringLiteral("recordingSubmitted"));
}

void Runner::recordEventData(int, const QByteArray &)
{
    notHandledYet(QStringLiteral("recordEvent"));
}

void Runner::sendObjectDescriptorData(int, const QString &)
{
    notHandledYet(QStringLiteral("requestDescriptorData"));
}

void Runner::logResult(const QString &, const QString &, int)
{
    notHandledYet(QStringLiteral("logResult"));
}

void Runner::registerRemoteClasses(const QString &message, int, const QByteArray &)
{
    notHandledYet(message);
}

void Runner::uiCoverageDataReceived(int, int, const QByteArray &)
{
    notHandledYet(QStringLiteral("uiCoverageData"));
}

void Runner::pauseExecution()
{
    notHandledYet(QStringLiteral("pauseExecution"));
}

void Runner::runScriptCallback(const QString &, const ArgumentList &, int)
{
    notHandledYet(QStringLiteral("callBack"));
}

} // namespace Pravik
