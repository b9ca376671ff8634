#include "platform/exitcleanup.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

namespace Pravik::Platform {

namespace {

// Fixed storage, so that a signal handler reads it without allocating or locking.
struct Slot
{
    std::atomic<bool> used{false};
    char path[PATH_MAX];
};

constexpr int SlotCount = 4;
Slot s_slots[SlotCount];
std::atomic<pid_t> s_owner{0};
std::atomic_flag s_installed = ATOMIC_FLAG_INIT;

// The signals whose default action ends the process without a word: a broken standard
// output (the suite runner that reads it was killed), a closed terminal, a plain kill.
constexpr int s_endingSignals[] = {SIGPIPE, SIGHUP, SIGINT, SIGTERM, SIGQUIT};

void onEndingSignal(int signalNumber)
{
    removeExitFilesAndDieOf(signalNumber, errno);
}

// Only where nothing else handles (or ignores) the signal: an orderly handler installed
// later (the console signals of a test run) takes over and gives this one back.
void installSignalHandlers()
{
    for (int signalNumber : s_endingSignals) {
        struct sigaction current{};
        if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL
            || (current.sa_flags & SA_SIGINFO))
            continue;
        struct sigaction action{};
        action.sa_handler = &onEndingSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(signalNumber, &action, nullptr);
    }
}

} // namespace

bool removeOnExit(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty() || encoded.size() >= PATH_MAX)
        return false;
    if (!s_installed.test_and_set()) {
        std::atexit(&removeExitFiles);
        installSignalHandlers();
    }
    s_owner = ::getpid();
    for (Slot &slot : s_slots) {
        if (slot.used)
            continue;
        std::memcpy(slot.path, encoded.constData(), size_t(encoded.size()) + 1);
        slot.used = true;
        return true;
    }
    return false;
}

void keepOnExit(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    for (Slot &slot : s_slots) {
        if (slot.used && encoded == slot.path)
            slot.used = false;
    }
}

void removeExitFilesAndDieOf(int signalNumber, int savedErrno)
{
    removeExitFiles();
    struct sigaction defaultAction{};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
    errno = savedErrno;
    // Pending until the handler returns, as the signal is blocked while it runs; a fault
    // would also come back by itself, but a raised or sent signal would not.
    syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), signalNumber);
}

void removeExitFiles()
{
    if (s_owner != ::getpid())
        return;
    for (Slot &slot : s_slots) {
        if (slot.used.exchange(false))
            ::unlink(slot.path);
    }
}

} // namespace Pravik::Platform
