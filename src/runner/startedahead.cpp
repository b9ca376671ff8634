/*
 * Holds back a started-ahead runner's standard output and error in memory files until one byte on
 * standard input grants its turn. begin() points each stream at a memfd and keeps a duplicate of
 * the original. waitForTurn() reads standard input once, restores the streams and replays the held
 * bytes only when the byte arrived. All four functions share one file-level state record.
 */
#include "runner/startedahead.h"

#include "scheduler/childprocess.h"

#include <cerrno>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

namespace Pravik::StartedAhead {

namespace {

constexpr int s_streams[] = {STDOUT_FILENO, STDERR_FILENO};

struct Held
{
    bool waiting = false;
    bool calledOff = false;
    int saved[2] = {-1, -1};
    int buffer[2] = {-1, -1};
};

Held s_held;

// Loops over partial writes and retries on EINTR; any other error, or a write of zero bytes,
// returns false.
bool writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// Puts the streams back; what they held goes out when show is set.
void release(bool show)
{
    std::fflush(stdout);
    std::fflush(stderr);
    for (int i = 0; i < 2; ++i) {
        if (s_held.saved[i] < 0)
            continue;
        ::dup2(s_held.saved[i], s_streams[i]);
        ::close(s_held.saved[i]);
        s_held.saved[i] = -1;
        // Replay happens only when rewinding the buffer to offset 0 succeeds. A failed write stops
        // the copy for that stream.
        if (show && ::lseek(s_held.buffer[i], 0, SEEK_SET) == 0) {
            char chunk[4096];
            ssize_t got = 0;
            while ((got = ::read(s_held.buffer[i], chunk, sizeof chunk)) > 0 && writeAll(s_streams[i], chunk, got)) {
            }
        }
        ::close(s_held.buffer[i]);
        s_held.buffer[i] = -1;
    }
}

} // namespace

void begin()
{
    if (!takeStartedAhead())
        return;
    s_held.waiting = true;
    std::fflush(stdout);
    std::fflush(stderr);
    for (int i = 0; i < 2; ++i) {
        const int buffer = ::memfd_create("pravik-held-output", MFD_CLOEXEC);
        // When either step fails, that stream goes unheld while the other may still be held.
        const int saved = buffer < 0 ? -1 : ::dup(s_streams[i]);
        if (saved < 0 || ::dup2(buffer, s_streams[i]) < 0) {
            // Without a place to hold it, the output goes out as it comes.
            if (saved >= 0)
                ::close(saved);
            if (buffer >= 0)
                ::close(buffer);
            continue;
        }
        s_held.saved[i] = saved;
        s_held.buffer[i] = buffer;
    }
}

bool isWaiting()
{
    return s_held.waiting;
}

bool waitForTurn()
{
    if (!s_held.waiting)
        return true;
    // Cleared first, so a second call returns true at once without reading again.
    s_held.waiting = false;
    char go = 0;
    ssize_t got = 0;
    do
        got = ::read(STDIN_FILENO, &go, 1);
    while (got < 0 && errno == EINTR);
    // got is 1 only when the byte arrived; 0 means the input ended, so the held output is dropped
    // and the run counts as called off.
    release(got == 1);
    s_held.calledOff = got != 1;
    return got == 1;
}

bool wasCalledOff()
{
    return s_held.calledOff;
}

} // namespace Pravik::StartedAhead
