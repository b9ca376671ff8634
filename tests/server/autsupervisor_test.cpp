// Supervision on its own: a real router whose peers are recorded, a fake host for the
// connections and secrets, and shell scripts written by the tests as the AUTs.

#include "server/autsupervisor.h"

#include "ipc/messagecodec.h"
#include "server/serversettingsfile.h"

#include "support/waituntil.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace Pravik {
namespace {

using Testing::waitUntil;

// One frame the router handed to a peer, decoded. A call keeps its name and arguments; a reply
// keeps only its arguments and leaves name empty.
struct Delivery
{
    int connectionId;
    FrameHeader header;
    QString name;
    QVariantList args;
};

// Records every frame the router routes to a connection, in order, in delivered, so a test can
// look up replies and messages afterwards. Drops and server messages are ignored, and every
// in-place answer is declined.
class RecordingPeers : public FrameRouter::Peers
{
public:
    void deliver(int connectionId, const QByteArray &frame) override
    {
        // Name and args start empty and the decoder fills them by frame type. A frame that fails
        // to decode is still recorded with whatever was filled in, and its error text is
        // discarded.
        Delivery delivery{connectionId, Frame::readHeader(frame), QString(), {}};
        QString error;
        if (delivery.header.type == FrameType::Reply)
            MessageCodec::decodeReply(frame, &delivery.args, &error);
        else
            MessageCodec::decodeMessage(frame, &delivery.name, &delivery.args, &error);
        delivered.push_back(delivery);
    }
    void drop(int, const QString &) override {}
    void serverMessage(int, const FrameHeader &, const QByteArray &) override {}
    bool answerInPlace(int, const FrameHeader &, const QByteArray &) override { return false; }

    // The first reply to serial on connectionId, if it has come.
    const Delivery *reply(int connectionId, quint32 serial) const
    {
        // Scans in delivery order, so a repeated serial finds its earliest reply. The returned
        // pointer points into delivered, and any later push_back or clear invalidates it.
        for (const Delivery &delivery : delivered) {
            if (delivery.connectionId == connectionId && delivery.header.type == FrameType::Reply
                && delivery.header.serial == serial)
                return &delivery;
        }
        return nullptr;
    }
    // Matches by name alone, across all connections. Replies carry no name, so only calls and
    // messages can match.
    const Delivery *message(const QString &name) const
    {
        for (const Delivery &delivery : delivered) {
            if (delivery.name == name)
                return &delivery;
        }
        return nullptr;
    }

    std::vector<Delivery> delivered;
};

// A host that records what the supervisor asks of it: launch tokens issued and revoked,
// connections closed or drained, and attached sockets adopted and closed.
class FakeHost : public AutSupervisor::Host
{
public:
    // It listens on any IPv4 address, yet the first test expects the AUT to be told 127.0.0.1.
    QHostAddress serverAddress() const override { return QHostAddress::AnyIPv4; }
    quint16 serverPort() const override { return 4999; }
    // The token is "token" plus the id, so id 3 gets "token3", which the first test predicts. The
    // hash holds only tokens not yet revoked, so an empty hash shows that every one was taken
    // back.
    QByteArray issueLaunchToken(int applicationId) override
    {
        const QByteArray token = "token" + QByteArray::number(applicationId);
        tokens.insert(applicationId, token);
        return token;
    }
    void revokeLaunchToken(int applicationId) override { tokens.remove(applicationId); }
    void closeConnection(int connectionId) override { closed << connectionId; }
    void readPending(int connectionId) override { drained << connectionId; }
    // Closes the descriptor at once and records the application. It returns the fixed key 77, the
    // only key closeAttached accepts.
    quint64 adoptAttached(int fd, int applicationId, const QByteArray &) override
    {
        ::close(fd);
        adopted << applicationId;
        return 77;
    }
    // Records every reason, whether or not the key is known.
    bool closeAttached(quint64 key, const QString &reason) override
    {
        closedAttached << reason;
        return key == 77;
    }

