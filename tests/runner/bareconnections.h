#pragma once

// The run's connections without a runner, for the tests of a service built alone.

#include "runner/applicationcontexts.h"
#include "runner/autaddress.h"
#include "runner/autconnections.h"

#include <QObject>
#include <QStringList>

namespace Pravik::Testing {

// ApplicationContexts and AutConnections to a server, and what the connections would have
// handed the runner, one line each ("notResponding 3").
class BareConnections : public AutConnections::Events
{
public:
    BareConnections(const QString &host, quint16 port)
        : m_server{host, port, -1}
    {
    }

    AutAddress serverAddress() const override { return m_server; }
    void serverUnreachable(const QString &text) override { events << QStringLiteral("serverUnreachable ") + text; }
    void notResponding(int appid) override { events << QStringLiteral("notResponding %1").arg(appid); }
    void lostDuringCall(int appid) override { events << QStringLiteral("lostDuringCall %1").arg(appid); }
    void communicationError(const QString &message) override { events << QStringLiteral("communicationError ") + message; }
    void serverConnectionClosed() override { events << QStringLiteral("serverConnectionClosed"); }
    void broadcastReceived(const AutAddress &, const QString &name, const ArgumentList &) override
    {
        events << QStringLiteral("broadcast ") + name;
    }

    QStringList events;
    ApplicationContexts contexts;
    // Parent of every connection, as the runner is.
    QObject socketParent;
    AutConnections connections{contexts, *this, &socketParent};

private:
    AutAddress m_server;
};

} // namespace Pravik::Testing
