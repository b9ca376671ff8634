/*
 * Tests the crash watcher in two ways. A protocol fixture runs CrashWatcher::run on a background
 * thread between two pipes and plays the runner: it writes CrashReport structs, reads one reply
 * byte at a time and checks the exit code. Plain tests call the static helpers directly: the
 * backtrace path, the report header, the PATH search and the file replacement. SetUp must create
 * both pipes before the thread starts. TearDown closes the report pipe before waiting, so that run
 * sees end of input and returns.
 */
#include "platform/crashwatcher.h"

#include "support/scopedenvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pravik::Platform {
namespace {

// The watcher on two pipes, run on a thread, with the runner's ends kept here.
class CrashWatcherProtocolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // O_CLOEXEC keeps all four ends from being inherited across an exec by any child of this
        // process.
        ASSERT_EQ(pipe2(m_report, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(m_reply, O_CLOEXEC), 0);
        // The watcher reads reports from m_report[0] and answers on m_reply[1]. Once run returns,
        // the thread closes the reply write end, so a pending nextReply sees end of file at once
        // instead of waiting out its 30 seconds.
        m_result = std::async(std::launch::async, [this] {
            const int code = CrashWatcher(s_runnerPid, m_report[0], m_reply[1]).run();
            close(m_reply[1]);
            return code;
        });
    }
    void TearDown() override
    {
        // Closing the write end first gives the watcher end of input. Without it, the wait below
        // would block forever whenever a test left early through a failed ASSERT.
        closeReportPipe();
        if (m_result.valid())
            m_result.wait();
        // Only the test's own ends are closed here; closeReportPipe and the thread close the other
        // two.
        close(m_report[0]);
        close(m_reply[0]);
    }

    // The next byte from the watcher; 0 when none came within the safety-net timeout.
    char nextReply()
    {
        pollfd entry{m_reply[0], POLLIN, 0};
        char byte = 0;
        // poll also returns 1 on hang-up; read then returns 0 bytes, so that case also yields 0.
        if (poll(&entry, 1, 30000) == 1 && read(m_reply[0], &byte, 1) == 1)
            return byte;
        return 0;
    }
    void closeReportPipe()
    {
        // -1 marks an end that is already closed, so a test's own call followed by TearDown's call
        // closes it just once.
        if (m_report[1] >= 0)
            close(m_report[1]);
        m_report[1] = -1;
    }
    int exitCode()
    {
        // get is called only when the result is ready, since it would otherwise block; -1 means
        // run had not ended within 30 s. After get the future is no longer valid, which is why
        // TearDown checks valid() before waiting.
        return m_result.wait_for(std::chrono::seconds(30)) == std::future_status::ready ? m_result.get() : -1;
    }

    // The watcher is told to watch this pid; the report in the first test names pid + 1 and so
    // belongs to another process.
    static constexpr long long s_runnerPid = 0x7ffffff0; // no such process
    int m_report[2] = {-1, -1};
    int m_reply[2] = {-1, -1};
    std::future<int> m_result;
};

TEST_F(CrashWatcherProtocolTest, ReportOfAnotherProcessIsAnsweredWithoutBacktrace)
{
    QTemporaryDir crashDir;
    // An empty temporary crash directory lets the last check prove that no backtrace file was
    // written.
    const ScopedEnvironment crashDirSetting("PRAVIK_CRASH_DIR", crashDir.path().toLocal8Bit());
    // The ready byte comes before any report is read.
    EXPECT_EQ(nextReply(), s_watcherReady);
    CrashReport report{};
    report.processId = std::uint32_t(s_runnerPid + 1);
    report.signalNumber = 11;
    ASSERT_EQ(write(m_report[1], &report, sizeof report), ssize_t(sizeof report));
    // A report for a foreign pid is still acknowledged with the done byte, so the runner's side is
    // not left waiting.
    EXPECT_EQ(nextReply(), s_backtraceDone);
    closeReportPipe();
    EXPECT_EQ(exitCode(), 0);
    EXPECT_TRUE(QDir(crashDir.path()).isEmpty());
}

TEST_F(CrashWatcherProtocolTest, TruncatedReportEndsTheWatcherWithAnError)
{
    EXPECT_EQ(nextReply(), s_watcherReady);
    // Ten bytes and then end of input, fewer than a whole report, make run return 1.
    ASSERT_EQ(write(m_report[1], "0123456789", 10), 10);
    closeReportPipe();
    EXPECT_EQ(exitCode(), 1);
}

