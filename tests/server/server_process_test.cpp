// Starting, attaching to and ending AUTs through a real server, with shell scripts written
// by the tests as the AUTs and a test-made listener as an attachable hook.

#include "../support/serverthread.h"

#include "ipc/messagecodec.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <signal.h>

namespace Pravik {
namespace {

using namespace Testing;

// Each test gets a temporary directory holding apps/ and paths/, a settings file that names them,
// a server on its own thread and one controller connection whose incoming sends are recorded in
// m_handler. startServer must run before run, waitForSend or any use of m_controller.
class ServerProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // apps holds the scripts reached through AUT names and absolute paths, and paths holds
        // those found by their bare name.
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("apps")));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("paths")));
        // Only the path is fixed here; startServer writes the file, so a test can add its own
        // settings lines first.
        m_settingsPath = m_dir.filePath(QStringLiteral("server.ini"));
    }

    // extraSettings goes after the [General] lines, so keys such as AttachableAUTs/fake are read
    // as part of that group.
    void startServer(const QString &extraSettings = QString())
    {
        // "mapped" leads to the apps directory and "gone" to apps/gone, which no test creates, so
        // the MappedButMissing case finds nothing there.
        writeFile(m_settingsPath, QStringLiteral("[General]\n"
                                                 "AUTs/mapped = \"%1\"\n"
                                                 "AUTs/gone = \"%2\"\n"
                                                 "AppPaths = \"%3\"\n")
                                          .arg(m_dir.filePath("apps"), m_dir.filePath("apps/gone"), m_dir.filePath("paths"))
                                      + extraSettings,
                  false);
        Server::Options options;
        // Port 0 lets the system pick a free port; every connection in these tests asks
        // m_server->port() for the one it got.
        options.port = 0;
        options.settingsPath = m_settingsPath;
        options.prefix = m_dir.path();
        options.killGraceMs = 1000;
        m_server = std::make_unique<ServerThread>(options);
        // A failed ASSERT only leaves this helper; the calling test carries on with m_server or
        // m_controller unset.
        ASSERT_TRUE(m_server->startServer()) << qPrintable(m_server->error());
        auto result = IPC::connectTo(SocketAddress{QStringLiteral("127.0.0.1"), m_server->port()}, controllerData());
        ASSERT_TRUE(result.succeeded()) << qPrintable(result.errorText());
        // m_controller owns the IPC that connectTo made. Resetting it ends the controller's
        // connection, which several tests do on purpose.
        m_controller.reset(result.value());
        // Sends from the server to this controller land in m_handler, where waitForSend and
        // hasSend look for them.
        m_controller->setResponseHandler(&m_handler);
    }

    // The content is written as UTF-8 over any earlier content. Only the owner's execute bit is
    // added, so a script written with false cannot be run, which the NotExecutable case needs.
    static void writeFile(const QString &path, const QString &content, bool executable)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content.toUtf8());
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    QString readFile(const QString &path)
    {
        QFile file(path);
        // A file that does not exist yet reads as an empty string, the same as an empty file.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool waitForFile(const QString &path)
    {
        // The scripts write one line ending in a newline, so the file counts as ready only once
        // that newline is there, never in the middle of the line.
        return waitUntil([&] { return readFile(path).endsWith(QLatin1Char('\n')); });
    }

    // Sends the run request and returns the server's answer. Positive answers are AUT ids and are
    // kept for TearDown. Negative answers are error codes that the tests compare.
    int run(const QVariantList &args)
    {
        bool error = false;
        const QVariant answer = m_controller->call(QStringLiteral("run"), args, &error, true);
        EXPECT_FALSE(error);
        // -1000 marks a reply that carried no value, so it cannot be mistaken for an error code
        // the server gives.
        const int id = answer.isValid() ? answer.toInt() : -1000;
        if (id > 0)
            m_started << id;
        return id;
    }

    // A test that failed half-way leaves no AUT behind.
    void TearDown() override
    {
        // Nothing was started, or there is no server to ask, so nothing is ended.
        if (!m_server || m_started.isEmpty())
            return;
        // A connection of its own is made because the test may already have reset m_controller.
        auto cleaner = IPC::connectTo(SocketAddress{QStringLiteral("127.0.0.1"), m_server->port()}, controllerData());
        if (cleaner.failed())
            return;
        std::unique_ptr<IPC> connection(cleaner.value());
        // qAsConst keeps the QList from detaching while it is iterated. Failures of these calls
        // are ignored because the AUT may already be gone.
        for (int id : qAsConst(m_started))
            connection->call(QStringLiteral("killProcesses"), {id});
    }
    const Message *waitForSend(const QString &name)
    {
        // Returns nullptr when no send of that name arrives within waitUntil's limit, so callers
        // ASSERT on the pointer.
        if (!waitUntil([&] { return m_handler.hasSend(name); }))
            return nullptr;
        // The pointer goes to the earliest recorded send with that name, not the latest one.
        for (const Message &message : m_handler.sends) {
            if (message.name == name)
                return &message;
        }
        return nullptr;
    }

    // Members are destroyed in reverse order: m_controller before m_handler, which it reports to,
    // and both before m_server. The temporary directory goes last, after the server has stopped.
    QTemporaryDir m_dir;
    QString m_settingsPath;
    std::unique_ptr<ServerThread> m_server;
    RecordingHandler m_handler;
    std::unique_ptr<IPC> m_controller;
    // Ids of AUTs started through run. Tests that end their AUTs themselves clear this list so
    // TearDown does not try to end them again.
    QList<int> m_started;
};

