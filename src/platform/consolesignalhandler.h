#pragma once

#include <QObject>

#include <csignal>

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

    bool event(QEvent *event) override;

private:
    void onSignalPipeReadable();

    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_previousActions[3];
};

} // namespace Pravik::Platform
