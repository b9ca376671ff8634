// Nothing is left behind when a process of a run is killed outright: the real pravikrunner
// in test-suite mode with --local, one real pravikrunner per test case, the real server, and
// as the AUT either fakeaut (which ends by itself when it loses the server) or the sample
// address book with the real hook (which ends only when the hook or the server ends it).
//
// Every run gets its own temporary folder (TMPDIR) and runtime folder (XDG_RUNTIME_DIR, where
// the test-case runners put their message sockets), so "left behind" is an empty folder.
// Nothing waits on time: the scripts tell the test through a pid file that they are mid-test,
// and the test then waits for processes and files, with safety-net limits only.

#include "support/processgone.h"
#include "support/runnerprocess.h"
#include "support/testfile.h"
#include "support/waituntil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

namespace Pravik::Testing {
namespace {

constexpr int kEventLimitMs = 60000;
constexpr int kRunLimitMs = 150000;

// The first living child of parent whose command line contains fragment; 0 when none.
qint64 childWith(qint64 parent, const QByteArray &fragment)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || processGone(pid))
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.value(1).toLongLong() != parent)
            continue;
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().replace('\0', ' ').contains(fragment))
            return pid;
    }
    return 0;
}

// Everything below folder, by relative path, so that a failure shows what was left where.
QStringList leftIn(const QString &folder)
{
    QStringList left;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        left << QDir(folder).relativeFilePath(it.next());
    return left;
}