TEST_F(ServerProcessTest, RunStartsTheAutWithArgumentsEnvironmentAndWorkingDirectory)
{
    startServer();
    const QString out = m_dir.filePath("out.txt");
    // The script writes its first two arguments, MY_VAR, its working directory and the three
    // PRAVIK_ variables as one |-separated line into the file named by its third argument.
    writeFile(m_dir.filePath("apps/mapped"),
              QStringLiteral("#!/bin/sh\n"
                             "printf '%s|%s|%s|%s|%s|%s|%s\\n' \"$1\" \"$2\" \"$MY_VAR\" \"$(pwd)\" "
                             "\"$PRAVIK_APPLICATION_ID\" \"$PRAVIK_SERVER_PORT\" \"$PRAVIK_TESTCASE_NAME\" > \"$3\"\n"),
              true);
    // Traced: "two words" loses its double quotes and stays one argument, while 'single' keeps its
    // single quotes as characters. "$$$MY_VAR=a=b c" sets MY_VAR, split at the first '=', to "a=b
    // c". --testcasename becomes PRAVIK_TESTCASE_NAME. Although --port says 4322,
    // PRAVIK_SERVER_PORT holds the real server port, as the check below shows.
    const int id = run({QStringLiteral("mapped \"two words\" 'single' %1").arg(out), "", "--remote", "--runnerid", 1,
                        "--testcasename", "tst_one", "$$$MY_VAR=a=b c", "--port", 4322, "--cwd", m_dir.filePath("paths")});
    // The first AUT a controller starts gets the controller's own number as its id.
    EXPECT_EQ(id, m_controller->appId());
    ASSERT_TRUE(waitForFile(out));
    // The directory is compared through canonicalPath, which resolves any symbolic link in the
    // temporary directory's path so it can match what pwd prints.
    EXPECT_EQ(readFile(out), QStringLiteral("two words|'single'|a=b c|%1|%2|%3|tst_one\n")
                                 .arg(QDir(m_dir.filePath("paths")).canonicalPath())
                                 .arg(id)
                                 .arg(m_server->port()));
    // The script ends by itself, so appExited names the AUT both in its argument and as its
    // sender.
    const Message *exited = waitForSend(QStringLiteral("appExited"));
    ASSERT_TRUE(exited);
    EXPECT_EQ(exited->args, ArgumentList{id});
    EXPECT_EQ(exited->from, id);
}

