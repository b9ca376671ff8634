/*
 * Runs as a separate process beside the runner: crashWatcherMain checks its three arguments
 * (runner pid, report descriptor, reply descriptor), ignores the terminal's signals and hands the
 * descriptors to a CrashWatcher. Its run() writes a ready byte, then reads fixed-size CrashReport
 * records until the runner closes the report pipe. For each report from the runner's own pid,
 * backtraceText builds a header and attaches gdb's output, taken through gdbOutput and
 * collectOutput under a deadline, and replaceFile puts the text in place through a temporary file.
 * After every report, matching or not, the watcher writes the done byte the runner waits for.
 */
#include "platform/crashwatcher.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace Pravik::Platform {

namespace {

// Below the runner's own bound on waiting for the backtrace, so that the runner still gets
// its answer when gdb hangs.
constexpr int s_gdbTimeoutMs = 25000;

// Complete is a whole record; EndOfFile is a pipe that closed on a record boundary; Failed is a
// read error or a close part way through a record.
enum class ReadResult { Complete, EndOfFile, Failed };

// Loops because one read may return fewer bytes than asked, and retries on EINTR. With the 24-byte
// record, a close after 0 bytes is EndOfFile, while a close after 10 bytes is Failed.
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

// Retries only on EINTR; any other failure, such as a closed reader (EPIPE, since SIGPIPE is
// ignored in crashWatcherMain), returns false.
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

// Resumes after partial writes and EINTR until every byte of text is out; any other error returns
// false.
bool writeAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = write(fd, text.data() + done, text.size() - done);
        if (count > 0)
            done += size_t(count);
        else if (count < 0 && errno != EINTR)
            return false;
    }
    return true;
}

void printError(const std::string &text)
{
    std::fprintf(stderr, "pravikcrashwatcher: %s\n", text.c_str());
    std::fflush(stderr);
}

// Takes only a decimal that starts with a digit (no sign or space, which strtoll would otherwise
// skip), uses the whole string, stays in range and is at least minimum: "12" passes, while "12x",
// "-1" and " 3" fail.
bool parseNumber(const char *text, long long minimum, long long *value)
{
    if (*text < '0' || *text > '9')
        return false;
    char *end = nullptr;
    errno = 0;
    *value = std::strtoll(text, &end, 10);
    return errno == 0 && *end == '\0' && *value >= minimum;
}

// Milliseconds on a clock that does not jump with wall time, so deadlines computed from it hold.
long long monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Starts at 4096 bytes and doubles on ERANGE until getcwd fits; any other failure gives an empty
// string. The last resize trims the buffer to the path's length.
std::string currentDirectory()
{
    std::string directory(4096, '\0');
    while (!getcwd(directory.data(), directory.size())) {
        if (errno != ERANGE)
            return std::string();
        directory.resize(directory.size() * 2);
    }
    directory.resize(std::strlen(directory.c_str()));
    return directory;
}

// What the program wrote on its standard output and error until it ended, or until the
// deadline, when it is killed; *finished says which.
std::string collectOutput(pid_t pid, int outputFd, long long deadline, bool *finished)
{
    std::string output;
    char buffer[4096];
    bool open = true;
    // First phase: reads the merged output until end of file, a read error or the deadline; a poll
    // timeout or EINTR loops back to recheck the time left.
    while (open) {
        const long long left = deadline - monotonicMs();
        if (left <= 0)
            break;
        pollfd entry{outputFd, POLLIN, 0};
        const int ready = poll(&entry, 1, int(left));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t count = read(outputFd, buffer, sizeof buffer);
        if (count > 0)
            output.append(buffer, size_t(count));
        else if (count == 0 || errno != EINTR)
            open = false;
    }
    // The output's end comes with the program's; a program that closed it and lives on still
    // has until the deadline.
    *finished = false;
    // Second phase: reaps the program, polling every 10 ms until the deadline; a waitpid error
    // other than EINTR also counts as finished, since there is then no child to wait for.
    for (;;) {
        const pid_t ended = waitpid(pid, nullptr, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR)) {
            *finished = true;
            break;
        }
        if (monotonicMs() >= deadline)
            break;
        poll(nullptr, 0, 10);
    }
    if (!*finished) {
        // SIGKILL cannot be caught or ignored, so the blocking waitpid below returns once the
        // program is gone.
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        // What it wrote between the deadline and its end; a child of its own may still hold
        // the pipe open, so nothing here waits.
        fcntl(outputFd, F_SETFL, O_NONBLOCK);
        ssize_t count;
        while ((count = read(outputFd, buffer, sizeof buffer)) > 0)
            output.append(buffer, size_t(count));
    }
    return output;
}