class Cleanup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char *folder : {"settings/ver1", "tmp", "runtime", "suite"})
            ASSERT_TRUE(QDir().mkpath(path(QString::fromLatin1(folder))));
        QFile::setPermissions(path(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_environment = runnerEnvironment();
        m_environment.insert(QStringLiteral("PRAVIK_USER_SETTINGS_DIR"), path(QStringLiteral("settings")));
        m_environment.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const char *fault : {"ADDRESSBOOK_CRASH_ON", "ADDRESSBOOK_HANG_ON"})
            m_environment.remove(QString::fromLatin1(fault));
        write(QStringLiteral("settings/ver1/server.ini"),
              QStringLiteral("[General]\nAUTs/addressbook = \"%1\"\n").arg(QStringLiteral(ADDRESSBOOK_PATH)));
    }

    // Whatever a failed case left running goes now, so that it does not spoil the next one.
    void TearDown() override
    {
        for (qint64 pid : qAsConst(m_watched)) {
            if (pid > 0 && !processGone(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
        if (m_suite.state() != QProcess::NotRunning) {
            m_suite.kill();
            m_suite.waitForFinished();
        }
    }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QString pidFile() const { return path(QStringLiteral("aut.pid")); }

    void write(const QString &relative, const QString &text) const
    {
        ASSERT_TRUE(writeTestFile(path(relative), text.toUtf8()));
    }
    void suiteConf(const QString &aut, bool implicitStart) const
    {
        write(QStringLiteral("suite/suite.conf"), QStringLiteral("AUT=%1\nLANGUAGE=JavaScript\nWRAPPERS=Qt\n"
                                                                 "IMPLICITAUTSTART=%2\n")
                                                      .arg(aut, implicitStart ? "true" : "false"));
    }
    void testCase(const QString &name, const QString &script) const
    {
        write(QStringLiteral("suite/%1/test.js").arg(name), script);
    }

    void startSuite()
    {
        m_suite.setProcessEnvironment(m_environment);
        m_suite.setWorkingDirectory(m_dir.path());
        m_suite.start(QStringLiteral(PRAVIKRUNNER_PATH),
                      {"--testsuite", "suite", "--local", "--reportgen", "json," + path("r.json")});
        ASSERT_TRUE(m_suite.waitForStarted());
        watch(m_suite.processId());
    }
    ProcessRun finishSuite() { return finishProcess(m_suite, kRunLimitMs); }

    struct RunProcesses
    {
        qint64 aut = 0;
        qint64 server = 0;
        qint64 testCaseRunner = 0;
    };
    // Starts the suite and waits until its AUT runs; then the run's server and test-case
    // runner are there as well.
    void startRunAndFindItsProcesses(RunProcesses *run)
    {
        startSuite();
        run->aut = awaitAutPid();
        ASSERT_GT(run->aut, 0) << m_suite.readAllStandardError().toStdString();
        run->server = childOfSuite("_pravikserver");
        run->testCaseRunner = childOfSuite("--testcase");
        ASSERT_GT(run->server, 0);
        ASSERT_GT(run->testCaseRunner, 0);
    }

    // The AUT's pid once a script has written it; 0 when none did.
    qint64 awaitAutPid()
    {
        if (!waitUntil([this] { return QFileInfo::exists(pidFile()) || m_suite.state() == QProcess::NotRunning; },
                       kEventLimitMs)
            || !QFileInfo::exists(pidFile()))
            return 0;
        QFile file(pidFile());
        const qint64 pid = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
        watch(pid);
        return pid;
    }
    qint64 childOfSuite(const QByteArray &fragment)
    {
        const qint64 pid = childWith(m_suite.processId(), fragment);
        watch(pid);
        return pid;
    }
    void watch(qint64 pid) { m_watched << pid; }

    bool gone(qint64 pid) const
    {
        return waitUntil([pid] { return processGone(pid); }, kEventLimitMs);
    }
    // The runner's message sockets and the run's temporary files are gone.
    void expectNothingLeft() const
    {
        EXPECT_TRUE(waitUntil([this] { return leftIn(path(QStringLiteral("tmp"))).isEmpty(); }, kEventLimitMs))
            << leftIn(path(QStringLiteral("tmp"))).join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(waitUntil([this] { return leftIn(path(QStringLiteral("runtime"))).isEmpty(); }, kEventLimitMs))
            << leftIn(path(QStringLiteral("runtime"))).join(QLatin1Char(' ')).toStdString();
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
    QProcess m_suite;
    QList<qint64> m_watched;
};

// Starts the address book, writes its pid through the server (renamed into place, so that the
// test never reads half a number), then %1, then waits for the AUT to go away.
QString addressBookScript(const QString &pidFile, const QString &then)
{
    return QStringLiteral("function main() {\n"
                          "    var app = startApplication(\"addressbook\");\n"
                          "    var server = connectToServer();\n"
                          "    server.createTextFile(\"%1.part\", \"\" + app.pid, \"UTF-8\");\n"
                          "    server.rename(\"%1.part\", \"%1\");\n"
                          "%2"
                          "    for (var i = 0; i < 1200 && app.isRunning; ++i)\n"
                          "        snooze(0.1);\n"
                          "}\n")
        .arg(pidFile, then);
}

TEST_F(Cleanup, AKilledSuiteRunnerTakesItsServerAndTheRunsFilesAlong)
{
    suiteConf(QStringLiteral(FAKEAUT_PATH " --pidfile ") + pidFile(), true);
    testCase(QStringLiteral("tst_waits"), QStringLiteral("function main() {\n"
                                                         "    var app = currentApplicationContext();\n"
                                                         "    app.isFrozen(60);\n"
                                                         "    for (var i = 0; i < 1200 && app.isRunning; ++i)\n"
                                                         "        snooze(0.1);\n"
                                                         "}\n"));
    RunProcesses processes;
    ASSERT_NO_FATAL_FAILURE(startRunAndFindItsProcesses(&processes));
    const qint64 aut = processes.aut;
    const qint64 server = processes.server;
    const qint64 testCaseRunner = processes.testCaseRunner;

    ::kill(pid_t(m_suite.processId()), SIGKILL);
    ASSERT_TRUE(m_suite.waitForFinished(kEventLimitMs));
    EXPECT_TRUE(gone(server)) << "the server " << server << " outlived its runner";
    EXPECT_TRUE(gone(aut)) << "the AUT " << aut << " outlived the run";
    EXPECT_TRUE(gone(testCaseRunner)) << "the test-case runner " << testCaseRunner << " outlived the run";
    expectNothingLeft();
}

// The killed test-case runner cannot remove its own socket; the next test case's runner
// clears it away as it starts.
TEST_F(Cleanup, AKilledTestCaseRunnersAutEndsAndTheNextRunnerClearsItsSocket)
{
    suiteConf(QStringLiteral("addressbook"), false);
    testCase(QStringLiteral("tst_a_killed"), addressBookScript(pidFile(), QString()));
    testCase(QStringLiteral("tst_b_next"), QStringLiteral("function main() { test.log(\"next\"); }\n"));
    startSuite();
    const qint64 aut = awaitAutPid();
    ASSERT_GT(aut, 0) << m_suite.readAllStandardError().toStdString();
    // By its test case: the next one's runner, started ahead, is a child of the suite too.
    const qint64 testCaseRunner = childOfSuite("tst_a_killed");
    ASSERT_GT(testCaseRunner, 0);
    const QString socket = path(QStringLiteral("runtime/pravikrunner-%1").arg(testCaseRunner));
    ASSERT_TRUE(QFileInfo::exists(socket));

    ::kill(pid_t(testCaseRunner), SIGKILL);
    EXPECT_TRUE(gone(aut)) << "the AUT " << aut << " outlived its test";
    const ProcessRun run = finishSuite();
    EXPECT_NE(run.exitCode, -1000) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("tst_b_next PASS"))) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(socket));
    expectNothingLeft();
}

