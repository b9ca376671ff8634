#include "platform/crashhandlers.h"

#include "platform/crashreport.h"
#include "platform/exitcleanup.h"
#include "shared/installationprefix.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace Pravik::Platform {

namespace {

// Off unless QT_LOGGING_RULES turns it on: the handlers go in before any logger exists, and a
// runner without backtraces says nothing.
Q_LOGGING_CATEGORY(crashLog, "pravik.platform.crash", QtInfoMsg)

constexpr int s_fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int s_fatalSignalCount = sizeof(s_fatalSignals) / sizeof(s_fatalSignals[0]);

// How long the watcher may take to say it is ready, and to write a backtrace. gdb reads the
// symbols of every loaded library first, which takes seconds on a busy machine; the bound
// only keeps a hung gdb from keeping a crashed runner alive for ever.
constexpr int s_backtraceTimeoutMs = 30000;
constexpr int s_exitTimeoutMs = 2000;

// Read by the signal handler: plain values set before the handlers go in.
int s_reportFd = -1;
int s_replyFd = -1;
pid_t s_watcherPid = 0;
pid_t s_runnerPid = 0;
std::atomic_flag s_reporting = ATOMIC_FLAG_INIT; // lock-free, so usable in a signal handler

struct sigaction s_previousActions[s_fatalSignalCount];
stack_t s_previousStack;
char *s_alternateStack = nullptr;
bool s_installed = false;

qint64 monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now); // async-signal-safe
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits until fd is readable (or closed) for at most timeoutMs; ptrace stops of a watcher's
// gdb interrupt poll(), so it is resumed with the time left. Async-signal-safe.
bool waitReadable(int fd, int timeoutMs)
{
    const qint64 deadline = monotonicMs() + timeoutMs;
    for (;;) {
        const qint64 left = deadline - monotonicMs();
        if (left <= 0)
            return false;
        pollfd entry{fd, POLLIN, 0};
        const int result = poll(&entry, 1, int(left));
        if (result > 0)
            return true;
        if (result == 0 || errno != EINTR)
            return false;
    }
}

void closeFd(int &fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Runs on the crashing thread, on the alternate stack when it is the main thread: only
// async-signal-safe calls from here on.
void onFatalSignal(int signalNumber, siginfo_t *info, void *)
{
    const int savedErrno = errno;
    if (getpid() != s_runnerPid) {
        // A child forked by the runner that crashed before its exec(): not the runner, and
        // its report would take the runner's own slot with the watcher.
    } else if (s_reporting.test_and_set()) {
        // Another thread crashed first and is being reported; its re-raise ends the process.
        poll(nullptr, 0, s_backtraceTimeoutMs);
    } else {
        CrashReport report{};
        report.processId = std::uint32_t(getpid());
        report.threadId = std::uint32_t(syscall(SYS_gettid));
        // si_code <= 0: sent by kill()/raise()/abort(), which carry no faulting address.
        report.address = info && info->si_code > 0 ? std::uint64_t(reinterpret_cast<quintptr>(info->si_addr)) : 0;
        report.signalNumber = std::uint32_t(signalNumber);
        // The watcher's ready byte may still be unread (the runner does not wait for it):
        // only the backtrace's end, or the watcher's, lets the runner die.
        if (write(s_reportFd, &report, sizeof report) == ssize_t(sizeof report)) {
            const qint64 deadline = monotonicMs() + s_backtraceTimeoutMs;
            char reply = 0;
            while (reply != s_backtraceDone) {
                const qint64 left = deadline - monotonicMs();
                if (left <= 0 || !waitReadable(s_replyFd, int(left)) || read(s_replyFd, &reply, 1) != 1)
                    break;
            }
        }
    }
    // The dying runner's socket would otherwise stay behind until the next runner starts; then
    // the runner dies of the same signal, so that whoever waits for it sees the crash.
    removeExitFilesAndDieOf(signalNumber, savedErrno);
}

// The pipe ends the watcher gets: above the standard descriptors, so that the dup2() of the
// spawn onto 3 and 4 never meets the same number (which would keep close-on-exec set).
int movedAbove(int fd, int minimum)
{
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, minimum);
    close(fd);
    return moved;
}