// Runs gdb on the runner; its output, or why there is none.
std::string gdbOutput(const std::string &gdb, const std::vector<std::string> &arguments)
{
    // One pipe takes both standard output and standard error (dup2 onto 1 and 2), so gdb's error
    // messages land in the backtrace text alongside its output.
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return std::string("gdb did not start: ") + std::strerror(errno) + '\n';

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    // gdb keeps the watcher's indifference to the terminal's signals, but not to SIGPIPE.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(gdb.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, gdb.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The watcher's write end is closed right after the spawn, so the read end reaches end of file
    // once gdb's copies are closed.
    close(output[1]);
    if (error != 0) {
        close(output[0]);
        return std::string("gdb did not start: ") + std::strerror(error) + '\n';
    }
    bool finished = false;
    std::string text = collectOutput(pid, output[0], monotonicMs() + s_gdbTimeoutMs, &finished);
    close(output[0]);
    // With s_gdbTimeoutMs at 25000 the note reads "within 25 s".
    if (!finished)
        text += "\ngdb did not finish within " + std::to_string(s_gdbTimeoutMs / 1000) + " s and was stopped.\n";
    return text;
}

} // namespace

// Only stores the values; crashWatcherMain has already parsed them and set close-on-exec on both
// descriptors.
CrashWatcher::CrashWatcher(long long runnerPid, int reportFd, int replyFd)
    : m_runnerPid(runnerPid)
    , m_reportFd(reportFd)
    , m_replyFd(replyFd)
{
}

int CrashWatcher::run()
{
    // The ready byte goes first; when it cannot be written the runner is unreachable, and the
    // watcher ends with 1 before reading any report.
    if (!writeByte(m_replyFd, s_watcherReady)) {
        printError(std::string("cannot reach the runner: ") + std::strerror(errno));
        return 1;
    }
    for (;;) {
        CrashReport report{};
        switch (readReport(m_reportFd, &report)) {
        case ReadResult::EndOfFile:
            return 0; // the runner ended normally or removed its handlers
        case ReadResult::Failed:
            printError("broken crash report from the runner");
            return 1;
        case ReadResult::Complete:
            break;
        }
        // A report with any other pid is only logged, with no gdb run; the done byte below is
        // still sent for it.
        if (static_cast<long long>(report.processId) != m_runnerPid) {
            printError("ignored a crash report of process " + std::to_string(report.processId)
                       + ", which is not the runner " + std::to_string(m_runnerPid));
        } else {
            const std::string path = backtraceFilePath(m_runnerPid);
            std::string error;
            if (replaceFile(path, backtraceText(report), &error))
                printError("the runner crashed; backtrace written to " + path);
            else
                printError("the runner crashed; no backtrace: " + error);
        }
        // The runner waits for this before it dies; it may be gone already.
        writeByte(m_replyFd, s_backtraceDone);
    }
}

// The directory is PRAVIK_CRASH_DIR when set and non-empty, else the working directory; a relative
// one is joined to the working directory, trailing slashes are dropped and one is added back.
// Example: "out//" with working directory /tmp gives /tmp/out/pravikrunner-1234.backtrace.txt for
// pid 1234. When the working directory cannot be read and nothing is set, the path falls back to
// the root.
std::string CrashWatcher::backtraceFilePath(long long runnerPid)
{
    const char *configured = std::getenv("PRAVIK_CRASH_DIR");
    std::string directory = configured && *configured ? configured : currentDirectory();
    if (directory.empty() || directory.front() != '/')
        directory = currentDirectory() + (directory.empty() ? "" : "/" + directory);
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    if (directory != "/")
        directory += '/';
    return directory + "pravikrunner-" + std::to_string(runnerPid) + ".backtrace.txt";
}

