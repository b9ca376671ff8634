/*
 * Exercises the runner's local-socket message server end to end. The fixture points
 * XDG_RUNTIME_DIR at a temporary directory and creates the server with registerRunnerMessages. It
 * installs a RecordingHandler and an exit function that records codes instead of exiting. Clients
 * then write lines, and the test spins the Qt event loop until the expected handler calls appear.
 * Further tests cover the socket's path and mode, the stale-socket cleanup, a live socket that is
 * not taken over, the send helper, the external signal tool and the peer uid check.
 */
#include "platform/runnermessageserver.h"

#include "platform/runnermessagehandler.h"
#include "support/scopedenvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Pravik::Platform {
namespace {

// Runs the event loop until done() holds; the timeout is only a safety net.
template <typename Predicate>
bool spinUntil(Predicate done, int timeoutMs = 20000)
{
    // The timer starts before the first check, so timeoutMs bounds the whole wait.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.hasExpired(timeoutMs))
            return false;
        // Each call waits at most 50 ms for events, so the loop does not busy-spin and rechecks
        // the timeout about that often.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// What a runner killed outright leaves behind: a bound socket file nobody listens on.
void bindStaleSocket(const QString &path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // qstrncpy always terminates the string; a path longer than sun_path is cut short.
    qstrncpy(address.sun_path, qPrintable(path), sizeof address.sun_path);
    // bind creates the socket file. Closing without unlinking leaves the file with no listener, so
    // a later connect to it is refused.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    close(fd);
}

// Records the handler calls in order, so tests can compare the whole sequence.
class RecordingHandler : public RunnerMessageHandler
{
public:
    void exitRunner() override { calls << QStringLiteral("exit"); }
    void cleanExitRunner() override { calls << QStringLiteral("cleanExit"); }
    void breakDebugger() override { calls << QStringLiteral("break"); }
    void endRecording() override { calls << QStringLiteral("endRecording"); }

    QStringList calls;
};

class RunnerMessageServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_directory.isValid());
        // The fixture takes ownership of the returned server; null means registration failed.
        m_server.reset(registerRunnerMessages());
        ASSERT_NE(m_server, nullptr);
        m_server->setHandler(&m_handler);
        // An exit message then records its code instead of ending the test process.
        m_server->setExitFunction([this](int code) { m_exitCodes << code; });
    }

    // Writes bytes on one connection, so that its lines arrive in order, and closes it.
    void sendOnOneConnection(const QByteArray &bytes)
    {
        QLocalSocket socket;
        socket.connectToServer(m_server->socketPath());
        // Both waits run the socket synchronously; the server side does its work only later, while
        // spinUntil processes events.
        ASSERT_TRUE(socket.waitForConnected(10000)) << qPrintable(socket.errorString());
        socket.write(bytes);
        ASSERT_TRUE(socket.waitForBytesWritten(10000));
        // Disconnecting after all bytes are written lets the server treat a final line without a
        // line feed as complete.
        socket.disconnectFromServer();
    }

    QTemporaryDir m_directory;
    // Members are initialised in declaration order, so m_directory exists before its path is read
    // here. They are destroyed in reverse, so the server goes before the variable is restored and
    // the directory removed.
    ScopedEnvironment m_runtimeDir{"XDG_RUNTIME_DIR", m_directory.path().toLocal8Bit()};
    RecordingHandler m_handler;
    QList<int> m_exitCodes;
    std::unique_ptr<RunnerMessageServer> m_server;
};