TEST_F(ServerProcessTest, TheAutPathsAndAbsolutePathsFindProgramsAndCwdFormsResolve)
{
    startServer();
    const QString script = QStringLiteral("#!/bin/sh\npwd > \"$1\"\n");
    writeFile(m_dir.filePath("paths/inpath"), script, true);
    writeFile(m_dir.filePath("apps/absolute"), script, true);
    const QString first = m_dir.filePath("first.txt");
    const QString second = m_dir.filePath("second.txt");
    // A bare name is found in the paths directory, and with no --cwd the check below expects the
    // script to run there.
    EXPECT_GT(run({QStringLiteral("inpath %1").arg(first), ""}), 0);
    ASSERT_TRUE(waitForFile(first));
    EXPECT_EQ(readFile(first).trimmed(), QDir(m_dir.filePath("paths")).canonicalPath());

    // A second AUT on the same connection gets an id of its own.
    const int id = run({QStringLiteral("%1 %2").arg(m_dir.filePath("apps/absolute"), second), "", "--cwd", "@server"});
    EXPECT_GT(id, m_controller->appId());
    ASSERT_TRUE(waitForFile(second));
    EXPECT_EQ(readFile(second).trimmed(), QDir::current().canonicalPath());
}

TEST_F(ServerProcessTest, ALauncherRunsWithItsArgumentsBeforeTheProgram)
{
    startServer();
    writeFile(m_dir.filePath("paths/launched"), QStringLiteral("#!/bin/sh\necho \"$VIA_LAUNCHER $2\" > \"$1\"\n"), true);
    const QString out = m_dir.filePath("launched.txt");
    // env is the launcher: it sets VIA_LAUNCHER=yes and then runs launched with its arguments, so
    // the script sees "arg" as $2 and writes "yes arg".
    EXPECT_GT(run({QStringLiteral("launched %1 arg").arg(out), "", "--launcher", "env", "--launcherarg", "VIA_LAUNCHER=yes"}), 0);
    ASSERT_TRUE(waitForFile(out));
    EXPECT_EQ(readFile(out), QStringLiteral("yes arg\n"));
}

// The arguments of one run request that must fail, and the negative code the server must answer.
struct StartErrorCase
{
    const char *name;
    QVariantList args;
    int code;
};

class ServerStartErrors : public ServerProcessTest, public ::testing::WithParamInterface<StartErrorCase>
{
};

TEST_P(ServerStartErrors, AnswerTheirCode)
{
    startServer();
    // notexecutable lacks the execute bit. fine runs, so in the cases that name it only the
    // options can cause the failure.
    writeFile(m_dir.filePath("apps/notexecutable"), QStringLiteral("#!/bin/sh\n"), false);
    writeFile(m_dir.filePath("paths/fine"), QStringLiteral("#!/bin/sh\n"), true);
    QVariantList args = GetParam().args;
    // Every argument is turned into a string, and m_dir.path() is written wherever the text "DIR"
    // appears.
    for (QVariant &arg : args)
        arg = arg.toString().replace(QLatin1String("DIR"), m_dir.path());
    // Error answers are not positive, so run keeps no id and TearDown has nothing to end.
    EXPECT_EQ(run(args), GetParam().code);
}

// Same codes for related causes: -2 for an unknown name and for "__pravik__vncaut". -9 for a
// missing mapped AUT, a missing absolute path or a missing launcher. -4 for a file that cannot
// run, a missing cwd or an unknown option. -6 for two Qt wrappers.
INSTANTIATE_TEST_SUITE_P(
    Codes, ServerStartErrors,
    ::testing::Values(StartErrorCase{"UnknownName", {"nosuchaut", ""}, -2},
                      StartErrorCase{"LauncherAut", {"__pravik__vncaut", ""}, -2},
                      StartErrorCase{"MappedButMissing", {"gone", ""}, -9},
                      StartErrorCase{"AbsoluteButMissing", {"DIR/apps/nothing", ""}, -9},
                      StartErrorCase{"NotExecutable", {"DIR/apps/notexecutable", ""}, -4},
                      StartErrorCase{"MissingWorkingDirectory", {"fine", "", "--cwd", "DIR/nowhere"}, -4},
                      StartErrorCase{"TwoToolkitWrappers", {"fine", "", "--wrapper", "Qt", "--wrapper", "Qt"}, -6},
                      StartErrorCase{"MissingLauncher", {"fine", "", "--launcher", "DIR/nolauncher"}, -9},
                      StartErrorCase{"UnknownOption", {"fine", "", "--frobnicate", "x"}, -4}),
    [](const ::testing::TestParamInfo<StartErrorCase> &param) { return std::string(param.param.name); });

