// The runner's side of a video capture without an AUT: what the runner's thread sees when the
// capture cannot get going. The recording itself is covered end to end (tests/e2e).

#include "screencapture/backgroundvideocapture.h"

#include "../support/scopedapplication.h"

#include <QBuffer>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

// A port where nothing listens any more.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

class BackgroundVideoCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override { m_thread.start(); }
    void TearDown() override
    {
        m_thread.quit();
        m_thread.wait();
    }
    // The capture thread's event loop needs the application object.
    Testing::ScopedApplication m_application{"backgroundvideocapture_test"};
    QThread m_thread;
};

TEST_F(BackgroundVideoCaptureTest, ARefusedConnectionEndsTheStartAtOnceAndStopRepeatsItsResultOnce)
{
    SharedPtr<ApplicationContext> context(new ApplicationContext(3, QStringLiteral("addressbook")));
    BackgroundVideoCapture capture(new QBuffer, context, QStringLiteral("127.0.0.1"), closedPort(), nullptr, &m_thread);
    QStringList stopped;
    QObject::connect(&capture, &BackgroundTask::stopped,
                     [&](const FunctionCallResult<void> &, const QString &message, const std::vector<LineInfo> &) {
                         stopped << message;
                     });

    // Well before the start's own timeout of 10 s.
    const FunctionCallResult<void> started = capture.start();
    ASSERT_TRUE(started.failed());
    EXPECT_NE(started.errorText(), QStringLiteral("Recorder timeout"));

    const FunctionCallResult<void> first = capture.stop(QStringLiteral("Video capture terminated by test end"), {});
    const FunctionCallResult<void> second = capture.stop(QStringLiteral("again"), {});
    EXPECT_EQ(first.errorText(), started.errorText());
    EXPECT_EQ(second.errorText(), started.errorText());
    EXPECT_EQ(stopped, QStringList{QStringLiteral("Video capture terminated by test end")});
}

TEST_F(BackgroundVideoCaptureTest, AStopBeforeTheStartSaysTheStreamNeverBegan)
{
    SharedPtr<ApplicationContext> context(new ApplicationContext(3, QStringLiteral("addressbook")));
    BackgroundVideoCapture capture(new QBuffer, context, QStringLiteral("127.0.0.1"), closedPort(), nullptr, &m_thread);
    EXPECT_EQ(capture.stop(QStringLiteral("Video Capture terminated by a detach"), {}).errorText(),
              QStringLiteral("Stream initalization failed"));
    // The first result stays, whatever a later start finds.
    EXPECT_EQ(capture.start().errorText(), QStringLiteral("Stream initalization failed"));
}

} // namespace
} // namespace Pravik
