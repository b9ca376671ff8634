#pragma once

#include <QObject>

#include <csignal>
#include <functional>

class QSocketNotifier;

namespace Pravik::Platform {

// Turns SIGINT, SIGTERM and SIGHUP (Ctrl+C, kill, a closed terminal) into an orderly end of
// the event loop, which then returns s_exitCode. The signal handler only writes to a pipe; the
// exit happens on the thread that owns the handler object. One handler is live at a time;
// destroying it puts the previous signal actions back.
class ConsoleSignalHandler : public QObject
{
    Q_OBJECT

public:
    static constexpr int s_exitCode = -42004;

    explicit ConsoleSignalHandler(QObject *parent = nullptr);
    ~ConsoleSignalHandler() override;

    // Runs action instead of ending the event loop: for a process whose work (a script) runs
    // inside nested loops, which ending the loop would not stop.
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    bool event(QEvent *event) override;

private:
    void onSignalPipeReadable();

    QSocketNotifier *m_notifier = nullptr;
    std::function<void()> m_action;
    struct sigaction m_previousActions[3];
};

} // namespace Pravik::Platform