bool startWatcher(const QString &program, int &reportWriteFd, int &replyReadFd, pid_t &watcherPid)
{
    int reportPipe[2];
    int replyPipe[2];
    if (pipe2(reportPipe, O_CLOEXEC) != 0)
        return false;
    if (pipe2(replyPipe, O_CLOEXEC) != 0) {
        close(reportPipe[0]);
        close(reportPipe[1]);
        return false;
    }
    const int childReport = movedAbove(reportPipe[0], 10);
    const int childReply = movedAbove(replyPipe[1], 10);
    if (childReport < 0 || childReply < 0) {
        for (const int fd : {childReport, childReply, reportPipe[1], replyPipe[0]})
            if (fd >= 0)
                close(fd);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childReport, 3);
    posix_spawn_file_actions_adddup2(&actions, childReply, 4);
    // The runner's standard input may be an IDE's protocol stream: the watcher keeps out of it.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const QByteArray path = QFile::encodeName(program);
    const QByteArray runnerPid = QByteArray::number(qint64(getpid()));
    char *const arguments[] = {const_cast<char *>(path.constData()), const_cast<char *>(runnerPid.constData()),
                               const_cast<char *>("3"), const_cast<char *>("4"), nullptr};
    const int error = posix_spawn(&watcherPid, path.constData(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(childReport);
    close(childReply);
    if (error != 0) {
        qCDebug(crashLog, "crash watcher %s did not start: %s", path.constData(), strerror(error));
        close(reportPipe[1]);
        close(replyPipe[0]);
        return false;
    }
    reportWriteFd = reportPipe[1];
    replyReadFd = replyPipe[0];
    return true;
}

// Closes the report pipe, which tells the watcher to exit, and reaps it.
void stopWatcher()
{
    closeFd(s_reportFd);
    if (s_watcherPid > 0) {
        // The watcher's end of the reply pipe closes when it exits.
        char byte;
        while (waitReadable(s_replyFd, s_exitTimeoutMs) && read(s_replyFd, &byte, 1) > 0) {
        }
        if (waitpid(s_watcherPid, nullptr, WNOHANG) == 0) {
            kill(s_watcherPid, SIGKILL);
            waitpid(s_watcherPid, nullptr, 0);
        }
    }
    closeFd(s_replyFd);
    s_watcherPid = 0;
}

bool installSignalHandlers()
{
    // An overflowing stack leaves no room for the handler on the stack itself.
    constexpr size_t stackSize = 64 * 1024;
    s_alternateStack = new char[stackSize];
    stack_t stack{};
    stack.ss_sp = s_alternateStack;
    stack.ss_size = stackSize;
    if (sigaltstack(&stack, &s_previousStack) != 0) {
        delete[] s_alternateStack;
        s_alternateStack = nullptr;
        return false;
    }
    struct sigaction action{};
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < s_fatalSignalCount; ++i)
        sigaction(s_fatalSignals[i], &action, &s_previousActions[i]);
    return true;
}

void removeSignalHandlers()
{
    for (int i = 0; i < s_fatalSignalCount; ++i)
        sigaction(s_fatalSignals[i], &s_previousActions[i], nullptr);
    stack_t current{};
    sigaltstack(nullptr, &current);
    // Only put the old stack back while ours is still the one in place.
    if (current.ss_sp == s_alternateStack) {
        if (s_previousStack.ss_sp)
            sigaltstack(&s_previousStack, nullptr);
        else {
            stack_t disabled{};
            disabled.ss_flags = SS_DISABLE;
            sigaltstack(&disabled, nullptr);
        }
        delete[] s_alternateStack;
    }
    // A stack someone else replaced ours with may still point into ours: keep it allocated.
    s_alternateStack = nullptr;
}

} // namespace

bool installCrashHandlers()
{
    if (qgetenv("PRAVIK_DISABLE_DUMPFILES") == "1" || s_installed)
        return true;

    const QString program = installationPrefix() + QStringLiteral("/bin/pravikcrashwatcher");
    const QFileInfo programInfo(program);
    if (!programInfo.isFile() || !programInfo.isExecutable()) {
        qCDebug(crashLog, "no crash watcher at %s: crashes leave no backtrace", qUtf8Printable(program));
        return false;
    }
    if (!startWatcher(program, s_reportFd, s_replyFd, s_watcherPid))
        return false;

    // Under Yama's ptrace restrictions a process may only be traced by its ancestors unless
    // it names a tracer; the watcher's gdb is a descendant of the named one. Without Yama
    // the call fails with EINVAL and nothing needs allowing.
    prctl(PR_SET_PTRACER, static_cast<unsigned long>(s_watcherPid), 0, 0, 0);

    // The watcher's ready byte is not waited for: it loads its libraries while the runner
    // starts up (a few milliseconds of every test case), and a crash before it is ready finds
    // the report waiting in the pipe. A watcher that never comes up closes its end of the
    // reply pipe, which the handler then takes for the end of its wait.
    s_runnerPid = getpid();
    if (!installSignalHandlers()) {
        qCDebug(crashLog, "no alternate signal stack: %s", strerror(errno));
        stopWatcher();
        return false;
    }
    s_installed = true;
    return true;
}

void removeCrashHandlers()
{
    if (!s_installed)
        return;
    removeSignalHandlers();
    stopWatcher();
    prctl(PR_SET_PTRACER, 0UL, 0, 0, 0);
    s_installed = false;
}

qint64 crashWatcherProcessId()
{
    return s_watcherPid;
}

} // namespace Pravik::Platform