TEST(CrashWatcherTest, BacktraceGoesToTheCrashDirectoryOrTheCurrentOne)
{
    {
        const ScopedEnvironment crashDir("PRAVIK_CRASH_DIR", "/var/crashes");
        // An absolute directory is used as given, with "pravikrunner-<pid>.backtrace.txt"
        // appended.
        EXPECT_EQ(CrashWatcher::backtraceFilePath(42), "/var/crashes/pravikrunner-42.backtrace.txt");
    }
    {
        const ScopedEnvironment crashDir("PRAVIK_CRASH_DIR", "crashes/");
        // A relative directory is resolved against the current one, and its trailing slash does
        // not double.
        EXPECT_EQ(QString::fromStdString(CrashWatcher::backtraceFilePath(42)),
                  QDir::current().absoluteFilePath(QStringLiteral("crashes/pravikrunner-42.backtrace.txt")));
    }
    // With the variable unset, the file goes into the current directory.
    const ScopedEnvironment unset("PRAVIK_CRASH_DIR");
    EXPECT_EQ(QString::fromStdString(CrashWatcher::backtraceFilePath(42)),
              QDir::current().absoluteFilePath(QStringLiteral("pravikrunner-42.backtrace.txt")));
}

TEST(CrashWatcherTest, ReportHeaderNamesSignalThreadAndAddress)
{
    CrashReport report{};
    report.processId = 100;
    report.threadId = 101;
    report.address = 0xdeadbeef;
    report.signalNumber = 7;
    // The address is printed as 0x plus 16 zero-padded hex digits, here 0x00000000deadbeef, and
    // two newlines end the header.
    EXPECT_EQ(CrashWatcher::reportHeader(report),
              "Pravik runner 100 crashed: signal 7 (Bus error) in thread 101, address 0x00000000deadbeef\n\n");
}

bool writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions)
{
    QFile file(path);
    // The && chain stops at the first failing step. Permissions are set only after writing, so a
    // file without write permission can still be filled.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.setPermissions(permissions);
}

TEST(CrashWatcherTest, GdbIsTheFirstExecutableFileOfThatNameInPath)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    for (const char *folder : {"empty", "plain", "folder/gdb", "tool", "later"})
        ASSERT_TRUE(root.mkpath(QLatin1String(folder)));
    const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    ASSERT_TRUE(writeFile(root.filePath(QStringLiteral("plain/gdb")), "#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(writeFile(root.filePath(QStringLiteral("tool/gdb")), "#!/bin/sh\n", executable));
    ASSERT_TRUE(writeFile(root.filePath(QStringLiteral("later/gdb")), "#!/bin/sh\n", executable));
    const auto in = [&](const char *folder) { return root.filePath(QLatin1String(folder)).toStdString(); };

    // Skipped: a folder without it, a file that is not executable, a folder named gdb, empty entries.
    const std::string path = in("empty") + "::" + in("plain") + ':' + in("folder") + ':' + in("tool") + ':' + in("later");
    // The PATH entries are searched in order. "empty" lacks gdb, "plain/gdb" is not executable,
    // "folder/gdb" is a directory, and "::" is an empty entry. tool/gdb wins even though later/gdb
    // also qualifies.
    EXPECT_EQ(CrashWatcher::findExecutable("gdb", path), in("tool") + "/gdb");
    // No qualifying entry, and likewise an empty PATH, gives an empty string.
    EXPECT_EQ(CrashWatcher::findExecutable("gdb", in("empty") + ':' + in("plain")), "");
    EXPECT_EQ(CrashWatcher::findExecutable("gdb", ""), "");
}

TEST(CrashWatcherTest, BacktraceFileReplacesALinkAtItsPathInsteadOfWritingThroughIt)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("elsewhere.txt"));
    const QString path = dir.filePath(QStringLiteral("pravikrunner-42.backtrace.txt"));
    ASSERT_TRUE(writeFile(target, "keep", QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(QFile::link(target, path));

    std::string error;
    // On failure, error receives the reason, which is streamed here to explain the failure.
    ASSERT_TRUE(CrashWatcher::replaceFile(path.toStdString(), "backtrace\n", &error)) << error;
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("backtrace\n"));
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep"));
    // Readable like any new file of the user's, and nothing left beside it.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat info{};
    ASSERT_EQ(stat(path.toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    // Exactly the new file and the link target remain; Hidden and System also catch a dot-named or
    // special leftover beside them.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);

    const std::string missing = dir.filePath(QStringLiteral("no/such/folder/file.txt")).toStdString();
    EXPECT_FALSE(CrashWatcher::replaceFile(missing, "x", &error));
    // rfind(..., 0) == 0 checks only that the message starts with "cannot write <path>: ",
    // whatever reason follows.
    EXPECT_EQ(error.rfind("cannot write " + missing + ": ", 0), 0u) << error;
}

} // namespace
} // namespace Pravik::Platform
