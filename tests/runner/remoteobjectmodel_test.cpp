// The runner's side of the remote object model: installing it, holding models, and closing
// an AUT's connection at once when the user asked for that.

#include "objectmodel/inspector.h"
#include "runner/remoteinspector.h"

#include "../support/scopedenvironment.h"
#include "remotemodelfixture.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace Pravik;
using namespace Pravik::Testing;

namespace {

// Before install, hold and release both give false. After it, one RemoteInspector fills all four
// roles of the global Inspector, holds count up, and release gives false once the count is back at
// zero.
TEST(RemoteObjectModelHolds, NeedTheRemoteInspector)
{
    Runner runner(EmbeddedMode);
    EXPECT_FALSE(runner.remoteModel().hold());
    EXPECT_FALSE(runner.remoteModel().release());
    runner.remoteModel().install();
    RemoteInspector *remote = runner.remoteModel().inspector();
    EXPECT_EQ(Inspector::self()->registry(), remote);
    EXPECT_EQ(Inspector::self()->valueFactory(), remote);
    EXPECT_EQ(Inspector::self()->memberCalls(), remote);
    EXPECT_EQ(Inspector::self()->recordingSettings(), remote);
    EXPECT_TRUE(runner.remoteModel().hold());
    EXPECT_TRUE(runner.remoteModel().hold());
    EXPECT_EQ(runner.remoteModel().holdCount(), 2);
    EXPECT_TRUE(runner.remoteModel().release());
    EXPECT_TRUE(runner.remoteModel().release());
    EXPECT_FALSE(runner.remoteModel().release());
}
TEST_F(RemoteModelTest, AnEagerlyShutDownAutLosesItsConnectionWithItsContextUnlessModelsAreHeld)
{
    // A user settings folder whose ver1/server.ini turns on eager shutdown for addressbook; the
    // environment variable points the runner at it for this test.
    const QString userDir = m_dir.filePath(QStringLiteral("user"));
    ASSERT_TRUE(QDir().mkpath(userDir + QStringLiteral("/ver1")));
    QFile settings(userDir + QStringLiteral("/ver1/server.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[General]\nEagerAUTShutdown/addressbook = \"true\"\n");
    settings.close();
    ScopedEnvironment environment("PRAVIK_USER_SETTINGS_DIR", userDir.toUtf8());

    FakeAut *other = addAut(QStringLiteral("addressbook"));
    ASSERT_TRUE(other);
    // While a hold is taken, removing addressbook's context leaves its connection open; the
    // release must match that hold.
    ASSERT_TRUE(m_runner->remoteModel().hold());
    m_runner->applications().removeApplicationContext(other->context->appid);
    EXPECT_TRUE(other->socket->isOpen());
    ASSERT_TRUE(m_runner->remoteModel().release());

    // With no hold left, removing the fixture's own AUT context closes its socket, and the
    // inspector frees its app id.
    m_runner->applications().removeApplicationContext(m_appId);
    EXPECT_FALSE(m_aut->socket->isOpen());
    EXPECT_TRUE(m_inspector->isFreed(m_appId));
}

} // namespace