TEST_F(ServerProcessTest, ACrashIsReportedWithTheSignalAndThePid)
{
    startServer();
    // The shell sends SIGSEGV to itself, so the AUT ends by a signal rather than with an exit
    // code.
    writeFile(m_dir.filePath("paths/crasher"), QStringLiteral("#!/bin/sh\nkill -SEGV $$\n"), true);
    const int id = run({"crasher", ""});
    ASSERT_GT(id, 0);
    const Message *crashed = waitForSend(QStringLiteral("appCrashed"));
    ASSERT_TRUE(crashed);
    // appCrashed carries the AUT id and a text naming the signal and the pid. No appExited has
    // been recorded by then.
    ASSERT_EQ(crashed->args.size(), 2);
    EXPECT_EQ(crashed->args.at(0).toInt(), id);
    const QString text = crashed->args.at(1).toString();
    EXPECT_TRUE(text.contains(QLatin1String("signal 11 (SIGSEGV)"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QLatin1String("(pid "))) << qPrintable(text);
    EXPECT_FALSE(m_handler.hasSend(QStringLiteral("appExited")));
}

TEST_F(ServerProcessTest, KillProcessesEndsTheWholeProcessGroup)
{
    startServer();
    const QString pidFile = m_dir.filePath("child.pid");
    writeFile(m_dir.filePath("paths/family"),
              QStringLiteral("#!/bin/sh\nsleep 1000 &\necho $! > \"$1\"\nexec sleep 1000\n"), true);
    const int id = run({QStringLiteral("family %1").arg(pidFile), ""});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(waitForFile(pidFile));
    const pid_t child = pid_t(readFile(pidFile).trimmed().toInt());
    ASSERT_GT(child, 0);
    bool error = false;
    EXPECT_TRUE(m_controller->call(QStringLiteral("killProcesses"), {id}, &error).toBool());
    EXPECT_FALSE(error);
    ASSERT_TRUE(waitForSend(QStringLiteral("appExited")));
    EXPECT_FALSE(m_handler.hasSend(QStringLiteral("appCrashed")));
    // kill with signal 0 fails once no process with that pid is left, so this waits until the
    // child is gone.
    EXPECT_TRUE(waitUntil([&] { return ::kill(child, 0) != 0; }));
    // A second killProcesses for the same id answers false.
    EXPECT_FALSE(m_controller->call(QStringLiteral("killProcesses"), {id}, &error).toBool());
}

// A controller that goes without "close" is a runner that was killed or lost its server: the
// AUT it started has nobody left to end it. One it let go of runs on, and its hook is told so
// before its connection closes.
struct OwnerGoneCase
{
    const char *name;
    // True when the controller sends "close" before its connection is dropped.
    bool letGo;
};

class ServerOwnerGone : public ServerProcessTest, public ::testing::WithParamInterface<OwnerGoneCase>
{
};

TEST_P(ServerOwnerGone, EndsTheAutsProcessGroupUnlessItWasLetGo)
{
    startServer();
    const QString pidFile = m_dir.filePath("family.txt");
    // The line holds the script's own pid, its background child's pid, the AUT id and the token
    // the server gave the AUT.
    writeFile(m_dir.filePath("paths/family"),
              QStringLiteral("#!/bin/sh\nsleep 1000 &\n"
                             "echo \"$$ $! $PRAVIK_APPLICATION_ID $PRAVIK_APPLICATION_TOKEN\" > \"$1\"\nwait\n"),
              true);
    const int id = run({QStringLiteral("family %1").arg(pidFile), ""});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(waitForFile(pidFile));
    const QStringList fields = readFile(pidFile).trimmed().split(QLatin1Char(' '));
    ASSERT_EQ(fields.size(), 4);
    const pid_t aut = pid_t(fields.at(0).toInt());
    const pid_t child = pid_t(fields.at(1).toInt());
    ASSERT_GT(aut, 0);
    ASSERT_GT(child, 0);

    RecordingHandler hookHandler;
    // The test plays the AUT's hook, using the id and token from the AUT's environment, and the
    // server must give it that same id.
    auto hook = IPC::connectTo(SocketAddress{QStringLiteral("127.0.0.1"), m_server->port()}, hookData(id, fields.at(3).toLatin1()));
    ASSERT_TRUE(hook.succeeded());
    std::unique_ptr<IPC> hookConnection(hook.value());
    hookConnection->setResponseHandler(&hookHandler);
    ASSERT_EQ(hookConnection->appId(), id);

    if (GetParam().letGo) {
        EXPECT_TRUE(m_controller->call(QStringLiteral("close"), {}).toBool());
    }
    // The connection is dropped in both cases; only letGo sent "close" first.
    m_controller.reset();
    ASSERT_TRUE(waitUntil([&] {
        // The hook's messages are dispatched inside the wait, so its handler records detach and
        // the close as they come in.
        hookConnection->dispatchMessages();
        return hookHandler.closed > 0;
    }));
    EXPECT_EQ(hookHandler.hasSend(QStringLiteral("detach")), GetParam().letGo);

    if (GetParam().letGo) {
        // A let-go AUT and its child still run. The test then ends them itself: a negative pid
        // makes kill signal the process group whose id is aut.
        EXPECT_EQ(::kill(aut, 0), 0);
        EXPECT_EQ(::kill(child, 0), 0);
        ::kill(-aut, SIGKILL);
    } else {
        // Without "close", both the AUT and its child must end.
        EXPECT_TRUE(waitUntil([&] { return ::kill(aut, 0) != 0 && ::kill(child, 0) != 0; }));
    }
    // Everything started here is already handled, so TearDown must not touch the id.
    m_started.clear();
}

INSTANTIATE_TEST_SUITE_P(Server, ServerOwnerGone,
                         ::testing::Values(OwnerGoneCase{"WithoutClose", false}, OwnerGoneCase{"AfterClose", true}),
                         [](const ::testing::TestParamInfo<OwnerGoneCase> &param) { return std::string(param.param.name); });

TEST_F(ServerProcessTest, AServerThatEndsTakesTheControlledAutsAlongButNotALetGoOne)
{
    startServer();
    // exec keeps the written pid as the pid of the sleep that keeps running.
    writeFile(m_dir.filePath("paths/sleeper"), QStringLiteral("#!/bin/sh\necho $$ > \"$1\"\nexec sleep 1000\n"), true);
    const QString controlledFile = m_dir.filePath("controlled.pid");
    const QString letGoFile = m_dir.filePath("letgo.pid");
    ASSERT_GT(run({QStringLiteral("sleeper %1").arg(controlledFile), ""}), 0);
    // A second controller starts one AUT and lets it go with "close", while the first controller
    // keeps its own AUT.
    auto other = IPC::connectTo(SocketAddress{QStringLiteral("127.0.0.1"), m_server->port()}, controllerData());
    ASSERT_TRUE(other.succeeded());
    std::unique_ptr<IPC> otherController(other.value());
    bool error = false;
    ASSERT_GT(otherController->call(QStringLiteral("run"), {QStringLiteral("sleeper %1").arg(letGoFile), ""}, &error, true).toInt(), 0);
    ASSERT_TRUE(waitForFile(controlledFile));
    ASSERT_TRUE(waitForFile(letGoFile));
    const pid_t controlled = pid_t(readFile(controlledFile).trimmed().toInt());
    const pid_t letGo = pid_t(readFile(letGoFile).trimmed().toInt());
    ASSERT_GT(controlled, 0);
    ASSERT_GT(letGo, 0);
    EXPECT_TRUE(otherController->call(QStringLiteral("close"), {}).toBool());

    // Destroying the ServerThread ends the server. Only the AUT still under control must end with
    // it.
    m_server.reset();
    EXPECT_TRUE(waitUntil([&] { return ::kill(controlled, 0) != 0; }));
    EXPECT_EQ(::kill(letGo, 0), 0);
    ::kill(letGo, SIGKILL);
    m_started.clear();
}

TEST_F(ServerProcessTest, CapturedOutputIsReadThroughTheServer)
{
    startServer();
    const QString marker = m_dir.filePath("written");
    // The marker line is written after both outputs, so once it is there both "out" and "err" have
    // been written.
    writeFile(m_dir.filePath("paths/talker"),
              QStringLiteral("#!/bin/sh\necho out\necho err >&2\necho > \"$1\"\nexec sleep 1000\n"), true);
    const int id = run({QStringLiteral("talker %1").arg(marker), ""});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(waitForFile(marker));
    QString out;
    QString err;
    // Each read returns only output not read before, so the pieces are added up until both lines
    // are complete.
    ASSERT_TRUE(waitUntil([&] {
        out += m_controller->call(id, QStringLiteral("readStdout"), {}).toString();
        err += m_controller->call(id, QStringLiteral("readStderr"), {}).toString();
        return out == QLatin1String("out\n") && err == QLatin1String("err\n");
    })) << qPrintable(out) << qPrintable(err);
    // Read output is gone from the buffer.
    EXPECT_EQ(m_controller->call(id, QStringLiteral("readStdout"), {}).toString(), QString());
    // The script sleeps on after talking, so it is ended here.
    m_controller->call(QStringLiteral("killProcesses"), {id});
}

TEST_F(ServerProcessTest, TheStartedAutsHookRegistersWithItsIdAndToken)
{
    startServer();
    const QString envFile = m_dir.filePath("env.txt");
    writeFile(m_dir.filePath("paths/hooked"),
              QStringLiteral("#!/bin/sh\necho \"$PRAVIK_APPLICATION_ID $PRAVIK_APPLICATION_TOKEN\" > \"$1\"\nexec sleep 1000\n"), true);
    const int id = run({QStringLiteral("hooked %1").arg(envFile), ""});
    ASSERT_TRUE(waitForFile(envFile));
    const QStringList env = readFile(envFile).trimmed().split(QLatin1Char(' '));
    ASSERT_EQ(env.size(), 2);
    EXPECT_EQ(env.at(0).toInt(), id);

    // The test plays the hook the AUT would have loaded.
    RecordingHandler hookHandler;
    auto hook = IPC::connectTo(SocketAddress{QStringLiteral("127.0.0.1"), m_server->port()}, hookData(id, env.at(1).toLatin1()));
    ASSERT_TRUE(hook.succeeded());
    std::unique_ptr<IPC> hookConnection(hook.value());
    hookConnection->setResponseHandler(&hookHandler);
    EXPECT_EQ(hookConnection->appId(), id);
    // The AUT this controller started registers, and its registration reaches the controller. No
    // requestAUTConnection is sent, because the AUT already has an owner.
    hookConnection->send(QStringLiteral("applicationRegistered"), {QStringLiteral("hooked"), id});
    ASSERT_TRUE(waitForSend(QStringLiteral("applicationRegistered")));
    EXPECT_FALSE(m_handler.hasSend(QStringLiteral("requestAUTConnection")));

    // After "appAboutToExit" the end of the process is not announced again.
    hookConnection->send(QStringLiteral("appAboutToExit"), {id});
    ASSERT_TRUE(waitForSend(QStringLiteral("appAboutToExit")));
    m_controller->call(QStringLiteral("killProcesses"), {id});
    hookConnection.reset();
    bool error = false;
    // A round trip through the server after the kill and the hook's close, before checking that no
    // appExited was recorded.
    m_controller->call(QStringLiteral("info"), {QStringLiteral("javaPath")}, &error);
    EXPECT_FALSE(m_handler.hasSend(QStringLiteral("appExited")));
}

TEST_F(ServerProcessTest, ALaterHookWithTheLaunchTokenIsAnotherApplicationAnnouncedToControllers)
{
    startServer();
    const QString envFile = m_dir.filePath("env.txt");
    writeFile(m_dir.filePath("paths/restarting"),
              QStringLiteral("#!/bin/sh\necho \"$PRAVIK_APPLICATION_ID $PRAVIK_APPLICATION_TOKEN\" > \"$1\"\nexec sleep 1000\n"), true);
    const int id = run({QStringLiteral("restarting %1").arg(envFile), ""});
    ASSERT_TRUE(waitForFile(envFile));
    // value(1) gives an empty token, not a crash, when the file lacks a second field.
    const QByteArray token = readFile(envFile).trimmed().split(QLatin1Char(' ')).value(1).toLatin1();
    {
        // The first hook with the launch token gets the launch id. It disconnects at the end of
        // the block.
        auto first = IPC::connectTo(SocketAddress{QStringLiteral("127.0.0.1"), m_server->port()}, hookData(id, token));
        ASSERT_TRUE(first.succeeded());
        std::unique_ptr<IPC> firstHook(first.value());
        EXPECT_EQ(firstHook->appId(), id);
    }
    // Its first hook has gone; what comes with its token now is another process of the
    // application (one it started, or itself started anew), not the one the start was for.
    auto later = IPC::connectTo(SocketAddress{QStringLiteral("127.0.0.1"), m_server->port()}, hookData(id, token));
    ASSERT_TRUE(later.succeeded());
    std::unique_ptr<IPC> laterHook(later.value());
    const int laterId = laterHook->appId();
    EXPECT_NE(laterId, id);
    ASSERT_TRUE(waitUntil([&] { return m_handler.hasSend(QStringLiteral("requestAUTConnection")); }));
    EXPECT_EQ(m_controller->call(QStringLiteral("waitForClient"), {laterId}).toInt(), laterId);
    // Only the launch id was returned by run, so it is the one ended here.
    m_controller->call(QStringLiteral("killProcesses"), {id});
}

TEST_F(ServerProcessTest, AnAutWhoseStarterLetGoIsAnnouncedWhenItsHookConnects)
{
    startServer();
    const QString envFile = m_dir.filePath("orphan.txt");
    writeFile(m_dir.filePath("paths/orphan"),
              QStringLiteral("#!/bin/sh\necho \"$PRAVIK_APPLICATION_ID $PRAVIK_APPLICATION_TOKEN\" > \"$1\"\nexec sleep 1000\n"), true);
    const int id = run({QStringLiteral("orphan %1").arg(envFile), ""});
    ASSERT_TRUE(waitForFile(envFile));
    const QStringList env = readFile(envFile).trimmed().split(QLatin1Char(' '));
    // "close" lets go of the AUT, and dropping the connection then leaves it with no owner at all.
    EXPECT_TRUE(m_controller->call(QStringLiteral("close"), {}).toBool());
    m_controller.reset();
    // Waits until the server counts no connections, so the old controller is gone before the new
    // one and the hook arrive.
    ASSERT_TRUE(waitUntil([&] {
        int connections = -1;
        m_server->onServer([&](Server &server) { connections = server.connectionCount(); });
        return connections == 0;
    }));

    RecordingHandler otherHandler;
    auto other = IPC::connectTo(SocketAddress{QStringLiteral("127.0.0.1"), m_server->port()}, controllerData());
    ASSERT_TRUE(other.succeeded());
    std::unique_ptr<IPC> otherController(other.value());
    otherController->setResponseHandler(&otherHandler);
    RecordingHandler hookHandler;
    auto hook = IPC::connectTo(SocketAddress{QStringLiteral("127.0.0.1"), m_server->port()}, hookData(id, env.value(1).toLatin1()));
    ASSERT_TRUE(hook.succeeded());
    std::unique_ptr<IPC> hookConnection(hook.value());
    EXPECT_EQ(hookConnection->appId(), id);
    // A controller that did not start the AUT is offered it when its hook connects, keeps its
    // launch id, and may end it once it has claimed it.
    ASSERT_TRUE(waitUntil([&] { return otherHandler.hasSend(QStringLiteral("requestAUTConnection")); }));
    EXPECT_EQ(otherController->call(QStringLiteral("waitForClient"), {id}).toInt(), id);
    EXPECT_TRUE(otherController->call(QStringLiteral("killProcesses"), {id}).toBool());
}

// An AUT whose hook listens for the server instead of connecting to it, and lets in only a
// server that proves it holds attachKey.
class ListeningHook : public QObject, public ResponseListener<AsyncIPC *>
{
public:
    // Listens on loopback at a port the system picks. Each incoming connection is adopted as a
    // hook named "attachable" that signs with attachKey and requires the peer to prove the same
    // key. The outcome comes to response.
    explicit ListeningHook(const QByteArray &attachKey)
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this, attachKey] {
            AsyncIPC::ClientData data;
            data.kind = AsyncIPC::ClientData::Hook;
            data.name = QStringLiteral("attachable");
            data.secret = attachKey;
            data.peerSecret = attachKey;
            AsyncIPC::adoptConnected(m_server.nextPendingConnection(), data, this);
        });
    }
    // m_ipc is set only by a successful response; deleting a null pointer does nothing.
    ~ListeningHook() override { delete m_ipc; }
    quint16 port() const { return m_server.serverPort(); }
    bool disconnected() const { return m_disconnected; }
    QString refusal() const { return m_refusal; }

    // A refused handshake stores its error text and counts as disconnected. An accepted one keeps
    // the connection and sets m_disconnected when that connection closes.
    void response(FunctionCallResult<AsyncIPC *> result) override
    {
        if (result.failed()) {
            m_refusal = result.errorText();
            m_disconnected = true;
            return;
        }
        m_ipc = result.value();
        QObject::connect(m_ipc, &AsyncIPC::connectionClosed, this, [this] { m_disconnected = true; });
    }

