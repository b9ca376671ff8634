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

void Runner::uiCoverageDataReceived(int, int, const QByteArray &)
{
    notHandledYet(QStringLiteral("uiCoverageData"));
}

void Runner::runScriptCallback(const QString &, const ArgumentList &, int)
{
    notHandledYet(QStringLiteral("callBack"));
}

} // namespace Pravik
