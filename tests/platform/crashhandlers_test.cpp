/*
 * Tests the crash handlers in two ways. End to end, it starts the helper at CRASHINGPROGRAM_PATH
 * with an argument that picks how it ends; in process, it calls installCrashHandlers,
 * crashWatcherProcessId and removeCrashHandlers. The helper prints whether handlers were installed
 * and the watcher's process id. After a crash a backtrace file must appear in PRAVIK_CRASH_DIR,
 * and the helper must still die by the original signal. The in-process tests check that a second
 * install changes nothing, that disabled dump files install nothing, and that removal restores the
 * earlier signal action and alternate stack and reaps the watcher.
 */
#include "platform/crashhandlers.h"

#include "support/scopedenvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

namespace Pravik::Platform {
namespace {

struct ProgramRun
{
    bool finished = false;
    bool crashed = false;
    int exitCode = -1; // the signal number when crashed
    QByteArray output;
};

// Waits up to 120 s and joins standard output and error, so the checks can search both.
ProgramRun runCrashingProgram(const QString &argument, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(CRASHINGPROGRAM_PATH), {argument});
    ProgramRun run;
    run.finished = process.waitForFinished(120000);
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput() + process.readAllStandardError();
    return run;
}

// PRAVIK_PREFIX points at the build directory, and each test supplies its own crash directory.
// PRAVIK_DISABLE_DUMPFILES is removed so that a value inherited from the caller cannot switch the
// handlers off.
QProcessEnvironment programEnvironment(const QString &crashDir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PRAVIK_PREFIX"), QStringLiteral(PRAVIK_BUILD_DIR));
    environment.insert(QStringLiteral("PRAVIK_CRASH_DIR"), crashDir);
    environment.remove(QStringLiteral("PRAVIK_DISABLE_DUMPFILES"));
    // Under AddressSanitizer the crash has to reach our handlers, not the sanitizer's report.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("handle_segv=0:handle_sigfpe=0:handle_abort=0:handle_sigbus=0:handle_sigill=0"));
    return environment;
}

// Takes the text after 'watcher=', 8 being the marker's length, up to the end of that line. For
// 'watcher=4711\n' it returns 4711; it returns 0 when the marker is absent or the rest does not
// parse.
qint64 watcherPidFrom(const QByteArray &output)
{
    const int at = output.indexOf("watcher=");
    return at < 0 ? 0 : output.mid(at + 8).split('\n').first().toLongLong();
}

// Whether the process is gone; an orphan nobody reaps yet counts as gone once it is a zombie.
bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The state field follows ') ' after the command name, and the last ')' is searched because
    // the name itself may contain one. For '42 (a) b) Z 1' the state read is 'Z'.
    const int afterName = text.lastIndexOf(')');
    return afterName > 0 && text.mid(afterName + 2, 1) == "Z";
}

template <typename Predicate>
bool pollUntil(Predicate done)
{
    for (int i = 0; i < 2000; ++i) { // 20 s as a safety net
        if (done())
            return true;
        QThread::msleep(10);
    }
    // One more check after the last sleep, so a condition met during it still counts.
    return done();
}

// Returns an empty string when neither check rules out the backtrace test, otherwise the reason to
// skip it.
QString ptraceUnavailableReason()
{
    QFile scope(QStringLiteral("/proc/sys/kernel/yama/ptrace_scope"));
    if (scope.open(QIODevice::ReadOnly) && scope.readAll().trimmed().toInt() >= 2)
        return QStringLiteral("Yama's ptrace_scope is 2 or 3: no process may attach to the runner");
    if (QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty())
        return QStringLiteral("gdb is not installed (scripts/install-deps.sh installs it)");
    return QString();
}

struct CrashCase
{
    const char *name;
    int signalNumber;
};

class CrashWatcherEndToEndTest : public ::testing::TestWithParam<CrashCase>
{
};

