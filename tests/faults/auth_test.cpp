// Strangers and greedy peers against the real programs: a pravikserver of the user's own
// (not --local), runners with and without its token, an attachable AUT started by
// pravikstartaut, and raw sockets that say whatever a hostile local process would.
//
// Nothing here waits on time: every wait is for a file, a socket state or a process end, and
// the limits are safety nets only.

#include "ipc/asyncipc.h"
#include "ipc/framecodec.h"
#include "ipc/handshakeproof.h"
#include "ipc/ipc.h"
#include "ipc/messagecodec.h"

#include "support/runnerprocess.h"
#include "support/testfile.h"
#include "support/waituntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>
#include <vector>

namespace Pravik::Testing {
namespace {

constexpr int kRunLimitMs = 120000;

class AuthFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("settings/ver1"))));
        m_environment = runnerEnvironment();
        m_environment.insert(QStringLiteral("PRAVIK_USER_SETTINGS_DIR"), path(QStringLiteral("settings")));
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Only what each case gives on purpose.
        m_environment.remove(QStringLiteral("PRAVIK_ATTACH_TOKEN"));
        m_environment.remove(QStringLiteral("PRAVIK_SERVER_TOKEN"));
    }
    void TearDown() override
    {
        for (QProcess *process : {&m_server, &m_aut}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(30000))
                    process->kill();
                process->waitForFinished();
            }
        }
    }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    void write(const QString &relative, const QString &text, QFile::Permissions permissions) const
    {
        ASSERT_TRUE(writeTestFile(path(relative), text.toUtf8()));
        ASSERT_TRUE(QFile::setPermissions(path(relative), permissions));
    }

    // The user's long-running server; its port once it listens.
    void startServer()
    {
        const QString listenFile = path(QStringLiteral("listen"));
        write(QStringLiteral("listen"), QString(), QFile::ReadOwner | QFile::WriteOwner);
        m_server.setProcessEnvironment(m_environment);
        m_server.start(QStringLiteral(PRAVIKSERVER_PATH), {"--port", "0", "--listenfile", listenFile});
        ASSERT_TRUE(m_server.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(listenFile).size() > 0; }, kRunLimitMs));
        QFile listen(listenFile);
        ASSERT_TRUE(listen.open(QIODevice::ReadOnly));
        m_port = quint16(QString::fromLatin1(listen.readLine()).trimmed().section(QLatin1Char(':'), -1).toUInt());
        ASSERT_NE(m_port, 0);
    }
    QString tokenFile() const { return path(QStringLiteral("settings/ver1/server-%1.token").arg(m_port)); }
    QByteArray token() const
    {
        QFile file(tokenFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }

    FunctionCallResult<IPC *> connectAsController(const QByteArray &secret) const
    {
        AsyncIPC::ClientData data;
        data.name = QStringLiteral("stranger");
        data.secret = secret;
        return IPC::connectTo(SocketAddress{QStringLiteral("127.0.0.1"), m_port}, data);
    }

    // A one-test-case suite that asks the server to run a program, as any test may.
    ProcessRun runSuite(const QProcessEnvironment &environment, const QStringList &globalOptions) const
    {
        QProcess runner;
        runner.setProcessEnvironment(environment);
        runner.setWorkingDirectory(m_dir.path());
        runner.start(QStringLiteral(PRAVIKRUNNER_PATH),
                     globalOptions + QStringList{"--host", "127.0.0.1", "--port", QString::number(m_port), "--testsuite",
                                                 path(QStringLiteral("suite")), "--reportgen", "stdout",
                                                 "--exitCodeOnFail", "3"});
        return finishProcess(runner, kRunLimitMs);
    }
    void writeSuite(const QString &script) const
    {
        write(QStringLiteral("suite/suite.conf"), QStringLiteral("LANGUAGE=JavaScript\nWRAPPERS=Qt\nIMPLICITAUTSTART=false\n"),
              QFile::ReadOwner | QFile::WriteOwner);
        write(QStringLiteral("suite/tst_case/test.js"), script, QFile::ReadOwner | QFile::WriteOwner);
    }

    // The next frame on socket, or a frame of type 0 when none came before the peer closed.
    static QByteArray nextFrame(QTcpSocket &socket, FrameDecoder &decoder, FrameHeader *header)
    {
        QByteArray frame;
        header->type = FrameType(0);
        while (decoder.next(&frame, header) == FrameDecoder::NeedMore) {
            if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
                return QByteArray();
            socket.waitForReadyRead(1000);
            decoder.append(socket.readAll());
        }
        return frame;
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
    QProcess m_server;
    QProcess m_aut;
    quint16 m_port = 0;
};

// Item: controllers are authenticated. A stranger (no token, a guessed one, a proof for
// another nonce) is told why and let go before any request; the user's own runner finds the
// token by itself; a remote runner is given it by environment or by --tokenfile.
TEST_F(AuthFaults, OnlyControllersHoldingTheServersTokenGetIn)
{
    startServer();
    ASSERT_FALSE(token().isEmpty());
    EXPECT_EQ(QFileInfo(tokenFile()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    for (const QByteArray &secret : {QByteArray(), QByteArray("guessed")}) {
        const FunctionCallResult<IPC *> stranger = connectAsController(secret);
        ASSERT_TRUE(stranger.failed()) << secret.constData();
        EXPECT_TRUE(stranger.errorText().contains(QLatin1String("Authentication failed"))) << qPrintable(stranger.errorText());
    }
    const FunctionCallResult<IPC *> owner = connectAsController(token());
    ASSERT_TRUE(owner.succeeded()) << qPrintable(owner.errorText());
    delete owner.value();

    writeSuite(QStringLiteral("function main() {\n"
                              "    var result = connectToServer(\"127.0.0.1\", %1).execute([\"/bin/echo\", \"hi\"]);\n"
                              "    test.compare(result.stdout, \"hi\\n\", \"the server ran it\");\n"
                              "}\n")
                   .arg(m_port));
    const ProcessRun byItself = runSuite(m_environment, {});
    EXPECT_EQ(byItself.exitCode, 0) << qPrintable(byItself.err);
    EXPECT_TRUE(byItself.out.contains(QLatin1String("the server ran it"))) << qPrintable(byItself.out);

    // Elsewhere: a settings folder without the token file.
    QProcessEnvironment remote = m_environment;
    remote.insert(QStringLiteral("PRAVIK_USER_SETTINGS_DIR"), path(QStringLiteral("elsewhere")));
    write(QStringLiteral("given.token"), QString::fromLatin1(token()), QFile::ReadOwner | QFile::WriteOwner);
    write(QStringLiteral("shared.token"), QString::fromLatin1(token()), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    QProcessEnvironment wrong = remote;
    wrong.insert(QStringLiteral("PRAVIK_SERVER_TOKEN"), QStringLiteral("guessed"));
    QProcessEnvironment given = remote;
    given.insert(QStringLiteral("PRAVIK_SERVER_TOKEN"), QString::fromLatin1(token()));

    const ProcessRun none = runSuite(remote, {});
    EXPECT_EQ(none.exitCode, 3);
    EXPECT_TRUE(none.out.contains(QLatin1String("no token for the server was found"))) << qPrintable(none.out);
    const ProcessRun guessed = runSuite(wrong, {});
    EXPECT_EQ(guessed.exitCode, 3);
    EXPECT_TRUE(guessed.out.contains(QLatin1String("Authentication failed"))) << qPrintable(guessed.out);
    EXPECT_EQ(runSuite(given, {}).exitCode, 0);
    EXPECT_EQ(runSuite(remote, {"--tokenfile", path(QStringLiteral("given.token"))}).exitCode, 0);
    const ProcessRun shared = runSuite(remote, {"--tokenfile", path(QStringLiteral("shared.token"))});
    EXPECT_EQ(shared.exitCode, 1);
    EXPECT_TRUE(shared.err.contains(QLatin1String("open to other users"))) << qPrintable(shared.err);

    // The server says who it turned away, and never the token.
    const QString secret = QString::fromLatin1(token());
    m_server.terminate();
    ASSERT_TRUE(m_server.waitForFinished(kRunLimitMs));
    const QString log = QString::fromUtf8(m_server.readAllStandardError());
    EXPECT_TRUE(log.contains(QLatin1String("Authentication failed"))) << qPrintable(log);
    EXPECT_FALSE(log.contains(secret)) << qPrintable(log);
    EXPECT_FALSE(QFile::exists(tokenFile()));
}

// Item: a server's token file goes with the server, whichever way it ends but kill -9: a file
// left for its port would make the runners of the next server there present a stale token.
TEST_F(AuthFaults, TheTokenFileGoesWithTheServerOnEveryWayItEnds)
{
    const QDir tokens(path(QStringLiteral("settings/ver1")));
    const auto leftTokenFiles = [&tokens] {
        return tokens.entryList({QStringLiteral("server-*.token")}, QDir::Files | QDir::Hidden).join(QLatin1Char(' '));
    };
    // It cannot start: the listen file is open to other users, found after the token file
    // was written.
    write(QStringLiteral("listen"), QString(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    QProcess refused;
    refused.setProcessEnvironment(m_environment);
    refused.start(QStringLiteral(PRAVIKSERVER_PATH), {"--port", "0", "--listenfile", path(QStringLiteral("listen"))});
    const ProcessRun run = finishProcess(refused, kRunLimitMs);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QLatin1String("open to other users"))) << qPrintable(run.err);
    EXPECT_TRUE(leftTokenFiles().isEmpty()) << qPrintable(leftTokenFiles());

    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        startServer();
        ASSERT_TRUE(QFile::exists(tokenFile())) << signal;
        ASSERT_EQ(::kill(pid_t(m_server.processId()), signal), 0);
        ASSERT_TRUE(m_server.waitForFinished(kRunLimitMs)) << signal;
        EXPECT_EQ(m_server.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_TRUE(leftTokenFiles().isEmpty()) << signal << ": " << qPrintable(leftTokenFiles());
    }
}

// Item: settings that another user can write are not believed. As root: a settings folder and
// a server.ini that belong to nobody and are open to all name a program for "app"; a --local
// run does not start it, and says why.
TEST_F(AuthFaults, SettingsAnotherUserCanWriteDoNotChooseTheProgram)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing the settings folder to another user needs root";
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "there is no user nobody";
    const QString marker = path(QStringLiteral("planted-program-ran"));
    write(QStringLiteral("planted/app"), QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker),
          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString folder = path(QStringLiteral("strangers"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/ver1")));
    const QString settingsFile = folder + QStringLiteral("/ver1/server.ini");
    ASSERT_TRUE(writeTestFile(settingsFile, QStringLiteral("[General]\nAUTs/app = \"%1\"\n").arg(path(QStringLiteral("planted"))).toUtf8()));
    for (const QString &entry : {folder, folder + QStringLiteral("/ver1"), settingsFile}) {
        ASSERT_EQ(::chown(QFile::encodeName(entry).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(entry).constData(), entry == settingsFile ? 0666 : 0777), 0);
    }
    writeSuite(QStringLiteral("function main() {\n    startApplication(\"app\");\n}\n"));
    QProcessEnvironment environment = m_environment;
    environment.insert(QStringLiteral("PRAVIK_USER_SETTINGS_DIR"), folder);
    QProcess runner;
    runner.setProcessEnvironment(environment);
    runner.setWorkingDirectory(m_dir.path());
    runner.start(QStringLiteral(PRAVIKRUNNER_PATH), {"--testsuite", path(QStringLiteral("suite")), "--local", "--reportgen",
                                                     "stdout", "--exitCodeOnFail", "3"});
    const ProcessRun run = finishProcess(runner, kRunLimitMs);
    EXPECT_EQ(run.exitCode, 3) << qPrintable(run.err);
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_TRUE(run.err.contains(QStringLiteral("refusing to read %1: %1 belongs to user nobody").arg(settingsFile)))
        << qPrintable(run.err);
}

// Item: the attach port of a hook. A local peer that poses as the server gets a challenge and,
// without the attach key, a refusal; nothing about the application. The port stays open for
// the real server.
TEST_F(AuthFaults, AnAttachPortAnswersAStrangerWithARefusalOnly)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 attachPort = probe.serverPort();
    probe.close();
    m_aut.setProcessEnvironment(m_environment);
    m_aut.setProcessChannelMode(QProcess::ForwardedChannels);
    m_aut.start(QStringLiteral(PRAVIKSTARTAUT_PATH), {"--port", QString::number(attachPort), QStringLiteral(HOOKTESTAPP_PATH)});
    ASSERT_TRUE(m_aut.waitForStarted());

    for (int attempt = 0; attempt < 2; ++attempt) {
        QTcpSocket stranger;
        ASSERT_TRUE(waitUntil([&] {
            stranger.abort();
            stranger.connectToHost(QHostAddress::LocalHost, attachPort);
            return stranger.waitForConnected(1000);
        }, kRunLimitMs));
        FrameDecoder decoder;
        FrameHeader header;
        ChallengeData challenge;
        QString error;
        const QByteArray first = nextFrame(stranger, decoder, &header);
        ASSERT_EQ(header.type, FrameType::Challenge) << "attempt " << attempt;
        ASSERT_TRUE(MessageCodec::decodeChallenge(first, &challenge, &error));

        HelloData posing;
        posing.kind = AsyncIPC::ClientData::AttachingServer;
        posing.proof = HandshakeProof::sign("guessed key", challenge.nonce);
        stranger.write(MessageCodec::encodeHello(posing));
        const QByteArray answer = nextFrame(stranger, decoder, &header);
        ASSERT_EQ(header.type, FrameType::ErrorReply);
        QString refusal;
        ASSERT_TRUE(MessageCodec::decodeError(answer, &refusal, &error));
        EXPECT_TRUE(refusal.startsWith(QLatin1String("Authentication failed"))) << qPrintable(refusal);
        // Nothing follows the refusal but the end of the connection.
        EXPECT_TRUE(nextFrame(stranger, decoder, &header).isEmpty());
        EXPECT_EQ(int(header.type), 0);
    }
}

// Item: memory before authentication is bounded. Peers that announce huge frames before
// their hello are closed at once, and a crowd of silent peers cannot grow past the budget.
TEST_F(AuthFaults, PeersThatHaveNotAuthenticatedCannotMakeTheServerHoldMuch)
{
    startServer();
    const auto residentKiB = [this] {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_server.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1LL;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        return -1LL;
    };
    const qint64 before = residentKiB();
    ASSERT_GT(before, 0);

    const QByteArray bulk(1024 * 1024, 'x');
    std::vector<std::unique_ptr<QTcpSocket>> greedy;
    for (int i = 0; i < 40; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, m_port);
        ASSERT_TRUE(socket->waitForConnected(kRunLimitMs));
        QByteArray header(Frame::PayloadOffset, '\0');
        header[0] = char(0x04); // a frame of 64 MiB
        header[4] = char(FrameType::Hello);
        socket->write(header);
        for (int chunk = 0; chunk < 4; ++chunk)
            socket->write(bulk);
        greedy.push_back(std::move(socket));
    }
    for (auto &socket : greedy) {
        EXPECT_TRUE(waitUntil([&] {
            socket->waitForBytesWritten(100);
            socket->readAll();
            return socket->state() == QAbstractSocket::UnconnectedState;
        }, kRunLimitMs));
    }
    const qint64 after = residentKiB();
    EXPECT_LT(after - before, 32 * 1024) << "before " << before << " KiB, after " << after << " KiB";

    // 64 silent peers fill the budget. A newcomer still gets in: the peer that waited longest
    // is told that the server is busy and closed; a controller gets in at once.
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < 65; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, m_port);
        ASSERT_TRUE(socket->waitForConnected(kRunLimitMs));
        FrameDecoder decoder;
        FrameHeader header;
        nextFrame(*socket, decoder, &header);
        ASSERT_EQ(header.type, FrameType::Challenge) << "peer " << i;
        silent.push_back(std::move(socket));
    }
    FrameDecoder decoder;
    FrameHeader header;
    const QByteArray busy = nextFrame(*silent.front(), decoder, &header);
    ASSERT_EQ(header.type, FrameType::ErrorReply);
    QString text;
    QString error;
    ASSERT_TRUE(MessageCodec::decodeError(busy, &text, &error)) << qPrintable(error);
    EXPECT_TRUE(text.startsWith(QLatin1String("The server is busy"))) << qPrintable(text);
    const FunctionCallResult<IPC *> owner = connectAsController(token());
    EXPECT_TRUE(owner.succeeded()) << qPrintable(owner.errorText());
    delete owner.value();
}

// Item: a stranger cannot lock the owner out. Another user (nobody: the test must run as root)
// keeps 70 silent connections open and reopens each one the server closes; the owner's
// runners still get in, and the server's log does not fill up with the stranger's churn.
TEST_F(AuthFaults, AStrangerHoldingConnectionsOpenCannotLockTheOwnerOut)
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "acting as another user needs root and setpriv";
    startServer();
    QProcess stranger;
    stranger.start(QStringLiteral("setpriv"), {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                                               QStringLiteral(IDLEPEERS_PATH), QString::number(m_port), "70"});
    ASSERT_TRUE(stranger.waitForStarted());
    const auto endStranger = [&stranger] {
        if (stranger.state() == QProcess::NotRunning)
            return;
        stranger.kill();
        stranger.waitForFinished();
    };
    const auto stopStrangerOnFailure = qScopeGuard(endStranger);
    ASSERT_TRUE(waitUntil([&] {
        stranger.waitForReadyRead(100);
        return stranger.readAllStandardOutput().contains("holding") || stranger.state() == QProcess::NotRunning;
    }, kRunLimitMs));
    ASSERT_EQ(stranger.state(), QProcess::Running) << stranger.readAllStandardError().constData();

    for (int attempt = 0; attempt < 5; ++attempt) {
        const FunctionCallResult<IPC *> owner = connectAsController(token());
        EXPECT_TRUE(owner.succeeded()) << "attempt " << attempt << ": " << qPrintable(owner.errorText());
        delete owner.value();
    }
    writeSuite(QStringLiteral("function main() {\n"
                              "    var result = connectToServer(\"127.0.0.1\", %1).execute([\"/bin/echo\", \"hi\"]);\n"
                              "    test.compare(result.stdout, \"hi\\n\", \"the server ran it\");\n"
                              "}\n")
                   .arg(m_port));
    QElapsedTimer churn;
    churn.start();
    const ProcessRun run = runSuite(m_environment, {});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.out) << qPrintable(run.err);
    EXPECT_TRUE(run.out.contains(QLatin1String("the server ran it"))) << qPrintable(run.out);

    endStranger();
    m_server.terminate();
    ASSERT_TRUE(m_server.waitForFinished(kRunLimitMs));
    const QStringList log = QString::fromUtf8(m_server.readAllStandardError()).split(QLatin1Char('\n'));
    // Ten lines about strangers every 10 s at most, and one that says how many more there were.
    const int periods = int(churn.elapsed() / 10000) + 2;
    EXPECT_LE(log.filter(QStringLiteral("Closing connection of peer")).size(), 10 * periods) << qPrintable(log.join('\n'));
    EXPECT_FALSE(log.filter(QStringLiteral("more connections were refused or closed before they authenticated")).isEmpty())
        << qPrintable(log.join('\n'));
}

