#include "hook/crashreporter.h"

#include "ipc/messagecodec.h"

#include <QVariantList>

#include <atomic>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace Pravik::CrashReporter {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 64;
constexpr size_t kTextCapacity = 32 * 1024;
constexpr size_t kPrefixCapacity = 256;

// Everything the handler touches is prepared here, outside the signal.
struct State
{
    std::atomic<int> socketFd{-1};
    char prefix[kPrefixCapacity];
    size_t prefixSize = 0;
    struct sigaction previous[sizeof(kSignals) / sizeof(kSignals[0])];
    bool installed = false;
};

State s_state;
// Outside the handler: backtrace text goes through this pipe, since backtrace_symbols_fd
// writes to a descriptor and does not allocate.
int s_pipe[2] = {-1, -1};
char s_text[kTextCapacity];
char s_frame[kPrefixCapacity + 4 + kTextCapacity * 2];

// The message's encoding with an empty text, less the text's 4-byte length at its end: the
// handler appends the length and the UTF-16 text and puts the total in front.
QByteArray encodePrefix(int applicationId)
{
    FrameHeader header;
    header.type = FrameType::Send;
    header.to = -1;
    const QByteArray empty = MessageCodec::encodeMessage(header, QStringLiteral("appCrashed"),
                                                         QVariantList{applicationId, QString()});
    // An empty, non-null QString is written as length 0.
    return empty.left(empty.size() - 4);
}

size_t appendText(size_t used, const char *text)
{
    const size_t length = std::strlen(text);
    const size_t room = kTextCapacity - used;
    const size_t n = length < room ? length : room;
    std::memcpy(s_text + used, text, n);
    return used + n;
}

size_t appendNumber(size_t used, long value)
{
    char digits[24];
    int n = 0;
    bool negative = value < 0;
    unsigned long magnitude = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude && n < 22);
    if (negative)
        digits[n++] = '-';
    char out[24];
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    out[n] = '\0';
    return appendText(used, out);
}

void putBigEndian(char *at, quint32 value)
{
    at[0] = char(value >> 24);
    at[1] = char(value >> 16);
    at[2] = char(value >> 8);
    at[3] = char(value);
}

// Builds the frame into s_frame from the first textSize bytes of text; returns its size.
size_t buildFrame(const char *prefix, size_t prefixSize, const char *text, size_t textSize)
{
    std::memcpy(s_frame, prefix, prefixSize);
    size_t used = prefixSize;
    // Latin-1 into UTF-16BE: backtrace text is plain ASCII.
    putBigEndian(s_frame + used, quint32(textSize * 2));
    used += 4;
    for (size_t i = 0; i < textSize; ++i) {
        s_frame[used++] = 0;
        s_frame[used++] = text[i];
    }
    putBigEndian(s_frame, quint32(used - 4));
    return used;
}

void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV (segmentation fault)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGFPE: return "SIGFPE (arithmetic exception)";
    case SIGABRT: return "SIGABRT (aborted)";
    default: return "fatal signal";
    }
}

void onFatalSignal(int signal)
{
    const int fd = s_state.socketFd.exchange(-1);
    if (fd >= 0) {
        size_t used = appendText(0, "The application received ");
        used = appendText(used, signalName(signal));
        used = appendText(used, " in process ");
        used = appendNumber(used, long(::getpid()));
        used = appendText(used, ".\nBacktrace:\n");
        void *frames[kMaxFrames];
        const int count = ::backtrace(frames, kMaxFrames);
        if (s_pipe[1] >= 0) {
            ::backtrace_symbols_fd(frames, count, s_pipe[1]);
            for (;;) {
                const ssize_t n = ::read(s_pipe[0], s_text + used, kTextCapacity - used);
                if (n <= 0)
                    break;
                used += size_t(n);
                if (used == kTextCapacity)
                    break;
            }
        }
        // The descriptor is non-blocking for the event loop; a full socket buffer would drop
        // the report, so this write blocks.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        const size_t size = buildFrame(s_state.prefix, s_state.prefixSize, s_text, used);
        writeAll(fd, s_frame, size);
    }
    // End as the signal would have ended us, with the application's own handler if it had one.
    for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i) {
        if (kSignals[i] == signal)
            ::sigaction(signal, &s_state.previous[i], nullptr);
    }
    ::raise(signal);
}

} // namespace

void install(int socketFd, int applicationId)
{
    const QByteArray prefix = encodePrefix(applicationId);
    if (size_t(prefix.size()) > kPrefixCapacity)
        return;
    s_state.socketFd.store(-1);
    std::memcpy(s_state.prefix, prefix.constData(), size_t(prefix.size()));
    s_state.prefixSize = size_t(prefix.size());
    if (!s_state.installed) {
        // The first backtrace() loads libgcc; do that now rather than inside the handler.
        void *warmUp[2];
        ::backtrace(warmUp, 2);
        if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            s_pipe[0] = s_pipe[1] = -1;
        for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i) {
            struct sigaction action;
            std::memset(&action, 0, sizeof(action));
            action.sa_handler = onFatalSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESETHAND | SA_NODEFER;
            ::sigaction(kSignals[i], &action, &s_state.previous[i]);
        }
        s_state.installed = true;
    }
    s_state.socketFd.store(socketFd);
}

void disarm()
{
    s_state.socketFd.store(-1);
}

QByteArray frameFor(int applicationId, const QByteArray &text)
{
    const QByteArray prefix = encodePrefix(applicationId);
    const size_t size = buildFrame(prefix.constData(), size_t(prefix.size()), text.constData(),
                                   qMin(size_t(text.size()), kTextCapacity));
    return QByteArray(s_frame, int(size));
}

} // namespace Pravik::CrashReporter