// -batch makes gdb exit after its commands, -p attaches it to the running runner, and "thread
// apply all bt" prints the stack of every thread.
std::vector<std::string> CrashWatcher::gdbArguments(long long runnerPid)
{
    // -nx: the same backtrace whatever a user's .gdbinit would do.
    return {"-nx", "-batch", "-p", std::to_string(runnerPid), "-ex", "thread apply all bt"};
}

// strsignal may return null for an unknown number, shown as "unknown"; the address is printed as
// 16 hex digits.
std::string CrashWatcher::reportHeader(const CrashReport &report)
{
    const char *name = strsignal(int(report.signalNumber));
    char header[256];
    std::snprintf(header, sizeof header, "Pravik runner %u crashed: signal %u (%s) in thread %u, address 0x%016llx\n\n",
                  unsigned(report.processId), unsigned(report.signalNumber), name ? name : "unknown",
                  unsigned(report.threadId), static_cast<unsigned long long>(report.address));
    return header;
}

// Tries each colon-separated entry of path in order and returns the first regular, executable
// file: "/usr/bin::/bin" tries /usr/bin/gdb, skips the empty entry, then tries /bin/gdb. The loop
// runs while start <= size so that a last entry without a trailing colon is tried; an empty result
// means none matched.
std::string CrashWatcher::findExecutable(const std::string &program, const std::string &path)
{
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        // An empty entry would mean the current directory; a backtrace tool is not taken from there.
        if (end > start) {
            const std::string candidate = path.substr(start, end - start) + '/' + program;
            struct stat info{};
            if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

// Writes into a unique temporary file beside path and renames it over path, so a reader finds
// either the old file or the whole new one.
bool CrashWatcher::replaceFile(const std::string &path, const std::string &text, std::string *error)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // The permissions a new file gets (mkstemp's are 0600).
    const mode_t mask = umask(0);
    umask(mask);
    bool written = fchmod(fd, 0666 & ~mask) == 0 && writeAll(fd, text) && fsync(fd) == 0;
    // Saved before close, which may overwrite errno; when only the rename fails, its own errno is
    // reported instead.
    const int writeError = errno;
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(written ? errno : writeError);
        // The temporary file is removed on every failure, so none is left beside path.
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Without gdb in PATH the text is only the header and a note. The last check keeps the file ending
// in a line break whatever gdb printed; text is never empty, since the header always comes first.
std::string CrashWatcher::backtraceText(const CrashReport &report) const
{
    std::string text = reportHeader(report);
    const char *path = std::getenv("PATH");
    const std::string gdb = findExecutable("gdb", path ? path : "");
    if (gdb.empty())
        text += "gdb was not found in PATH, so there is no backtrace.\n";
    else
        text += gdbOutput(gdb, gdbArguments(m_runnerPid));
    if (text.back() != '\n')
        text += '\n';
    return text;
}

int crashWatcherMain(int argc, char **argv)
{
    // Ctrl+C in the terminal reaches the whole process group; the watcher must outlive the
    // runner's orderly shutdown and ends when the runner closes the report pipe.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    long long runnerPid = 0;
    long long reportFd = 0;
    long long replyFd = 0;
    // Exactly three arguments: a pid of at least 1 and two descriptors from 0 to 1023; anything
    // else prints the usage and exits with 2.
    if (argc != 4 || !parseNumber(argv[1], 1, &runnerPid) || !parseNumber(argv[2], 0, &reportFd)
        || !parseNumber(argv[3], 0, &replyFd) || reportFd > 1023 || replyFd > 1023) {
        printError("usage: pravikcrashwatcher <runner-pid> <report-fd> <reply-fd> "
                   "(started by pravikrunner, not by hand)");
        return 2;
    }
    // Keeps the pipes out of gdb, so that only the watcher holds them.
    fcntl(int(reportFd), F_SETFD, FD_CLOEXEC);
    fcntl(int(replyFd), F_SETFD, FD_CLOEXEC);
    CrashWatcher watcher(runnerPid, int(reportFd), int(replyFd));
    return watcher.run();
}

} // namespace Pravik::Platform