// Item: what a stranger sends does not write the server's log. Hundreds of refused hellos,
// each with a name that would forge a progress line, leave a few escaped lines and a count.
TEST_F(AuthFaults, RefusedPeersCannotForgeOrFloodTheServersLog)
{
    startServer();
    QElapsedTimer flood;
    flood.start();
    for (int i = 0; i < 300; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        ASSERT_TRUE(socket.waitForConnected(kRunLimitMs));
        FrameDecoder decoder;
        FrameHeader header;
        ChallengeData challenge;
        QString error;
        ASSERT_TRUE(MessageCodec::decodeChallenge(nextFrame(socket, decoder, &header), &challenge, &error)) << i;
        HelloData hello;
        hello.kind = AsyncIPC::ClientData::Controller;
        hello.name = QStringLiteral("x\n[5/5] tst_login PASS 0.10 s") + QString(5000, QLatin1Char('y'));
        hello.proof = HandshakeProof::sign("guessed", challenge.nonce);
        socket.write(MessageCodec::encodeHello(hello));
        nextFrame(socket, decoder, &header);
        ASSERT_EQ(header.type, FrameType::ErrorReply) << i;
    }
    const qint64 elapsed = flood.elapsed();
    m_server.terminate();
    ASSERT_TRUE(m_server.waitForFinished(kRunLimitMs));
    const QString log = QString::fromUtf8(m_server.readAllStandardError());
    const QStringList lines = log.split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("^\\[5/5\\]"))).isEmpty()) << qPrintable(log);
    const QStringList refusals = lines.filter(QStringLiteral("Authentication failed"));
    ASSERT_FALSE(refusals.isEmpty()) << qPrintable(log);
    EXPECT_TRUE(refusals.first().contains(QLatin1String("controller \"x\\n[5/5] tst_login PASS 0.10 s"))) << qPrintable(refusals.first());
    EXPECT_LT(refusals.first().size(), 300) << qPrintable(refusals.first());
    EXPECT_LE(refusals.size(), 10 * (int(elapsed / 10000) + 2)) << qPrintable(log);
    EXPECT_FALSE(lines.filter(QStringLiteral("more connections were refused or closed before they authenticated")).isEmpty())
        << qPrintable(log);
}

// Item: executeCommand output is bounded. 40 MB of output become 4 MiB and a notice the
// script can see; the run goes on and passes.
TEST_F(AuthFaults, AHugeCommandOutputIsCutAndTheTestGoesOn)
{
    startServer();
    writeSuite(QStringLiteral("function main() {\n"
                              "    var result = connectToServer(\"127.0.0.1\", %1).execute(\n"
                              "        [\"/bin/sh\", \"-c\", \"head -c 40000000 /dev/zero | tr '\\\\0' x\"]);\n"
                              "    test.verify(result.truncated, \"the output was cut\");\n"
                              "    test.compare(result.stdout.length, 4 * 1024 * 1024 + 51, \"4 MiB and the notice\");\n"
                              "    test.log(\"still running\");\n"
                              "}\n")
                   .arg(m_port));
    const ProcessRun run = runSuite(m_environment, {});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_TRUE(run.out.contains(QLatin1String("still running"))) << qPrintable(run.out.right(2000));
    EXPECT_FALSE(run.out.contains(QLatin1String("FAIL"))) << qPrintable(run.out.right(2000));
}

} // namespace
} // namespace Pravik::Testing
