#include "platform/crashwatcher.h"

#include "support/scopedenvironment.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <poll.h>
#include <unistd.h>

namespace Pravik::Platform {
namespace {

// The watcher on two pipes, run on a thread, with the runner's ends kept here.
class CrashWatcherProtocolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(pipe2(m_report, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(m_reply, O_CLOEXEC), 0);
        m_result = std::async(std::launch::async, [this] {
            const int code = CrashWatcher(s_runnerPid, m_report[0], m_reply[1]).run();
            close(m_reply[1]);
            return code;
        });
    }
    void TearDown() override
    {
        closeReportPipe();
        if (m_result.valid())
            m_result.wait();
        close(m_report[0]);
        close(m_reply[0]);
    }

    // The next byte from the watcher; 0 when none came within the safety-net timeout.
    char nextReply()
    {
        pollfd entry{m_reply[0], POLLIN, 0};
        char byte = 0;
        if (poll(&entry, 1, 30000) == 1 && read(m_reply[0], &byte, 1) == 1)
            return byte;
        return 0;
    }
    void closeReportPipe()
    {
        if (m_report[1] >= 0)
            close(m_report[1]);
        m_report[1] = -1;
    }
    int exitCode()
    {
        return m_result.wait_for(std::chrono::seconds(30)) == std::future_status::ready ? m_result.get() : -1;
    }

    static constexpr qint64 s_runnerPid = 0x7ffffff0; // no such process
    int m_report[2] = {-1, -1};
    int m_reply[2] = {-1, -1};
    std::future<int> m_result;
};

TEST_F(CrashWatcherProtocolTest, ReportOfAnotherProcessIsAnsweredWithoutBacktrace)
{
    QTemporaryDir crashDir;
    const ScopedEnvironment crashDirSetting("PRAVIK_CRASH_DIR", crashDir.path().toLocal8Bit());
    EXPECT_EQ(nextReply(), s_watcherReady);
    CrashReport report{};
    report.processId = std::uint32_t(s_runnerPid + 1);
    report.signalNumber = 11;
    ASSERT_EQ(write(m_report[1], &report, sizeof report), ssize_t(sizeof report));
    EXPECT_EQ(nextReply(), s_backtraceDone);
    closeReportPipe();
    EXPECT_EQ(exitCode(), 0);
    EXPECT_TRUE(QDir(crashDir.path()).isEmpty());
}

TEST_F(CrashWatcherProtocolTest, TruncatedReportEndsTheWatcherWithAnError)
{
    EXPECT_EQ(nextReply(), s_watcherReady);
    ASSERT_EQ(write(m_report[1], "0123456789", 10), 10);
    closeReportPipe();
    EXPECT_EQ(exitCode(), 1);
}

TEST(CrashWatcherTest, BacktraceGoesToTheCrashDirectoryOrTheCurrentOne)
{
    {
        const ScopedEnvironment crashDir("PRAVIK_CRASH_DIR", "/var/crashes");
        EXPECT_EQ(CrashWatcher::backtraceFilePath(42), QStringLiteral("/var/crashes/pravikrunner-42.backtrace.txt"));
    }
    const ScopedEnvironment unset("PRAVIK_CRASH_DIR");
    EXPECT_EQ(CrashWatcher::backtraceFilePath(42), QDir::current().absoluteFilePath(QStringLiteral("pravikrunner-42.backtrace.txt")));
}

TEST(CrashWatcherTest, ReportHeaderNamesSignalThreadAndAddress)
{
    CrashReport report{};
    report.processId = 100;
    report.threadId = 101;
    report.address = 0xdeadbeef;
    report.signalNumber = 7;
    EXPECT_EQ(CrashWatcher::reportHeader(report),
              QStringLiteral("Pravik runner 100 crashed: signal 7 (Bus error) in thread 101, address 0x00000000deadbeef\n\n"));
}

} // namespace
} // namespace Pravik::Platform