private:
    QTcpServer m_server;
    AsyncIPC *m_ipc = nullptr;
    bool m_disconnected = false;
    QString m_refusal;
};

TEST_F(ServerProcessTest, AttachReachesAListeningHookOnceAndCloseLetsItGo)
{
    // The hook's key is the one ServerThread gives the server in tests, so the handshake can
    // succeed.
    ListeningHook hook(ServerThread::testAttachKey());
    // The port is taken by listening and then freed at once, so nothing listens on it when the
    // server tries it.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    // fake points at the hook, portonly is a bare port number with nothing behind it, and broken
    // has a port that is not a number.
    startServer(QStringLiteral("AttachableAUTs/fake = \"127.0.0.1:%1\"\n"
                               "AttachableAUTs/portonly = \"%2\"\n"
                               "AttachableAUTs/broken = \"127.0.0.1:notaport\"\n")
                    .arg(hook.port())
                    .arg(closedPort));
    const auto attach = [&](const QString &name) {
        bool error = false;
        const QVariant answer = m_controller->call(QStringLiteral("attach"), {name, "", "--remote", "--runnerid", 1}, &error, true);
        EXPECT_FALSE(error);
        return answer.toInt();
    };
    // The first attach to fake gets the controller's number as its id. A second attach to it
    // answers -16, a name that is not configured answers -13, broken answers -15 and portonly
    // answers -10.
    EXPECT_EQ(attach("fake"), m_controller->appId());
    EXPECT_EQ(attach("fake"), -16);
    EXPECT_EQ(attach("unregistered"), -13);
    EXPECT_EQ(attach("broken"), -15);
    EXPECT_EQ(attach("portonly"), -10);

    // "close" is sent without waiting for an answer. The hook must see its connection end.
    m_controller->send(QStringLiteral("close"), {});
    EXPECT_TRUE(waitUntil([&] { return hook.disconnected(); }));
}

TEST_F(ServerProcessTest, AHookAndAServerWithDifferentAttachKeysDoNotGetTogether)
{
    // The hook demands a key the server does not hold, so attach answers -11 and the hook stores a
    // refusal that mentions the attach key.
    ListeningHook hook("another key");
    startServer(QStringLiteral("AttachableAUTs/fake = \"127.0.0.1:%1\"\n").arg(hook.port()));
    bool error = false;
    const QVariant answer = m_controller->call(QStringLiteral("attach"), {"fake", "", "--remote", "--runnerid", 1}, &error, true);
    EXPECT_FALSE(error);
    EXPECT_EQ(answer.toInt(), -11);
    ASSERT_TRUE(waitUntil([&] { return hook.disconnected(); }));
    EXPECT_TRUE(hook.refusal().contains(QLatin1String("attach key"))) << qPrintable(hook.refusal());
}

} // namespace
} // namespace Pravik
