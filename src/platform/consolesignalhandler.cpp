#include "platform/consolesignalhandler.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Pravik::Platform {

namespace {

constexpr int s_consoleSignals[] = {SIGINT, SIGTERM, SIGHUP};

ConsoleSignalHandler *s_liveHandler = nullptr;
int s_eventType = 0;

// Created once and kept for the life of the process: a signal may still be on its way into
// the handler below on another thread while a ConsoleSignalHandler goes away.
int s_pipe[2] = {-1, -1};

void onConsoleSignal(int signalNumber)
{
    const int savedErrno = errno;
    const char byte = char(signalNumber);
    // A full pipe already holds a wake-up: dropping this byte loses nothing.
    [[maybe_unused]] const ssize_t written = write(s_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

ConsoleSignalHandler::ConsoleSignalHandler(QObject *parent)
    : QObject(parent)
{
    if (s_eventType == 0)
        s_eventType = QEvent::registerEventType();
    if (s_pipe[0] < 0 && pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("pravikrunner: no console signal handling: %s", strerror(errno));
        return;
    }
    s_liveHandler = this;
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ConsoleSignalHandler::onSignalPipeReadable);

    struct sigaction action{};
    action.sa_handler = &onConsoleSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i)
        sigaction(s_consoleSignals[i], &action, &m_previousActions[i]);
}

ConsoleSignalHandler::~ConsoleSignalHandler()
{
    if (!m_notifier)
        return;
    for (int i = 0; i < 3; ++i)
        sigaction(s_consoleSignals[i], &m_previousActions[i], nullptr);
    if (s_liveHandler == this)
        s_liveHandler = nullptr;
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

void ConsoleSignalHandler::onSignalPipeReadable()
{
    char bytes[64];
    bool signalled = false;
    while (read(s_pipe[0], bytes, sizeof bytes) > 0)
        signalled = true;
    if (signalled && s_liveHandler)
        QCoreApplication::postEvent(s_liveHandler, new QEvent(QEvent::Type(s_eventType)));
}

} // namespace Pravik::Platform
