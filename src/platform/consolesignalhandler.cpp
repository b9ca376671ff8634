#include "platform/consolesignalhandler.h"

#include <QCoreApplication>
#include <QEvent>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace Pravik::Platform {

namespace {

constexpr int s_consoleSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Guards the live handler and its immediate action against the watcher thread.
std::mutex s_mutex;
ConsoleSignalHandler *s_liveHandler = nullptr;
int s_eventType = 0;

// The pipe and its watcher thread are made once and kept for the life of the process: a
// signal may still be on its way into the handler below while a ConsoleSignalHandler goes away.
int s_pipe[2] = {-1, -1};

void onConsoleSignal(int signalNumber)
{
    const int savedErrno = errno;
    const char byte = char(signalNumber);
    // A full pipe already holds a wake-up: dropping this byte loses nothing.
    [[maybe_unused]] const ssize_t written = write(s_pipe[1], &byte, 1);
    errno = savedErrno;
}

// Only the writing end must never block: the signal handler writes into it. The watcher
// thread sleeps in a blocking read.
bool makePipe()
{
    if (s_pipe[0] >= 0)
        return true;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    if (fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    s_pipe[0] = ends[0];
    s_pipe[1] = ends[1];
    return true;
}

} // namespace

ConsoleSignalHandler::ConsoleSignalHandler(QObject *parent)
    : QObject(parent)
{
    static std::once_flag watcherStarted;
    bool ready = false;
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        if (s_eventType == 0)
            s_eventType = QEvent::registerEventType();
        ready = makePipe();
        if (ready)
            s_liveHandler = this;
    }
    if (!ready) {
        qWarning("pravikrunner: no console signal handling: %s", strerror(errno));
        return;
    }
    // Not a QThread: it runs until the process ends, past every QObject's lifetime.
    std::call_once(watcherStarted, [] { std::thread(&ConsoleSignalHandler::watchSignals).detach(); });

    struct sigaction action{};
    action.sa_handler = &onConsoleSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i)
        sigaction(s_consoleSignals[i], &action, &m_previousActions[i]);
    m_installed = true;
}

ConsoleSignalHandler::~ConsoleSignalHandler()
{
    if (!m_installed)
        return;
    for (int i = 0; i < 3; ++i)
        sigaction(s_consoleSignals[i], &m_previousActions[i], nullptr);
    // Waits for an immediate action that is running: it may use what the owner destroys next.
    const std::lock_guard<std::mutex> lock(s_mutex);
    if (s_liveHandler == this)
        s_liveHandler = nullptr;
}

void ConsoleSignalHandler::setImmediateAction(std::function<void()> action)
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    m_immediateAction = std::move(action);
}

bool ConsoleSignalHandler::event(QEvent *event)
{
    if (event->type() == QEvent::Type(s_eventType)) {
        if (m_action)
            m_action();
        else
            QCoreApplication::exit(s_exitCode);
        return true;
    }
    return QObject::event(event);
}

void ConsoleSignalHandler::watchSignals()
{
    char bytes[64];
    for (;;) {
        const ssize_t count = read(s_pipe[0], bytes, sizeof bytes);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        const std::lock_guard<std::mutex> lock(s_mutex);
        if (!s_liveHandler)
            continue;
        // Posted first: whoever the immediate action wakes up finds the event already queued.
        QCoreApplication::postEvent(s_liveHandler, new QEvent(QEvent::Type(s_eventType)));
        if (s_liveHandler->m_immediateAction)
            s_liveHandler->m_immediateAction();
    }
}

} // namespace Pravik::Platform
