// The lifecycle alone, over bare connections to the relay server: it hears what the AUTs say
// of their lives itself, and takes those routes back when it goes before its connections.

#include "barelifecycle.h"
#include "relayserverfixture.h"

#include "support/waituntil.h"

#include <gtest/gtest.h>

#include <memory>

namespace Pravik::Testing {
namespace {

class AutLifecycleRoutes : public RelayServerFixture
{
protected:
    void SetUp() override
    {
        RelayServerFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_run = std::make_unique<BareLifecycle>(processSettings());
        m_aut = addAut(m_run->connections.connections, m_run->connections.contexts, QStringLiteral("addressbook"));
        ASSERT_TRUE(m_aut);
        m_appid = m_aut->context->appid;
    }
    void destroyRunner() override { m_run.reset(); }

    // Once the AUT has answered a call of the run, everything it sent before has been handled.
    void settle()
    {
        bool failed = false;
        m_run->connections.connections.call(m_appid, QStringLiteral("marker"), {}, &failed);
        EXPECT_FALSE(failed);
    }

    std::unique_ptr<BareLifecycle> m_run;
    FakeAut *m_aut = nullptr;
    int m_appid = -1;
};

TEST_F(AutLifecycleRoutes, AnAutAboutToExitIsAnsweredAndLetGo)
{
    m_aut->hook->send(QStringLiteral("appAboutToExit"), {m_appid});
    ASSERT_TRUE(waitUntil([&] { return m_aut->handler.hasSend(QStringLiteral("exitDone")); }));
    const QString asked = m_run->asked.join(QLatin1Char('\n'));
    EXPECT_TRUE(m_run->asked.contains(QStringLiteral("removeContext %1").arg(m_appid))) << qPrintable(asked);
    EXPECT_TRUE(m_run->asked.contains(QStringLiteral("autGone %1").arg(m_appid))) << qPrintable(asked);
}

TEST_F(AutLifecycleRoutes, ALifecycleThatGoesLeavesNoRouteBehind)
{
    settle();
    m_run->asked.clear();
    {
        // A second lifecycle over the same services takes the routes over, and goes.
        AutLifecycle second(TestCaseMode, *m_run, m_run->connections.contexts, m_run->connections.connections,
                            m_run->config, m_run->process, m_run->results, m_run->artifacts, m_run->objectMaps,
                            m_run->remoteHost, *Inspector::self(), &m_run->connections.socketParent);
    }
    m_aut->hook->send(QStringLiteral("appAboutToExit"), {m_appid});
    settle();
    EXPECT_FALSE(m_aut->handler.hasSend(QStringLiteral("exitDone")));
    EXPECT_TRUE(m_run->asked.isEmpty()) << qPrintable(m_run->asked.join(QLatin1Char('\n')));
    EXPECT_TRUE(m_run->connections.contexts.contains(m_aut->context));
}

} // namespace
} // namespace Pravik::Testing
