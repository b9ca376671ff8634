#pragma once

#include "platform/platformexport.h"

#include <QObject>

#include <csignal>
#include <functional>

namespace Pravik::Platform {

// Turns SIGINT, SIGTERM and SIGHUP (Ctrl+C, kill, a closed terminal) into an orderly end of
// the event loop, which then returns s_exitCode. The signal handler only writes to a pipe; a
// watcher thread takes it from there, and the exit happens on the thread that owns the handler
// object. One handler is live at a time; destroying it puts the previous signal actions back.
class PRAVIK_PLATFORM_EXPORT ConsoleSignalHandler : public QObject
{
    Q_OBJECT

public:
    static constexpr int s_exitCode = -42004;

    explicit ConsoleSignalHandler(QObject *parent = nullptr);
    ~ConsoleSignalHandler() override;

    // Runs action instead of ending the event loop: for a process whose work (a script) runs
    // inside nested loops, which ending the loop would not stop.
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    // Runs on the watcher thread as soon as a signal arrives, after the event for action (or
    // for the exit) is posted: for work that cannot wait until the owning thread is back in
    // an event loop, such as stopping a script that loops without end. Must be thread-safe.
    void setImmediateAction(std::function<void()> action);

    bool event(QEvent *event) override;

private:
    static void watchSignals();

    std::function<void()> m_action;
    std::function<void()> m_immediateAction; // guarded by the handler mutex
    struct sigaction m_previousActions[3];
    bool m_installed = false;
};

} // namespace Pravik::Platform