TEST_P(CrashWatcherEndToEndTest, CrashLeavesABacktraceAndStillEndsByTheSignal)
{
    const QString reason = ptraceUnavailableReason();
    if (!reason.isEmpty())
        GTEST_SKIP() << qPrintable(reason);
    const CrashCase &testCase = GetParam();
    QTemporaryDir crashDir;
    ASSERT_TRUE(crashDir.isValid());

    // The case name is passed as the helper's argument, so it selects the kind of crash.
    const ProgramRun run = runCrashingProgram(QString::fromLatin1(testCase.name), programEnvironment(crashDir.path()));
    ASSERT_TRUE(run.finished) << run.output.constData();
    // Without installed=1 the handlers never ran, and the remaining checks would say nothing about
    // them.
    ASSERT_TRUE(run.output.contains("installed=1")) << run.output.constData();
    EXPECT_TRUE(run.crashed) << run.output.constData();
    EXPECT_EQ(run.exitCode, testCase.signalNumber);

    const QStringList files = QDir(crashDir.path()).entryList({QStringLiteral("pravikrunner-*.backtrace.txt")});
    ASSERT_EQ(files.size(), 1) << run.output.constData();
    QFile file(crashDir.filePath(files.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray backtrace = file.readAll();
    // This text in the file means attaching was refused by the environment, which the ptrace_scope
    // check above cannot detect.
    if (backtrace.contains("ptrace: Operation not permitted"))
        GTEST_SKIP() << "this environment does not permit ptrace (a seccomp profile or a missing capability)";
    EXPECT_TRUE(backtrace.contains("signal " + QByteArray::number(testCase.signalNumber) + " ("))
        << backtrace.constData();
    EXPECT_TRUE(backtrace.contains("pravikTestCrashHere")) << backtrace.constData();
    EXPECT_TRUE(run.output.contains("backtrace written to")) << run.output.constData();
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashWatcherEndToEndTest,
                         ::testing::Values(CrashCase{"segv", SIGSEGV}, CrashCase{"abort", SIGABRT},
                                           CrashCase{"fpe", SIGFPE}),
                         [](const ::testing::TestParamInfo<CrashCase> &param) { return std::string(param.param.name); });

TEST(CrashHandlersTest, WatcherEndsWhenTheRunnerEndsNormally)
{
    QTemporaryDir crashDir;
    // Both arguments must end the helper normally, after which the watcher has to be gone as well.
    for (const QString &how : {QStringLiteral("exit"), QStringLiteral("remove")}) {
        const ProgramRun run = runCrashingProgram(how, programEnvironment(crashDir.path()));
        ASSERT_TRUE(run.finished);
        EXPECT_FALSE(run.crashed) << qPrintable(how);
        EXPECT_EQ(run.exitCode, 0) << qPrintable(how) << run.output.constData();
        const qint64 watcher = watcherPidFrom(run.output);
        ASSERT_GT(watcher, 0) << run.output.constData();
        EXPECT_TRUE(pollUntil([watcher] { return processEnded(watcher); })) << qPrintable(how);
    }
    // No crash happened, so no backtrace file may be left.
    EXPECT_TRUE(QDir(crashDir.path()).isEmpty());
}

TEST(CrashHandlersTest, MissingWatcherProgramLeavesNoHandlers)
{
    QTemporaryDir crashDir;
    QProcessEnvironment environment = programEnvironment(crashDir.path());
    // With the empty temporary directory as prefix, the segv argument must end with the helper's
    // own exit code 3 instead of a crash.
    environment.insert(QStringLiteral("PRAVIK_PREFIX"), crashDir.path());
    const ProgramRun run = runCrashingProgram(QStringLiteral("segv"), environment);
    ASSERT_TRUE(run.finished);
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 3) << run.output.constData();
}

TEST(CrashHandlersTest, DisabledDumpFilesStartNoWatcher)
{
    const ScopedEnvironment disabled("PRAVIK_DISABLE_DUMPFILES", "1");
    struct sigaction before{};
    sigaction(SIGSEGV, nullptr, &before);
    EXPECT_TRUE(installCrashHandlers());
    EXPECT_EQ(crashWatcherProcessId(), 0);
    struct sigaction after{};
    sigaction(SIGSEGV, nullptr, &after);
    // An unchanged SIGSEGV action shows that the disabled install touched no handler, although it
    // still reports success.
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
    removeCrashHandlers();
}

void sentinelHandler(int)
{
}

TEST(CrashHandlersTest, RemovingPutsThePreviousHandlersBackAndEndsTheWatcher)
{
    const ScopedEnvironment prefix("PRAVIK_PREFIX", PRAVIK_BUILD_DIR);
    const ScopedEnvironment enabled("PRAVIK_DISABLE_DUMPFILES");
    struct sigaction sentinel{};
    sentinel.sa_handler = &sentinelHandler;
    struct sigaction original{};
    // A sentinel SIGBUS handler that removal must put back.
    sigaction(SIGBUS, &sentinel, &original);
    // A sanitizer runtime may have set up an alternate stack of its own before the test.
    stack_t previousStack{};
    sigaltstack(nullptr, &previousStack);

    ASSERT_TRUE(installCrashHandlers());
    const qint64 watcher = crashWatcherProcessId();
    ASSERT_GT(watcher, 0);
    struct sigaction installed{};
    sigaction(SIGBUS, nullptr, &installed);
    EXPECT_NE(installed.sa_handler, &sentinelHandler);
    // The handlers are installed to run on an alternate signal stack.
    EXPECT_TRUE(installed.sa_flags & SA_ONSTACK);
    EXPECT_TRUE(installCrashHandlers()) << "a second install is a no-op";
    EXPECT_EQ(crashWatcherProcessId(), watcher);

    removeCrashHandlers();
    EXPECT_EQ(crashWatcherProcessId(), 0);
    struct sigaction restored{};
    sigaction(SIGBUS, nullptr, &restored);
    EXPECT_EQ(restored.sa_handler, &sentinelHandler);
    // The runner reaps its watcher: it is neither running nor a zombie of ours.
    EXPECT_EQ(waitpid(pid_t(watcher), nullptr, WNOHANG), -1);
    stack_t stack{};
    sigaltstack(nullptr, &stack);
    EXPECT_EQ(stack.ss_flags & SS_DISABLE, previousStack.ss_flags & SS_DISABLE);
    // When the earlier stack was disabled, the pointer is compared with itself, so the address is
    // checked only when the earlier stack was enabled.
    EXPECT_EQ(stack.ss_sp, (previousStack.ss_flags & SS_DISABLE) ? stack.ss_sp : previousStack.ss_sp);
    // Puts back the SIGBUS action the process had before the test.
    sigaction(SIGBUS, &original, nullptr);
}

} // namespace
} // namespace Pravik::Platform
