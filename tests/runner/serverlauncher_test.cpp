#include "runner/serverlauncher.h"

#include "ipc/ipc.h"
#include "ipc/ipcresponsehandleriface.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

namespace Pravik {
namespace {

// A stand-in server: a shell script that writes what the test asks for into the listen file
// (its fourth argument) and then waits to be ended.
class ServerLauncherTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString standIn(const QString &body)
    {
        const QString path = m_dir.filePath(QStringLiteral("standin.sh"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The script stores its fourth argument, the listen file path, in $listen, writes all its
        // arguments to the "arguments" file, then runs the body.
        file.write(QStringLiteral("#!/bin/sh\nlisten=\"$4\"\necho \"$*\" > '%1'\n%2\n")
                       .arg(m_dir.filePath(QStringLiteral("arguments")), body)
                       .toUtf8());
        // Without the owner execute bit the process could not start the script through its shebang
        // line.
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return path;
    }
    QString arguments()
    {
        QFile file(m_dir.filePath(QStringLiteral("arguments")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }

    QTemporaryDir m_dir;
};

struct ListenCase
{
    const char *name;
    const char *script;
    const char *host;
    int port;
};

class ServerLauncherReads : public ServerLauncherTest, public ::testing::WithParamInterface<ListenCase>
{
};

TEST_P(ServerLauncherReads, TheAddressFromTheListenFile)
{
    ServerLauncher launcher;
    launcher.setServerProgram(standIn(QString::fromLatin1(GetParam().script)));
    const ServerLauncher::StartResult result = launcher.start();
    ASSERT_TRUE(result.error.isEmpty()) << qPrintable(result.error);
    EXPECT_EQ(result.host, QString::fromLatin1(GetParam().host));
    EXPECT_EQ(result.port, GetParam().port);
    // The listen file path follows the fixed options and is absolute, hence the leading slash.
    EXPECT_TRUE(arguments().startsWith(QLatin1String("--quiet --local --listenfile /"))) << qPrintable(arguments());
    EXPECT_EQ(launcher.process().state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ServerLauncherReads,
    ::testing::Values(
        ListenCase{"IPv4", "printf '127.0.0.1:4711\\n' > \"$listen\"; exec sleep 1000", "127.0.0.1", 4711},
        ListenCase{"IPv6", "printf '::1:4712\\n' > \"$listen\"; exec sleep 1000", "::1", 4712},
        ListenCase{"BlanksAroundPort", "printf 'host: 4713 \\n' > \"$listen\"; exec sleep 1000", "host", 4713},
        // Whenever the launcher looks, it either sees no line feed yet and tries again, or
        // sees the whole line.
        ListenCase{"WrittenInTwoParts",
                   "printf '127.0.0.1:47' > \"$listen\"; sleep 0.2; printf '14\\n' >> \"$listen\"; exec sleep 1000",
                   "127.0.0.1", 4714}),
    [](const ::testing::TestParamInfo<ListenCase> &param) { return std::string(param.param.name); });

// A line with no colon cannot be split into host and port, so start fails and leaves the process
// not running.
TEST_F(ServerLauncherTest, ALineWithoutColonFailsAndKillsTheServer)
{
    ServerLauncher launcher;
    launcher.setServerProgram(standIn(QStringLiteral("printf 'nonsense\\n' > \"$listen\"; exec sleep 1000")));
    EXPECT_EQ(launcher.start().error, QStringLiteral("Error while waiting for Pravik server"));
    EXPECT_EQ(launcher.process().state(), QProcess::NotRunning);
}

TEST_F(ServerLauncherTest, AServerThatEndsBeforeWritingFailsAtOnce)
{
    ServerLauncher launcher;
    launcher.setServerProgram(standIn(QStringLiteral("exit 3")));
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(launcher.start().error, QStringLiteral("Error while waiting for Pravik server"));
    // Ended by the process's state change, not by the 30 s limit.
    EXPECT_LT(elapsed.elapsed(), 25000);
}

TEST_F(ServerLauncherTest, NoLineInTimeFailsAndKillsTheServer)
{
    ServerLauncher launcher;
    launcher.setServerProgram(standIn(QStringLiteral("exec sleep 1000")));
    launcher.setTimeouts(30000, 300, 30000);
    EXPECT_EQ(launcher.start().error, QStringLiteral("Error while waiting for Pravik server"));
    EXPECT_EQ(launcher.process().state(), QProcess::NotRunning);
}

// Only the start of the message is compared, since the listen file path after the options differs
// from run to run.
TEST_F(ServerLauncherTest, AMissingProgramSaysWhatCouldNotBeStarted)
{
    ServerLauncher launcher;
    launcher.setServerProgram(m_dir.filePath(QStringLiteral("nothing")));
    const QString error = launcher.start().error;
    EXPECT_TRUE(error.startsWith(QStringLiteral("Could not start local server \"%1 --quiet --local --listenfile ")
                                     .arg(m_dir.filePath(QStringLiteral("nothing")))))
        << qPrintable(error);
}

TEST_F(ServerLauncherTest, AServerThatIgnoresTermIsKilled)
{
    qint64 pid = 0;
    {
        ServerLauncher launcher;
        launcher.setServerProgram(standIn(QStringLiteral("trap '' TERM; printf 'h:1\\n' > \"$listen\"; while :; do sleep 1; done")));
        launcher.setTimeouts(30000, 30000, 300);
        ASSERT_TRUE(launcher.start().error.isEmpty());
        pid = launcher.process().processId();
        ASSERT_GT(pid, 0);
    }
    // kill with signal 0 only checks whether the process exists; a nonzero result means the
    // destroyed launcher ended it.
    EXPECT_NE(::kill(pid_t(pid), 0), 0);
}

// A launcher that was never started has no running process, and destroying it must not fail.
TEST_F(ServerLauncherTest, NotStartedNothingIsStopped)
{
    ServerLauncher launcher;
    EXPECT_EQ(launcher.process().state(), QProcess::NotRunning);
}

// The whole road: a controller and a fake AUT talking through a real pravikserver that the
// launcher started.
class Controller : public IPCResponseHandlerIface
{
public:
    // Records the name of every message the server sends; on "applicationRegistered" it keeps
    // appId only when the second argument equals it, else -2, so a mismatch is told apart from no
    // registration (-1).
    void handleSend(int appId, const QString &name, const ArgumentList &args) override
    {
        received << name;
        if (name == QLatin1String("applicationRegistered"))
            registeredId = args.at(1).toInt() == appId ? appId : -2;
    }
    QStringList received;
    int registeredId = -1;
};

// Polls for up to 30 s, each round handling events for at most 50 ms and then dispatching IPC
// messages; when dispatching fails it stops at once and returns the condition's current value.
bool waitFor(IPC &ipc, const std::function<bool()> &condition)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition() && elapsed.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!ipc.dispatchMessages())
            return condition();
    }
    return condition();
}

TEST_F(ServerLauncherTest, ARunnerAndAFakeAutTalkThroughTheRealServer)
{
    ServerLauncher launcher;
    // The default server program must exist in the build tree; otherwise the test stops early and
    // prints the path it looked for.
    ASSERT_TRUE(QFile::exists(launcher.serverProgram())) << qPrintable(launcher.serverProgram());
    const ServerLauncher::StartResult server = launcher.start();
    ASSERT_TRUE(server.error.isEmpty()) << qPrintable(server.error);
    EXPECT_EQ(server.host, QStringLiteral("127.0.0.1"));

    AsyncIPC::ClientData data;
    data.name = QStringLiteral("TestRunner");
    // The token from the start result is the secret the client must present to the server.
    data.secret = server.token;
    auto connection = IPC::connectTo(SocketAddress{server.host, server.port}, data);
    ASSERT_TRUE(connection.succeeded()) << qPrintable(connection.errorText());
    std::unique_ptr<IPC> ipc(connection.value());
    Controller controller;
    ipc->setResponseHandler(&controller);
    // The server answers the "info" query for "responseTimeout" with "10".
    EXPECT_EQ(ipc->call(QStringLiteral("info"), {QStringLiteral("responseTimeout"), QString()}).toString(), QStringLiteral("10"));

    bool error = false;
    // Starts the fake AUT through the server; the returned id must equal the connection's own
    // appId.
    const int appId = ipc->call(QStringLiteral("run"), {QStringLiteral(FAKEAUT_PATH), QString(), QStringLiteral("--cwd"),
                                                        QStringLiteral("@app")},
                                &error, true)
                          .toInt();
    ASSERT_FALSE(error);
    ASSERT_EQ(appId, ipc->appId());
    // Waits for the server's "applicationRegistered" notice; on failure the names received so far
    // are printed.
    ASSERT_TRUE(waitFor(*ipc, [&] { return controller.registeredId != -1; })) << qPrintable(controller.received.join(','));
    EXPECT_EQ(controller.registeredId, appId);

    const qint64 pid = ipc->call(appId, QStringLiteral("getPID"), {}, &error).toLongLong();
    EXPECT_FALSE(error);
    EXPECT_GT(pid, 0);
    // The fake AUT's "echo" returns its arguments as one list inside the ArgumentList.
    EXPECT_EQ(ipc->callFunc(appId, QStringLiteral("echo"), {1, QStringLiteral("two")}).value(),
              (ArgumentList{QVariantList{1, QStringLiteral("two")}}));

    ipc->send(appId, QStringLiteral("quit"), {});
    ASSERT_TRUE(waitFor(*ipc, [&] { return controller.received.contains(QStringLiteral("appAboutToExit")); }));
    // The AUT said it was leaving, so the server does not announce the exit again. The
    // kill request is answered once the process has gone, after any exit notice.
    ipc->call(QStringLiteral("killProcesses"), {appId}, &error);
    EXPECT_FALSE(error);
    // Delivers any notices still queued before the check that no "appExited" arrived.
    ipc->dispatchMessages();
    EXPECT_FALSE(controller.received.contains(QStringLiteral("appExited")));
}

} // namespace
} // namespace Pravik