    QHash<int, QByteArray> tokens;
    QList<int> closed;
    QList<int> drained;
    QList<int> adopted;
    QStringList closedAttached;
};

// Each test gets a temporary directory with a paths folder for its scripts and a server.ini the
// supervisor reads. One controller is registered on the router before any request is made.
class AutSupervisorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("paths")));
        // An empty extra part gives the base settings; the attach tests rewrite the file later
        // with their own entries.
        writeSettings(QString());
        // The controller takes the router's next id, which the first test also expects as the id
        // of its first AUT.
        m_controller = m_router.nextId();
        m_router.addController(m_controller, QStringLiteral("127.0.0.1:1001"));
    }
    void TearDown() override
    {
        // What a test left running goes with the supervisor.
        m_supervisor.reset();
    }

    // Truncates and rewrites server.ini. AppPaths points at the scripts folder and ResponseTimeout
    // is 0, and any extra lines follow under [General].
    void writeSettings(const QString &extra)
    {
        QFile file(m_dir.filePath(QStringLiteral("server.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("[General]\nAppPaths = \"%1\"\nResponseTimeout = 0\n%2")
                       .arg(m_dir.filePath(QStringLiteral("paths")), extra)
                       .toUtf8());
    }
    // Writes an executable script into the AppPaths folder: a shebang line with the given
    // interpreter, then the body. An interpreter that does not exist gives a script that is listed
    // but cannot be executed.
    void writeScript(const QString &name, const QString &body, const QByteArray &interpreter = "/bin/sh")
    {
        QFile file(m_dir.filePath(QStringLiteral("paths/") + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!" + interpreter + "\n" + body.toUtf8());
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    // Returns an empty string for a missing or unreadable file, which waitForFile treats as not
    // written yet.
    QString readFile(const QString &name) const
    {
        QFile file(m_dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool waitForFile(const QString &name) const
    {
        // Waits for a trailing newline, because echo writes its newline last, so a file read
        // mid-write can lack it.
        return waitUntil([&] { return readFile(name).endsWith(QLatin1Char('\n')); });
    }

    // The answer to a request the controller made with serial, once it has come.
    QVariant answerTo(quint32 serial, int controller = 0)
    {
        // Controller 0 means the fixture's own controller. On time-out the text "<no answer>"
        // comes back, which toInt reads as 0, so integer checks fail plainly.
        const Delivery *reply = nullptr;
        if (!waitUntil([&] { return (reply = m_peers.reply(controller ? controller : m_controller, serial)); }))
            return QStringLiteral("<no answer>");
        return reply->args.value(0);
    }
    // Starts command as the fixture's controller under serial. It returns the answer: the new
    // application's id, or a negative code.
    int run(const QString &command, quint32 serial)
    {
        m_supervisor->run(PeerRequest{m_controller, serial, true}, m_controller, {command, QString()});
        return answerTo(serial).toInt();
    }
    const Delivery *waitForMessage(const QString &name)
    {
        // Stays null if the message has not come before waitUntil gives up; callers assert on it.
        const Delivery *found = nullptr;
        waitUntil([&] { return (found = m_peers.message(name)); });
        return found;
    }

    QTemporaryDir m_dir;
    RecordingPeers m_peers;
    // Constructed after m_peers, which it routes to. This works because members are initialised in
    // declaration order.
    FrameRouter m_router{&m_peers, false};
    FakeHost m_host;
    // Built with the fixture, before SetUp writes server.ini, from the directory, router and host
    // declared above it. TearDown resets it while those members still exist.
    std::unique_ptr<AutSupervisor> m_supervisor = std::make_unique<AutSupervisor>(
        AutSupervisor::Options{std::make_shared<ServerSettingsFile>(m_dir.filePath(QStringLiteral("server.ini"))),
                               m_dir.filePath(QStringLiteral("lib/libpravikhook.so")), 1000},
        &m_router, &m_host);
    int m_controller = 0;
};

TEST_F(AutSupervisorTest, RunStartsTheAutWithItsIdAndLaunchTokenAndReportsItsEnd)
{
    writeScript(QStringLiteral("writer"), QStringLiteral("echo \"$PRAVIK_APPLICATION_ID $PRAVIK_APPLICATION_TOKEN "
                                                         "$PRAVIK_SERVER_HOST\" > \"$1\"\necho bye >&2\n"));
    // The placeholder becomes the file path, which the script receives as $1.
    const int id = run(QStringLiteral("writer %1").arg(m_dir.filePath(QStringLiteral("env.txt"))), 1);
    // A controller's first AUT gets the controller's own number.
    EXPECT_EQ(id, m_controller);
    ASSERT_TRUE(waitForFile(QStringLiteral("env.txt")));
    EXPECT_EQ(readFile(QStringLiteral("env.txt")), QStringLiteral("%1 token%1 127.0.0.1\n").arg(id));

    // It never registered: its owner hears why the start failed, then that it ended.
    const Delivery *exited = waitForMessage(QStringLiteral("appExited"));
    ASSERT_TRUE(exited);
    EXPECT_EQ(exited->header.from, id);
    const Delivery *failed = m_peers.message(QStringLiteral("appStartFailed"));
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->args.value(1).toString().endsWith(
        QLatin1String("exited with code 0 before it connected to Pravik; the last it wrote on standard error:\nbye")))
        << qPrintable(failed->args.value(1).toString());
    // Pointer differences give positions in delivered, so appStartFailed must come before
    // appExited.
    EXPECT_LT(failed - m_peers.delivered.data(), exited - m_peers.delivered.data());
    // Its owner still holds it: the record stays until the owner lets go.
    EXPECT_EQ(m_supervisor->applicationCount(), 1);
    // Only close by the owning controller removes the record and its launch token.
    m_supervisor->close(m_controller);
    EXPECT_EQ(m_supervisor->applicationCount(), 0);
    EXPECT_TRUE(m_host.tokens.isEmpty());
}

TEST_F(AutSupervisorTest, AStartThatCannotBeCarriedOutIsAnsweredWithItsCodeAndLeavesNothing)
{
    writeScript(QStringLiteral("fine"), QString());
    // Planned, but the system cannot start it.
    writeScript(QStringLiteral("nointerpreter"), QString(), "/nonexistent/interpreter");
    // The expected codes are -2 for a name not found under AppPaths, and -4 both when the process
    // cannot be executed and when an option is rejected.
    const struct
    {
        const char *name;
        QVariantList args;
        int code;
    } cases[] = {
        {"unknown name", {QStringLiteral("nosuchaut"), QString()}, -2},
        {"failed to start", {QStringLiteral("nointerpreter"), QString()}, -4},
        {"unknown option", {QStringLiteral("fine"), QString(), QStringLiteral("--frobnicate"), QStringLiteral("x")}, -4},
    };
    quint32 serial = 1;
    for (const auto &c : cases) {
        // Each case uses a new serial, because reply returns the first match and a reused serial
        // would find an earlier answer.
        m_supervisor->run(PeerRequest{m_controller, serial, true}, m_controller, c.args);
        EXPECT_EQ(answerTo(serial).toInt(), c.code) << c.name;
        ++serial;
    }
    EXPECT_EQ(m_supervisor->applicationCount(), 0);
    EXPECT_TRUE(m_host.tokens.isEmpty());
}

TEST_F(AutSupervisorTest, ACrashIsReportedWithTheSignalAndWhatTheAutLastSaid)
{
    // kill -SEGV $$ signals the shell itself, after it has written to standard error, so the
    // process ends by signal 11.
    writeScript(QStringLiteral("crasher"), QStringLiteral("echo 'no display' >&2\nkill -SEGV $$\n"));
    const int id = run(QStringLiteral("crasher"), 1);
    ASSERT_GT(id, 0);
    const Delivery *crashed = waitForMessage(QStringLiteral("appCrashed"));
    ASSERT_TRUE(crashed);
    const QString text = crashed->args.value(1).toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("The AUT 'crasher' (pid "))) << qPrintable(text);
    EXPECT_TRUE(text.endsWith(QLatin1String("was terminated by signal 11 (SIGSEGV) before it connected to Pravik; the last "
                                            "it wrote on standard error:\nno display")))
        << qPrintable(text);
    // For a crash, appCrashed is sent and appExited is not.
    EXPECT_FALSE(m_peers.message(QStringLiteral("appExited")));
}

TEST_F(AutSupervisorTest, KillProcessesEndsTheGroupAndAnswersOnceItHasEnded)
{
    // The script backgrounds one sleep and writes that child's pid, then execs into a second
    // sleep. The child can end only if the whole process group is signalled.
    writeScript(QStringLiteral("family"), QStringLiteral("sleep 1000 &\necho $! > \"$1\"\nexec sleep 1000\n"));
    const int id = run(QStringLiteral("family %1").arg(m_dir.filePath(QStringLiteral("child.pid"))), 1);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(waitForFile(QStringLiteral("child.pid")));
    const pid_t child = pid_t(readFile(QStringLiteral("child.pid")).trimmed().toInt());
    ASSERT_GT(child, 0);
    // The answer true comes once the group has ended. kill(child, 0) failing then shows the
    // backgrounded child is gone too.
    m_supervisor->killProcesses(PeerRequest{m_controller, 2, true}, {id});
    EXPECT_EQ(answerTo(2), QVariant(true));
    EXPECT_TRUE(waitUntil([&] { return ::kill(child, 0) != 0; }));
    // Asked to end it, the server reports no failed start and no crash.
    EXPECT_TRUE(m_peers.message(QStringLiteral("appExited")));
    EXPECT_FALSE(m_peers.message(QStringLiteral("appStartFailed")));
    EXPECT_FALSE(m_peers.message(QStringLiteral("appCrashed")));
    // Repeating the request for the same id answers false.
    m_supervisor->killProcesses(PeerRequest{m_controller, 3, true}, {id});
    EXPECT_EQ(answerTo(3), QVariant(false));
}

TEST_F(AutSupervisorTest, TheOutputOfAStartedAutIsAnsweredInItsPlace)
{
    // "out" goes to standard output before the marker is written. exec sleep keeps the process
    // alive afterwards.
    writeScript(QStringLiteral("talker"), QStringLiteral("echo out\necho > \"$1\"\nexec sleep 1000\n"));
    const int id = run(QStringLiteral("talker %1").arg(m_dir.filePath(QStringLiteral("marker"))), 1);
    ASSERT_TRUE(waitForFile(QStringLiteral("marker")));
    // Two calls from the controller to the AUT's id, with serials 9 and 10. Only readStdout is one
    // the supervisor answers itself.
    const QByteArray readStdout = MessageCodec::encodeMessage(FrameHeader{FrameType::Call, m_controller, id, 9},
                                                              QStringLiteral("readStdout"), {});
    const QByteArray other = MessageCodec::encodeMessage(FrameHeader{FrameType::Call, m_controller, id, 10},
                                                         QStringLiteral("getProperty"), {});
    QString out;
    // Output may arrive across several reads. Each round clears delivered, asks again and appends
    // any reply text, until exactly "out\n" has gathered.
    ASSERT_TRUE(waitUntil([&] {
        m_peers.delivered.clear();
        EXPECT_TRUE(m_supervisor->answerOutputRequest(m_controller, Frame::readHeader(readStdout), readStdout));
        const Delivery *reply = m_peers.reply(m_controller, 9);
        out += reply ? reply->args.value(0).toString() : QString();
        return out == QLatin1String("out\n");
    }));
    // Any other call is not answered here, so false comes back.
    EXPECT_FALSE(m_supervisor->answerOutputRequest(m_controller, Frame::readHeader(other), other));
}

TEST_F(AutSupervisorTest, AHookWithTheLaunchTokenServesItsAutOnceAndALaterOneIsAnotherApplication)
{
    writeScript(QStringLiteral("sleeper"), QStringLiteral("exec sleep 1000\n"));
    const int id = run(QStringLiteral("sleeper"), 1);
    ASSERT_GT(id, 0);
    // Bound with the started AUT's id, the first hook serves that AUT without an announcement, and
    // the router maps the id to connection 50.
    const AutSupervisor::HookBinding first = m_supervisor->bindHook(50, -1, id, QStringLiteral("sleeper"));
    EXPECT_EQ(first.applicationId, id);
    EXPECT_FALSE(first.announce);
    EXPECT_EQ(m_router.hookOf(id), 50);
    m_supervisor->hookWelcomed(first, false);
    // When that hook goes, the router's mapping is cleared.
    m_supervisor->hookGone(50, id);
    EXPECT_EQ(m_router.hookOf(id), 0);
    // A started AUT's end is told by its process, not by its hook's connection.
    EXPECT_FALSE(m_peers.message(QStringLiteral("appExited")));

    // A second hook giving the same id does not get it. It gets a new application, which is
    // announced to the owning controller with requestAUTConnection.
    const AutSupervisor::HookBinding later = m_supervisor->bindHook(51, -1, id, QStringLiteral("child"));
    EXPECT_NE(later.applicationId, id);
    EXPECT_TRUE(later.announce);
    m_supervisor->hookWelcomed(later, false);
    const Delivery *announced = m_peers.message(QStringLiteral("requestAUTConnection"));
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->connectionId, m_controller);
    EXPECT_EQ(announced->args, QVariantList{later.applicationId});
}

TEST_F(AutSupervisorTest, WaitForClientMakesTheCallerTheOwnerOfAnAutNobodyOwns)
{
    // With both ids -1, the hook gets a fresh application that nobody owns, and it is announced.
    const AutSupervisor::HookBinding binding = m_supervisor->bindHook(50, -1, -1, QStringLiteral("came alone"));
    EXPECT_TRUE(binding.announce);
    const int other = m_router.nextId();
    m_router.addController(other, QStringLiteral("127.0.0.1:1002"));

    // The answer is the claimed id, and the router now records the caller as the owner.
    m_supervisor->waitForClient(PeerRequest{m_controller, 1, true}, m_controller, {binding.applicationId});
    EXPECT_EQ(answerTo(1).toInt(), binding.applicationId);
    EXPECT_EQ(m_router.ownerOf(binding.applicationId), m_controller);
    const struct
    {
        const char *name;
        QVariant id;
    } refused[] = {{"owned already", binding.applicationId}, {"unknown", 4711}, {"not a number", QStringLiteral("x")}};
    quint32 serial = 2;
    for (const auto &c : refused) {
        m_supervisor->waitForClient(PeerRequest{other, serial, true}, other, {c.id});
        EXPECT_EQ(answerTo(serial, other).toInt(), -1) << c.name;
        ++serial;
    }

    // Its hook gone, an AUT that came on its own has ended.
    m_supervisor->hookGone(50, binding.applicationId);
    // appExited goes to the controller that claimed the AUT.
    const Delivery *exited = m_peers.message(QStringLiteral("appExited"));
    ASSERT_TRUE(exited);
    EXPECT_EQ(exited->connectionId, m_controller);
}

// A controller that goes without "close" leaves nobody to end its AUTs; one that lets go
// first leaves them running, and their hooks are told so.
TEST_F(AutSupervisorTest, AnOwnerThatGoesTakesItsAutsAlongUnlessItLetGo)
{
    // $$ is the shell's pid, and exec hands it to sleep, so the file names the running process.
    writeScript(QStringLiteral("sleeper"), QStringLiteral("echo $$ > \"$1\"\nexec sleep 1000\n"));
    const int kept = run(QStringLiteral("sleeper %1").arg(m_dir.filePath(QStringLiteral("kept.pid"))), 1);
    const int ended = run(QStringLiteral("sleeper %1").arg(m_dir.filePath(QStringLiteral("ended.pid"))), 2);
    ASSERT_TRUE(waitForFile(QStringLiteral("kept.pid")));
    ASSERT_TRUE(waitForFile(QStringLiteral("ended.pid")));
    // The hooks get connections 60 and 61, so the test can tell which one is closed.
    m_supervisor->hookWelcomed(m_supervisor->bindHook(60, -1, kept, QStringLiteral("sleeper")), false);
    m_supervisor->hookWelcomed(m_supervisor->bindHook(61, -1, ended, QStringLiteral("sleeper")), false);

    // Letting go of one application is letting go of all the controller's: take "ended" back first.
    m_router.setOwner(ended, -1);
    // close lets go of the AUT the controller still owned, kept: its hook 60 is sent detach and
    // its connection is closed. ended is not touched.
    m_supervisor->close(m_controller);
    const Delivery *detach = m_peers.message(QStringLiteral("detach"));
    ASSERT_TRUE(detach);
    EXPECT_EQ(detach->connectionId, 60);
    EXPECT_EQ(m_host.closed, QList<int>{60});

    const int second = m_router.nextId();
    m_router.addController(second, QStringLiteral("127.0.0.1:1002"));
    // A second controller takes ended and goes without close, so ended's process is killed and
    // hook 61 is closed.
    m_router.setOwner(ended, second);
    m_supervisor->controllerGone(second);
    EXPECT_EQ(m_host.closed, (QList<int>{60, 61}));
    const pid_t endedPid = pid_t(readFile(QStringLiteral("ended.pid")).trimmed().toInt());
    const pid_t keptPid = pid_t(readFile(QStringLiteral("kept.pid")).trimmed().toInt());
    EXPECT_TRUE(waitUntil([&] { return ::kill(endedPid, 0) != 0; }));
    // kill with signal 0 only probes, so a result of 0 means kept is still running.
    EXPECT_EQ(::kill(keptPid, 0), 0);
    // kept was let go, so it needs an explicit kill to leave nothing running after the test.
    m_supervisor->killProcesses(PeerRequest{m_controller, 3, false}, {kept});
    EXPECT_TRUE(waitUntil([&] { return ::kill(keptPid, 0) != 0; }));
}

TEST_F(AutSupervisorTest, ShutDownEndsTheControlledAutsAndLetsTheOthersOutliveIt)
{
    writeScript(QStringLiteral("sleeper"), QStringLiteral("echo $$ > \"$1\"\nexec sleep 1000\n"));
    run(QStringLiteral("sleeper %1").arg(m_dir.filePath(QStringLiteral("controlled.pid"))), 1);
    const int other = m_router.nextId();
    m_router.addController(other, QStringLiteral("127.0.0.1:1002"));
    m_supervisor->run(PeerRequest{other, 2, true}, other,
                      {QStringLiteral("sleeper %1").arg(m_dir.filePath(QStringLiteral("letgo.pid"))), QString()});
    EXPECT_GT(answerTo(2, other).toInt(), 0);
    ASSERT_TRUE(waitForFile(QStringLiteral("controlled.pid")));
    ASSERT_TRUE(waitForFile(QStringLiteral("letgo.pid")));
    // close lets the other controller's AUT go, so the shutdown below must leave it running.
    m_supervisor->close(other);

    // Destroying the supervisor is the shutdown under test.
    m_supervisor.reset();
    const pid_t controlled = pid_t(readFile(QStringLiteral("controlled.pid")).trimmed().toInt());
    const pid_t letGo = pid_t(readFile(QStringLiteral("letgo.pid")).trimmed().toInt());
    EXPECT_TRUE(waitUntil([&] { return ::kill(controlled, 0) != 0; }));
    EXPECT_EQ(::kill(letGo, 0), 0);
    ::kill(letGo, SIGKILL);
}

TEST_F(AutSupervisorTest, AttachConnectsOnceAndAnswersWhenTheHookHasProvedItself)
{
    QTcpServer hook;
    ASSERT_TRUE(hook.listen(QHostAddress::LocalHost));
    // A port that was listened on and then closed refuses connections, which is what the "gone"
    // entry needs.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    // Attachable AUTs are named host:port entries in the settings file.
    writeSettings(QStringLiteral("AttachableAUTs/fake = \"127.0.0.1:%1\"\nAttachableAUTs/gone = \"127.0.0.1:%2\"\n")
                      .arg(hook.serverPort())
                      .arg(closedPort));
    const auto attach = [&](const QString &name, quint32 serial) {
        m_supervisor->attach(PeerRequest{m_controller, serial, true}, m_controller, {name, QString()});
    };
    attach(QStringLiteral("fake"), 1);
    // The connection made to "fake" is handed to the host, which adopts it under the controller's
    // id.
    ASSERT_TRUE(waitUntil([&] { return !m_host.adopted.isEmpty(); }));
    EXPECT_EQ(m_host.adopted, QList<int>{m_controller});
    // No answer until the hook has proved itself.
    EXPECT_FALSE(m_peers.reply(m_controller, 1));
    // A hook bound with the controller's id as its second argument resolves to the attached
    // application, and it is not announced.
    const AutSupervisor::HookBinding binding = m_supervisor->bindHook(70, m_controller, -1, QStringLiteral("attachable"));
    EXPECT_EQ(binding.applicationId, m_controller);
    EXPECT_FALSE(binding.announce);
    // Only after the welcome does the answer to serial 1 arrive: the application id.
    m_supervisor->hookWelcomed(binding, true);
    EXPECT_EQ(answerTo(1).toInt(), m_controller);

    const struct
    {
        const char *name;
        int code;
    } refused[] = {{"fake", -16}, {"unregistered", -13}, {"gone", -10}};
    quint32 serial = 2;
    for (const auto &c : refused) {
        attach(QString::fromLatin1(c.name), serial);
        EXPECT_EQ(answerTo(serial).toInt(), c.code) << c.name;
        ++serial;
    }
}

TEST_F(AutSupervisorTest, AnAttachedAutThatDoesNotIntroduceItselfInTimeIsGivenUp)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // The listener accepts the connection but never sends anything, so no hook introduces itself.
    writeSettings(QStringLiteral("AttachableAUTs/silent = \"127.0.0.1:%1\"\n").arg(silent.serverPort()));
    m_supervisor->attach(PeerRequest{m_controller, 1, true}, m_controller, {QStringLiteral("silent"), QString()});
    // After the time-out the answer is -11. The adopted connection is closed with the reason
    // below, and no record is left.
    EXPECT_EQ(answerTo(1).toInt(), -11);
    EXPECT_EQ(m_host.closedAttached, QStringList{QStringLiteral("the attached AUT did not introduce itself in time")});
    EXPECT_EQ(m_supervisor->applicationCount(), 0);

    // A connection that goes before the hook has proved itself ends the attach at once.
    m_supervisor->attach(PeerRequest{m_controller, 2, true}, m_controller, {QStringLiteral("silent"), QString()});
    ASSERT_TRUE(waitUntil([&] { return m_host.adopted.size() == 2; }));
    // Reporting the adopted connection as gone ends the attach with -11 at once, without waiting
    // for the time-out.
    m_supervisor->attachConnectionGone(m_host.adopted.last(), QStringLiteral("the keys differ"));
    EXPECT_EQ(answerTo(2).toInt(), -11);
    // Why it went is the attaching controller's to ask, once.
    m_supervisor->attachDiagnosis(PeerRequest{m_controller, 4, true}, m_controller);
    EXPECT_EQ(answerTo(4).toString(), QStringLiteral("the keys differ"));
    m_supervisor->attachDiagnosis(PeerRequest{m_controller, 5, true}, m_controller);
    EXPECT_EQ(answerTo(5).toString(), QString());
}

} // namespace
} // namespace Pravik
