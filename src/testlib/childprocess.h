#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QProcess;

namespace Pravik {

// One program run to its end, as a suite runs each test case: its output goes straight to
// ours, a time limit stops it (TERM, then KILL after a grace period), and a request to leave
// the application's event loops (QCoreApplication::exit, as the console signal handler
// makes) stops it as well.
//
// run() waits in a local event loop. Several children at once are started with start() and
// waited for in the caller's loop; whoever owns them then notices the exit request (its loop
// returns without a child having ended) and stops them with interrupt().
class ChildProcess
{
public:
    enum class End {
        Finished,      // exited on its own
        Crashed,       // ended by a signal we did not send
        TimedOut,      // stopped by us at the time limit
        Interrupted,   // stopped by us because the application is asked to exit
        Cancelled,     // stopped by us because its result is no longer wanted
        FailedToStart,
    };

    struct Outcome
    {
        End end = End::FailedToStart;
        int exitCode = 0;      // Finished: its exit status; Crashed: the signal
        int interruptCode = 0; // Interrupted: the exit code the application was asked for
        QString error;         // FailedToStart: why
        qint64 elapsedMs = 0;
    };

    ChildProcess();
    // A child still running is stopped (TERM, KILL after the grace period) and waited for.
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    void setProgram(const QString &program) { m_program = program; }
    void setArguments(const QStringList &arguments) { m_arguments = arguments; }
    void setWorkingDirectory(const QString &directory) { m_workingDirectory = directory; }
    // "NAME=value" entries set on top of our own environment.
    void setEnvironment(const QStringList &entries) { m_environment = entries; }
    // 0: no limit.
    void setTimeoutSeconds(unsigned seconds) { m_timeoutSeconds = seconds; }
    void setKillGracePeriodMs(int ms) { m_killGraceMs = ms; }
    // The child reads our standard input (interactive runs); otherwise it gets end-of-file.
    void setForwardInput(bool forward) { m_forwardInput = forward; }

    Outcome run();

    // ended is called once, from the event loop when the child ends, or from start() itself
    // when it could not start. It may not delete this object.
    void start(std::function<void(const Outcome &)> ended);
    bool isRunning() const;
    // TERM now, KILL after the grace period; ended follows with End::Cancelled.
    void cancel();
    // Sends TERM without waiting, so that several children can be stopped at once.
    void terminate();
    // Stops the child without the event loop (which no longer runs once the application is
    // asked to exit): TERM, KILL after the grace period. ended is not called; the answer is
    // End::Interrupted, or how the child ended when it had ended by itself meanwhile.
    Outcome interrupt(int interruptCode);

private:
    Outcome outcomeOfEnded() const;

    QString m_program;
    QStringList m_arguments;
    QString m_workingDirectory;
    QStringList m_environment;
    unsigned m_timeoutSeconds = 0;
    int m_killGraceMs = 5000;
    bool m_forwardInput = false;

    std::unique_ptr<QProcess> m_process;
    std::function<void(const Outcome &)> m_ended;
    QElapsedTimer m_clock;
    QTimer m_limitTimer;
    QTimer m_graceTimer;
    bool m_timedOut = false;
    bool m_cancelled = false;
};

} // namespace Pravik