TEST_F(RunnerMessageServerTest, ListensAtThePidSocketWithOwnerAccessOnly)
{
    // The path is $XDG_RUNTIME_DIR/pravikrunner-<pid>, one socket per runner process.
    EXPECT_EQ(m_server->socketPath(), m_directory.path() + QStringLiteral("/pravikrunner-%1").arg(getpid()));
    struct stat status{};
    ASSERT_EQ(stat(qPrintable(m_server->socketPath()), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // The group and other bits must all be zero; std::oct prints the mode in octal when this
    // fails.
    EXPECT_EQ(status.st_mode & 077, 0u) << std::oct << status.st_mode;
}

struct DispatchCase
{
    const char *name;
    QByteArray line;
    QStringList calls;
    QList<int> exitCodes;
};

class RunnerMessageDispatchTest : public RunnerMessageServerTest,
                                  public ::testing::WithParamInterface<DispatchCase>
{
};

// Every case is followed by an end-recording message on the same connection; once that has
// arrived, the message before it has been handled (or ignored).
TEST_P(RunnerMessageDispatchTest, ReachesTheHandler)
{
    const DispatchCase &testCase = GetParam();
    // Each case line is followed by an end-recording line on the same connection.
    sendOnOneConnection(testCase.line + "\nPRAVIK_END_RECORDING\n");
    ASSERT_TRUE(spinUntil([this] { return m_handler.calls.contains(QStringLiteral("endRecording")); }));
    // The whole call list is compared, so an extra or missing call fails.
    EXPECT_EQ(m_handler.calls, testCase.calls + QStringList{QStringLiteral("endRecording")});
    EXPECT_EQ(m_exitCodes, testCase.exitCodes);
}

// Both exit messages reach the handler and then the exit function with code 0. A break is acted on
// only when its pid is this runner's, and unknown lines are dropped.
INSTANTIATE_TEST_SUITE_P(
    Messages, RunnerMessageDispatchTest,
    ::testing::Values(DispatchCase{"Exit", "PRAVIK_EXIT_RUNNER", {QStringLiteral("exit")}, {0}},
                      DispatchCase{"CleanExit", "PRAVIK_CLEAN_EXIT_RUNNER", {QStringLiteral("cleanExit")}, {0}},
                      DispatchCase{"EndRecording", "PRAVIK_END_RECORDING", {QStringLiteral("endRecording")}, {}},
                      DispatchCase{"BreakForThisRunner", "PRAVIK_BREAK_DEBUGGER " + QByteArray::number(getpid()),
                                   {QStringLiteral("break")}, {}},
                      DispatchCase{"BreakForAnotherPidIsIgnored",
                                   "PRAVIK_BREAK_DEBUGGER " + QByteArray::number(getpid() + 1), {}, {}},
                      DispatchCase{"UnknownLineIsIgnored", "PRAVIK_REBOOT", {}, {}}),
    [](const ::testing::TestParamInfo<DispatchCase> &param) { return std::string(param.param.name); });

TEST_F(RunnerMessageServerTest, WithoutHandlerOnlyTheExitMessagesAct)
{
    // With no handler, the end-recording and break lines do nothing, but both exit lines still
    // call the exit function.
    m_server->setHandler(nullptr);
    sendOnOneConnection("PRAVIK_END_RECORDING\nPRAVIK_BREAK_DEBUGGER " + QByteArray::number(getpid())
                        + "\nPRAVIK_CLEAN_EXIT_RUNNER\nPRAVIK_EXIT_RUNNER\n");
    // Two exit codes are the signal that the whole connection has been read, since nothing else is
    // recorded.
    ASSERT_TRUE(spinUntil([this] { return m_exitCodes.size() == 2; }));
    EXPECT_EQ(m_exitCodes, (QList<int>{0, 0}));
    EXPECT_TRUE(m_handler.calls.isEmpty());
}

TEST_F(RunnerMessageServerTest, LastLineWithoutLineFeedCounts)
{
    // With no line feed at all, the single line ends only when the client disconnects.
    sendOnOneConnection("PRAVIK_CLEAN_EXIT_RUNNER");
    ASSERT_TRUE(spinUntil([this] { return !m_exitCodes.isEmpty(); }));
    EXPECT_EQ(m_handler.calls, QStringList{QStringLiteral("cleanExit")});
}

TEST_F(RunnerMessageServerTest, OverlongLineClosesThatConnectionOnly)
{
    QLocalSocket socket;
    socket.connectToServer(m_server->socketPath());
    ASSERT_TRUE(socket.waitForConnected(10000));
    // The first line is 1000 bytes long. The server drops this connection, so the exit line after
    // it is never handled.
    socket.write(QByteArray(1000, 'A') + "\nPRAVIK_EXIT_RUNNER\n");
    ASSERT_TRUE(socket.waitForBytesWritten(10000));
    // The client sees the server's close as the Unconnected state.
    ASSERT_TRUE(spinUntil([&socket] { return socket.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_TRUE(m_exitCodes.isEmpty());

    // A new connection is still served, so only the offending connection was closed.
    sendOnOneConnection("PRAVIK_END_RECORDING\n");
    ASSERT_TRUE(spinUntil([this] { return !m_handler.calls.isEmpty(); }));
    EXPECT_EQ(m_handler.calls, QStringList{QStringLiteral("endRecording")});
    EXPECT_TRUE(m_exitCodes.isEmpty());
}

TEST_F(RunnerMessageServerTest, ReplacesTheStaleSocketOfAnEndedRunner)
{
    const QString path = m_server->socketPath();
    // Destroying the server must remove its socket file; otherwise the bind in bindStaleSocket
    // fails on an existing path.
    m_server.reset();
    bindStaleSocket(path);

    // The new server at the same pid path must replace the stale file, which nobody listens on,
    // and accept connections.
    m_server.reset(registerRunnerMessages());
    ASSERT_NE(m_server, nullptr);
    m_server->setHandler(&m_handler);
    sendOnOneConnection("PRAVIK_END_RECORDING\n");
    ASSERT_TRUE(spinUntil([this] { return !m_handler.calls.isEmpty(); }));
}

TEST_F(RunnerMessageServerTest, LiveSocketIsNotTakenOver)
{
    RunnerMessageServer second;
    QString error;
    // A path where a server still answers is refused, and the error says so.
    EXPECT_FALSE(second.listen(m_server->socketPath(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("another process listens"))) << qPrintable(error);
    // The first server keeps working after the refused attempt.
    sendOnOneConnection("PRAVIK_END_RECORDING\n");
    ASSERT_TRUE(spinUntil([this] { return !m_handler.calls.isEmpty(); }));
}

TEST_F(RunnerMessageServerTest, SendRunnerMessageReachesTheRunner)
{
    RunnerMessage message;
    message.kind = RunnerMessage::BreakDebugger;
    message.processId = getpid();
    QString error;
    // sendRunnerMessage addresses the socket of the given pid, here this process's own.
    ASSERT_TRUE(sendRunnerMessage(getpid(), message, &error)) << qPrintable(error);
    ASSERT_TRUE(spinUntil([this] { return !m_handler.calls.isEmpty(); }));
    EXPECT_EQ(m_handler.calls, QStringList{QStringLiteral("break")});

    // No runner listens for pid 0x7fffffff's socket.
    EXPECT_FALSE(sendRunnerMessage(0x7fffffff, message, &error));
    // The error names the pid in decimal, 0x7fffffff being 2147483647.
    EXPECT_TRUE(error.contains(QStringLiteral("no runner with pid 2147483647"))) << qPrintable(error);
}

TEST_F(RunnerMessageServerTest, SignalToolSendsTheMessageItIsGiven)
{
    QProcess tool;
    // SIGNAL_TOOL_PATH is a compile-time macro naming the tool that sends a message given by name.
    tool.start(QStringLiteral(SIGNAL_TOOL_PATH),
               {QString::number(getpid()), QStringLiteral("PRAVIK_BREAK_DEBUGGER")});
    // The tool's exit and the handler call can come in either order, so both are awaited; the
    // tool's stderr is printed on failure.
    ASSERT_TRUE(spinUntil([&] { return tool.state() == QProcess::NotRunning && !m_handler.calls.isEmpty(); }))
        << tool.readAllStandardError().constData();
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_EQ(m_handler.calls, QStringList{QStringLiteral("break")});

    tool.start(QStringLiteral(SIGNAL_TOOL_PATH), {QString::number(getpid()), QStringLiteral("PRAVIK_REBOOT")});
    ASSERT_TRUE(tool.waitForFinished(20000));
    // An unknown message name makes the tool exit with 2 and say so on stderr.
    EXPECT_EQ(tool.exitCode(), 2);
    EXPECT_TRUE(tool.readAllStandardError().contains("not a runner message: PRAVIK_REBOOT"));
}

TEST_F(RunnerMessageServerTest, AnotherUsersConnectionIsRefused)
{
    // Only root can switch the forked child to another user.
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can act as a second user here";
    // Let the other user reach the socket, so that the peer check is what stops it.
    ASSERT_EQ(chmod(qPrintable(m_server->socketPath()), 0777), 0);
    // Without this the child could not traverse the temporary directory, which QTemporaryDir
    // creates for the owner only.
    ASSERT_EQ(chmod(qPrintable(m_directory.path()), 0755), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, qPrintable(m_server->socketPath()), sizeof address.sun_path);

    // The address is prepared before the fork, so the child only makes system calls.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Async-signal-safe calls only until _exit: the parent may have threads.
        if (setuid(65534) != 0)
            _exit(10);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            _exit(11);
        const char line[] = "PRAVIK_EXIT_RUNNER\n";
        [[maybe_unused]] const ssize_t written = write(fd, line, sizeof line - 1);
        char byte;
        // The runner closes the connection without reading it.
        _exit(read(fd, &byte, 1) <= 0 ? 0 : 12);
    }
    int status = 0;
    // waitpid is polled with WNOHANG inside spinUntil, so the event loop keeps running. The server
    // must accept and close the child's connection; with a blocking wait, the child's read would
    // never end.
    ASSERT_TRUE(spinUntil([&] { return waitpid(child, &status, WNOHANG) == child; }));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The owner's next message is handled, and nothing came before it.
    sendOnOneConnection("PRAVIK_END_RECORDING\n");
    ASSERT_TRUE(spinUntil([this] { return !m_handler.calls.isEmpty(); }));
    // The test's own line is handled and the foreign exit line is not, so the refused peer left no
    // trace.
    EXPECT_EQ(m_handler.calls, QStringList{QStringLiteral("endRecording")});
    EXPECT_TRUE(m_exitCodes.isEmpty());
}

TEST(StaleRunnerSockets, OnlyTheSocketsOfEndedRunnersThatNobodyAnswersOnGo)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    // Pids of processes that have ended and been waited for.
    QProcess shell;
    // Each `true &` runs in the background and $! prints its pid; wait reaps them, so the three
    // pids belong to ended processes.
    shell.start(QStringLiteral("/bin/sh"), {"-c", "for i in 1 2 3; do true & echo $!; done; wait"});
    ASSERT_TRUE(shell.waitForFinished());
    const QStringList dead = QString::fromLatin1(shell.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(dead.size(), 3);
    const auto named = [&](const QString &suffix) { return directory.filePath(QStringLiteral("pravikrunner-") + suffix); };

    const QString ended = named(dead.at(0));
    bindStaleSocket(ended);
    // The parent of the test process is alive, so its socket is kept.
    const QString living = named(QString::number(getppid()));
    bindStaleSocket(living);
    // A runner in another PID namespace: its pid means nothing here, but it answers.
    const QString answering = named(dead.at(1));
    QLocalServer listener;
    // A listener answers on a dead pid's name, and a socket that answers is kept whatever its pid
    // says.
    ASSERT_TRUE(listener.listen(answering));
    // A plain file is not a socket and is left alone.
    const QString plainFile = named(dead.at(2));
    {
        QFile file(plainFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A suffix that is not a number is not treated as a pid.
    const QString notAPid = named(QStringLiteral("x%1").arg(dead.at(0)));
    bindStaleSocket(notAPid);

    // The return value lists exactly the removed paths.
    EXPECT_EQ(removeStaleRunnerSockets(directory.path()), QStringList{ended});
    EXPECT_FALSE(QFileInfo::exists(ended));
    for (const QString &kept : {living, answering, plainFile, notAPid})
        EXPECT_TRUE(QFileInfo::exists(kept)) << qPrintable(kept);
}

TEST(RunnerMessagePeerTest, OnlyTheRunnersOwnUserMayControlIt)
{
    // Only equal uids pass; root gets no exception on either side.
    EXPECT_TRUE(peerMayControlRunner(1000, 1000));
    EXPECT_TRUE(peerMayControlRunner(0, 0));
    EXPECT_FALSE(peerMayControlRunner(1001, 1000));
    EXPECT_FALSE(peerMayControlRunner(0, 1000));
    EXPECT_FALSE(peerMayControlRunner(1000, 0));
}

} // namespace
} // namespace Pravik::Platform
