// --startapp against the real server and hook: the wait after the application is gone, the
// child programs of a hooked application, and what bad lines on standard input do. And the
// console signals (SIGINT, SIGTERM, SIGHUP) sent to a suite run and to a starter.

#include "interactiverun.h"

#include "support/processgone.h"
#include "support/waituntil.h"

#include <QRegularExpression>

#include <csignal>
#include <functional>
#include <sys/types.h>

namespace Pravik::Testing {
namespace {

// The application ids the output's lines of one form name: the line's pattern ends with the
// id as its group.
QStringList idsOfLines(const QString &out, const QString &line)
{
    QStringList ids;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QLatin1Char('^') + line + QLatin1Char('\n'), QRegularExpression::MultilineOption).globalMatch(out);
    while (it.hasNext())
        ids << it.next().captured(1);
    return ids;
}

// Of the "application <event>:" lines.
QStringList eventIds(const QString &out, const QString &event)
{
    return idsOfLines(out, QStringLiteral("application %1: \\S+:\\d+ (\\d+)").arg(event));
}

// Of the registration lines, whatever the application's name.
QStringList registeredIds(const QString &out)
{
    return idsOfLines(out, QStringLiteral("application registered server: .* aut: \\S+ (\\d+)"));
}

class Startapp : public Interactive
{
protected:
    void TearDown() override
    {
        if (m_starter.state() != QProcess::NotRunning) {
            m_starter.kill();
            m_starter.waitForFinished();
        }
        for (qint64 pid : qAsConst(m_strays)) {
            if (!processGone(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
        Interactive::TearDown();
    }

    // The server knows the hook test program; further [General] lines follow.
    void settings(const QString &general) const
    {
        serverSettings(QStringLiteral("AUTs/hooktestapp = \"%1\"\n%2").arg(QStringLiteral(HOOKTESTAPP_PATH), general));
    }

    // Starts the starter on a server of its own and waits for the first registration; its
    // application id.
    QString startApp(const QStringList &arguments)
    {
        m_port = startServer();
        EXPECT_FALSE(m_port.isEmpty());
        startRunner(m_starter, m_port, QStringList{"--startapp"} + arguments);
        awaitOutput(m_starter, QStringLiteral("application registered server:"), &m_out);
        const QStringList ids = registeredIds(m_out);
        EXPECT_EQ(ids.size(), 1) << m_out.toStdString() << m_starter.readAllStandardError().toStdString();
        return ids.value(0);
    }
    // The application the server started (its only child).
    qint64 autPid() const
    {
        const QList<qint64> pids = childPids(m_server.processId());
        EXPECT_EQ(pids.size(), 1) << "the server runs one application";
        return pids.value(0);
    }
    // Reads the output until done holds; false when the starter ended first.
    bool awaitOut(const std::function<bool()> &done)
    {
        waitUntil(
            [&] {
                m_out += QString::fromUtf8(m_starter.readAllStandardOutput());
                return done() || m_starter.state() == QProcess::NotRunning;
            },
            kLineLimitMs);
        m_out += QString::fromUtf8(m_starter.readAllStandardOutput());
        return done();
    }
    bool awaitLine(const QString &pattern)
    {
        const QRegularExpression line(pattern, QRegularExpression::MultilineOption);
        return awaitOut([&] { return line.match(m_out).hasMatch(); });
    }
    bool awaitRegistrations(int count)
    {
        return awaitOut([&] { return registeredIds(m_out).size() >= count; });
    }
    ProcessRun finish()
    {
        ProcessRun run = finishProcess(m_starter, kLineLimitMs);
        m_out += run.out;
        return run;
    }

    QProcess m_starter;
    QString m_port;
    QString m_out;
    QList<qint64> m_strays;
};

// A wait of ten minutes: the starter that ends long before it did not wait.
const QString kLongWait = QStringLiteral("AUTPostMortemTimeout = 600000\n");

// The post-mortem wait in milliseconds, as the server's settings give it.
class StartappPostMortemWait : public Startapp, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(StartappPostMortemWait, AnApplicationThatExitsEndsTheStarterWithZeroAfterTheWait)
{
    settings(QStringLiteral("AUTPostMortemTimeout = %1\n").arg(QLatin1String(GetParam())));
    const QString id = startApp({"--aut", "hooktestapp", "--quit-on-term"});
    ASSERT_FALSE(id.isEmpty());
    ASSERT_EQ(::kill(pid_t(autPid()), SIGTERM), 0);
    const ProcessRun run = finish();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(eventIds(m_out, QStringLiteral("exited")), QStringList{id}) << m_out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Waits, StartappPostMortemWait, ::testing::Values("0", "300"),
                         [](const ::testing::TestParamInfo<const char *> &row) {
                             return std::string(row.param[0] == '0' ? "None" : "Short");
                         });

TEST_F(Startapp, ACrashEndsTheStarterWithoutThePostMortemWait)
{
    settings(kLongWait);
    const QString id = startApp({"--aut", "hooktestapp"});
    ASSERT_FALSE(id.isEmpty());
    ASSERT_EQ(::kill(pid_t(autPid()), SIGSEGV), 0);
    const ProcessRun run = finish();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(eventIds(m_out, QStringLiteral("crashed")), QStringList{id}) << m_out.toStdString();
    EXPECT_TRUE(m_out.contains(QLatin1String("--- Start Backtrace ---\n"))) << m_out.toStdString();
    EXPECT_TRUE(m_out.contains(QLatin1String("--- End Backtrace ---\n"))) << m_out.toStdString();
    // The exit that follows the crash was announced with it.
    EXPECT_TRUE(eventIds(m_out, QStringLiteral("exited")).isEmpty()) << m_out.toStdString();
}

// An application that comes while the starter waits after the last one is taken up, and the
// starter goes on with it instead of ending. The newcomer is a later process of the same
// application: it has the hook's environment of the first, and proves itself with the first
// one's launch token (the application started itself anew) or with the server's token (a
// process that connects on its own).
struct Newcomer
{
    const char *name;
    bool serverToken;
};

class StartappNewcomer : public Startapp, public ::testing::WithParamInterface<Newcomer>
{
};

TEST_P(StartappNewcomer, AnApplicationThatRegistersDuringThePostMortemWaitIsTakenUp)
{
    settings(kLongWait);
    const QString first = startApp({"--aut", "hooktestapp", "--quit-on-term"});
    ASSERT_FALSE(first.isEmpty());
    const qint64 firstPid = autPid();
    QFile environ(QStringLiteral("/proc/%1/environ").arg(firstPid));
    ASSERT_TRUE(environ.open(QIODevice::ReadOnly));
    QProcessEnvironment inherited;
    for (const QByteArray &entry : environ.readAll().split('\0')) {
        const int equals = entry.indexOf('=');
        if (equals > 0)
            inherited.insert(QString::fromLocal8Bit(entry.left(equals)), QString::fromLocal8Bit(entry.mid(equals + 1)));
    }
    if (GetParam().serverToken) {
        QFile token(path(QStringLiteral("settings/ver1/server-%1.token").arg(m_port)));
        ASSERT_TRUE(token.open(QIODevice::ReadOnly)) << token.fileName().toStdString();
        inherited.insert(QStringLiteral("PRAVIK_APPLICATION_TOKEN"), QString::fromLatin1(token.readAll().trimmed()));
        inherited.remove(QStringLiteral("PRAVIK_APPLICATION_ID"));
    }

    ASSERT_EQ(::kill(pid_t(firstPid), SIGTERM), 0);
    ASSERT_TRUE(awaitLine(QStringLiteral("^application exited: \\S+:\\d+ %1$").arg(first))) << m_out.toStdString();
    ASSERT_EQ(m_starter.state(), QProcess::Running) << m_out.toStdString();

    QProcess later;
    later.setProcessEnvironment(inherited);
    later.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    later.start(QStringLiteral(HOOKTESTAPP_PATH), {"--quit-on-term"});
    ASSERT_TRUE(later.waitForStarted());
    m_strays << later.processId();
    ASSERT_TRUE(awaitRegistrations(2)) << m_out.toStdString() << m_starter.readAllStandardError().toStdString();
    const QString second = registeredIds(m_out).value(1);
    EXPECT_NE(second, first);

    // It is served like the first: its end is announced, and commands are answered.
    ASSERT_EQ(::kill(pid_t(later.processId()), SIGTERM), 0);
    ASSERT_TRUE(awaitLine(QStringLiteral("^application exited: \\S+:\\d+ %1$").arg(second))) << m_out.toStdString();
    EXPECT_TRUE(waitUntil([&] { return later.state() == QProcess::NotRunning; }, kLineLimitMs));
    m_starter.write("exit\n");
    const ProcessRun run = finish();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Newcomers, StartappNewcomer,
                         ::testing::Values(Newcomer{"StartedAnew", false}, Newcomer{"OnItsOwn", true}),
                         [](const ::testing::TestParamInfo<Newcomer> &row) { return std::string(row.param.name); });

TEST_F(Startapp, AChildProgramOfAHookedApplicationIsAnnouncedWithItsEnd)
{
    settings(kLongWait);
    const QString parent =
        startApp({"--hook-subprocesses", "--aut", "hooktestapp", "--start-child", HOOKTESTAPP_PATH, "--quit-on-term"});
    ASSERT_FALSE(parent.isEmpty());
    ASSERT_TRUE(awaitRegistrations(2))
        << m_out.toStdString() << m_starter.readAllStandardError().toStdString();
    const QStringList ids = registeredIds(m_out);
    ASSERT_EQ(ids.size(), 2) << m_out.toStdString();
    const QString child = ids.at(1);
    EXPECT_NE(child, parent);

    const QList<qint64> childPidList = childPids(autPid());
    ASSERT_EQ(childPidList.size(), 1);
    ASSERT_EQ(::kill(pid_t(childPidList.first()), SIGTERM), 0);
    ASSERT_TRUE(awaitLine(QStringLiteral("^application exited: \\S+:\\d+ %1$").arg(child))) << m_out.toStdString();
    // The parent runs on, and so does the starter.
    EXPECT_TRUE(eventIds(m_out, QStringLiteral("exited")) == QStringList{child}) << m_out.toStdString();
    m_starter.write("exit\n");
    const ProcessRun run = finish();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
}

TEST_F(Startapp, ABadInputLineIsReportedOrIgnoredAndTheStarterGoesOn)
{
    settings(kLongWait);
    ASSERT_FALSE(startApp({"--aut", "hooktestapp"}).isEmpty());
    // Empty and blank lines, a line past the reading buffer whose rest would read "exit",
    // bytes that are no UTF-8, a carriage return and a NUL byte.
    const QByteArray tooLong = QByteArray(20000, 'x');
    m_starter.write("\n  \t \n" + tooLong + " exit\n" + QByteArray("\xff\xfe\x80 bad\r\n") + QByteArray("nu\0l\n", 5)
                    + "last\n");
    QString err;
    waitUntil(
        [&] {
            err += QString::fromLocal8Bit(m_starter.readAllStandardError());
            return err.contains(QLatin1String("Unknown Command: last\n")) || m_starter.state() == QProcess::NotRunning;
        },
        kLineLimitMs);
    ASSERT_EQ(m_starter.state(), QProcess::Running) << err.toStdString();
    const QStringList answers = err.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^Unknown Command: ")));
    ASSERT_EQ(answers.size(), 4) << err.toStdString();
    EXPECT_EQ(answers.at(0), QStringLiteral("Unknown Command: ") + QString(16383, QLatin1Char('x')));
    EXPECT_TRUE(answers.at(1).startsWith(QLatin1String("Unknown Command: ")) && answers.at(1).endsWith(QLatin1String(" bad")))
        << answers.at(1).toStdString();
    // Written as a C string: it ends at the NUL.
    EXPECT_EQ(answers.at(2), QStringLiteral("Unknown Command: nu"));
    EXPECT_EQ(answers.at(3), QStringLiteral("Unknown Command: last"));

    m_starter.write("exit\n");
    const ProcessRun run = finish();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
}

} // namespace
} // namespace Pravik::Testing