TEST_F(Cleanup, AKilledServersAutEndsAndTheTestCaseRunnerLeavesNoSocket)
{
    suiteConf(QStringLiteral("addressbook"), false);
    testCase(QStringLiteral("tst_case"), addressBookScript(pidFile(), QString()));
    RunProcesses processes;
    ASSERT_NO_FATAL_FAILURE(startRunAndFindItsProcesses(&processes));
    const qint64 aut = processes.aut;
    const qint64 server = processes.server;
    const qint64 testCaseRunner = processes.testCaseRunner;

    ::kill(pid_t(server), SIGKILL);
    EXPECT_TRUE(gone(aut)) << "the AUT " << aut << " outlived its server";
    EXPECT_TRUE(gone(testCaseRunner));
    const ProcessRun run = finishSuite();
    EXPECT_NE(run.exitCode, -1000) << run.err.toStdString();
    expectNothingLeft();
}

TEST_F(Cleanup, ADetachedAutOutlivesItsTestAndTheServer)
{
    suiteConf(QStringLiteral("addressbook"), false);
    testCase(QStringLiteral("tst_case"), addressBookScript(pidFile(), QStringLiteral("    app.detach();\n")));
    startSuite();
    const ProcessRun run = finishSuite();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const qint64 aut = awaitAutPid();
    ASSERT_GT(aut, 0) << run.err.toStdString();
    EXPECT_FALSE(processGone(aut)) << "the detached AUT " << aut << " was ended";
    expectNothingLeft();
}

// A runner that died without a trace (kill -9, power cut) left a socket nobody listens at.
TEST_F(Cleanup, AStaleSocketOfAnEndedRunnerIsRemovedWhenTheNextRunnerStarts)
{
    // The pid of a process that has ended and been waited for.
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {"-c", "true & echo $!; wait"});
    ASSERT_TRUE(shell.waitForFinished());
    const qint64 stalePid = shell.readAllStandardOutput().trimmed().toLongLong();
    ASSERT_GT(stalePid, 0);
    ASSERT_TRUE(processGone(stalePid));
    const QString stale = path(QStringLiteral("runtime/pravikrunner-%1").arg(stalePid));
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(stale);
        ASSERT_LT(size_t(encoded.size()), sizeof address.sun_path);
        qstrcpy(address.sun_path, encoded.constData());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFileInfo::exists(stale));

    suiteConf(QStringLiteral(FAKEAUT_PATH), true);
    testCase(QStringLiteral("tst_case"), QStringLiteral("function main() { test.log(\"runs\"); }\n"));
    startSuite();
    const ProcessRun run = finishSuite();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(stale));
    expectNothingLeft();
}

} // namespace
} // namespace Pravik::Testing
