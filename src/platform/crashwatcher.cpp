#include "platform/crashwatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Pravik::Platform {

namespace {

// Below the runner's own bound on waiting for the backtrace, so that the runner still gets
// its answer when gdb hangs.
constexpr int s_gdbTimeoutMs = 25000;

enum class ReadResult { Complete, EndOfFile, Failed };

ReadResult readReport(int fd, CrashReport *report)
{
    auto *bytes = reinterpret_cast<char *>(report);
    size_t done = 0;
    while (done < sizeof *report) {
        const ssize_t count = read(fd, bytes + done, sizeof *report - done);
        if (count > 0)
            done += size_t(count);
        else if (count == 0)
            return done == 0 ? ReadResult::EndOfFile : ReadResult::Failed;
        else if (errno != EINTR)
            return ReadResult::Failed;
    }
    return ReadResult::Complete;
}

bool writeByte(int fd, char byte)
{
    for (;;) {
        const ssize_t count = write(fd, &byte, 1);
        if (count == 1)
            return true;
        if (count < 0 && errno == EINTR)
            continue;
        return false;
    }
}

void printError(const QString &text)
{
    std::fprintf(stderr, "pravikcrashwatcher: %s\n", qUtf8Printable(text));
    std::fflush(stderr);
}

bool parseNumber(const char *text, qint64 minimum, qint64 *value)
{
    bool ok = false;
    *value = QByteArray(text).toLongLong(&ok);
    return ok && *value >= minimum;
}

} // namespace

CrashWatcher::CrashWatcher(qint64 runnerPid, int reportFd, int replyFd)
    : m_runnerPid(runnerPid)
    , m_reportFd(reportFd)
    , m_replyFd(replyFd)
{
}

int CrashWatcher::run()
{
    if (!writeByte(m_replyFd, s_watcherReady)) {
        printError(QStringLiteral("cannot reach the runner: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        return 1;
    }
    for (;;) {
        CrashReport report{};
        switch (readReport(m_reportFd, &report)) {
        case ReadResult::EndOfFile:
            return 0; // the runner ended normally or removed its handlers
        case ReadResult::Failed:
            printError(QStringLiteral("broken crash report from the runner"));
            return 1;
        case ReadResult::Complete:
            break;
        }
        if (qint64(report.processId) != m_runnerPid) {
            printError(QStringLiteral("ignored a crash report of process %1, which is not the runner %2")
                           .arg(report.processId)
                           .arg(m_runnerPid));
        } else {
            QString path;
            QString error;
            if (writeBacktrace(report, &path, &error))
                printError(QStringLiteral("the runner crashed; backtrace written to %1").arg(path));
            else
                printError(QStringLiteral("the runner crashed; no backtrace: %1").arg(error));
        }
        // The runner waits for this before it dies; it may be gone already.
        writeByte(m_replyFd, s_backtraceDone);
    }
}

QString CrashWatcher::backtraceFilePath(qint64 runnerPid)
{
    const QString configured = QString::fromLocal8Bit(qgetenv("PRAVIK_CRASH_DIR"));
    const QString directory = configured.isEmpty() ? QDir::currentPath() : configured;
    return QDir(directory).absoluteFilePath(QStringLiteral("pravikrunner-%1.backtrace.txt").arg(runnerPid));
}

QStringList CrashWatcher::gdbArguments(qint64 runnerPid)
{
    // -nx: the same backtrace whatever a user's .gdbinit would do.
    return {QStringLiteral("-nx"), QStringLiteral("-batch"), QStringLiteral("-p"), QString::number(runnerPid),
            QStringLiteral("-ex"), QStringLiteral("thread apply all bt")};
}

QString CrashWatcher::reportHeader(const CrashReport &report)
{
    const char *name = strsignal(int(report.signalNumber));
    return QStringLiteral("Pravik runner %1 crashed: signal %2 (%3) in thread %4, address 0x%5\n\n")
        .arg(report.processId)
        .arg(report.signalNumber)
        .arg(QString::fromLocal8Bit(name ? name : "unknown"))
        .arg(report.threadId)
        .arg(report.address, 16, 16, QLatin1Char('0'));
}

bool CrashWatcher::writeBacktrace(const CrashReport &report, QString *path, QString *error) const
{
    QByteArray text = reportHeader(report).toUtf8();
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (gdb.isEmpty()) {
        text += "gdb was not found in PATH, so there is no backtrace.\n";
    } else {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(gdb, gdbArguments(m_runnerPid));
        if (!process.waitForStarted()) {
            text += "gdb did not start: " + process.errorString().toUtf8() + '\n';
        } else if (!process.waitForFinished(s_gdbTimeoutMs)) {
            process.kill();
            process.waitForFinished();
            text += process.readAll();
            text += QByteArray("\ngdb did not finish within ") + QByteArray::number(s_gdbTimeoutMs / 1000)
                    + " s and was stopped.\n";
        } else {
            text += process.readAll();
        }
    }
    if (!text.endsWith('\n'))
        text += '\n';

    *path = backtraceFilePath(m_runnerPid);
    // QSaveFile renames into place, so an existing link at the path is replaced, not followed.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(*path, file.errorString());
        return false;
    }
    return true;
}

int crashWatcherMain(int argc, char **argv)
{
    // Ctrl+C in the terminal reaches the whole process group; the watcher must outlive the
    // runner's orderly shutdown and ends when the runner closes the report pipe.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    qint64 runnerPid = 0;
    qint64 reportFd = 0;
    qint64 replyFd = 0;
    if (argc != 4 || !parseNumber(argv[1], 1, &runnerPid) || !parseNumber(argv[2], 0, &reportFd)
        || !parseNumber(argv[3], 0, &replyFd) || reportFd > 1023 || replyFd > 1023) {
        printError(QStringLiteral("usage: pravikcrashwatcher <runner-pid> <report-fd> <reply-fd> "
                                  "(started by pravikrunner, not by hand)"));
        return 2;
    }
    // Keeps the pipes out of gdb, so that only the watcher holds them.
    fcntl(int(reportFd), F_SETFD, FD_CLOEXEC);
    fcntl(int(replyFd), F_SETFD, FD_CLOEXEC);
    QCoreApplication application(argc, argv);
    CrashWatcher watcher(runnerPid, int(reportFd), int(replyFd));
    return watcher.run();
}

} // namespace Pravik::Platform
