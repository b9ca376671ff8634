#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "scheduler/workerchannel.h"

#include <functional>
#include <memory>
#include <utility>

#include <unistd.h>

class QProcess;
class QSocketNotifier;

namespace Pravik {

// Set in the environment of a child started ahead of its turn (ChildProcess::startAhead), to
// its parent's process id: the program gets ready, then waits for one byte on its standard
// input before it does its work, and ends at once, doing nothing, when its input ends
// without one.
constexpr char StartAheadVariable[] = "PRAVIK_START_AHEAD";

// Whether this process is a child that its parent started ahead. The variable must name the
// parent, so that one left in someone's environment holds no program back; it is taken out
// of the environment either way, so that no child of this process inherits it.
inline bool takeStartedAhead()
{
    const QByteArray parent = qgetenv(StartAheadVariable);
    qunsetenv(StartAheadVariable);
    return !parent.isEmpty() && parent == QByteArray::number(qint64(::getppid()));
}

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

    // What to run and how.
    struct Launch
    {
        QString program;
        QStringList arguments;
        QString workingDirectory;
        // "NAME=value" entries set on top of our own environment.
        QStringList environment;
        unsigned timeoutSeconds = 0; // 0: no limit
        int killGracePeriodMs = 5000;
        // The child reads our standard input (interactive runs); otherwise it gets end-of-file.
        bool forwardInput = false;
        // Started as a worker (WorkerVariable): after the test case it says how it ended and
        // waits for the next one (reuse()) instead of exiting; one that exits ends as always.
        bool worker = false;
    };
    void setLaunch(Launch launch) { m_launch = std::move(launch); }

    Outcome run();

    // Starts the launch's program now but holds it back (StartAheadVariable): its start-up
    // overlaps whatever runs before it. release() lets it go; one never released is told to
    // end when this object goes. False when it could not start.
    bool startAhead();
    // Lets a child started ahead go, from then on as if start() had started it now (its time
    // limit counts from here). False, with nothing called, when there is none or it has
    // ended meanwhile.
    bool release(std::function<void(const Outcome &)> ended);

    // A worker that has ended its test case and waits for the next one.
    bool isIdleWorker() const;
    // A worker that runs or waits, and may take a test case after its current one.
    bool mayTakeAnother() const;
    // Test cases handed to this child so far (1 for any child once let go).
    int uses() const { return m_uses; }
    // Hands an idle worker its next test case (launch's arguments), from now on as if start()
    // had started it now. False, with nothing called, when it is not an idle worker, when the
    // launch differs in what a process fixes for its whole life (program, folder, environment,
    // the options before the mode), or when it cannot be told.
    bool reuse(Launch launch, std::function<void(const Outcome &)> ended);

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
    bool startProcess(bool ahead);
    // Connects the end, closes the input (unless forwarded) and starts the time limit.
    void watch(std::function<void(const Outcome &)> ended);
    void readWorkerStatus();
    void closeWorkerStatus();

    Launch m_launch;

    std::unique_ptr<QProcess> m_process;
    std::function<void(const Outcome &)> m_ended;
    QElapsedTimer m_clock;
    QTimer m_limitTimer;
    QTimer m_graceTimer;
    bool m_timedOut = false;
    bool m_cancelled = false;
    bool m_heldBack = false; // started ahead and not released yet
    int m_uses = 0;
    // A worker's status socket (our end) and what arrived on it; -1 when not a worker.
    int m_statusFd = -1;
    std::unique_ptr<QSocketNotifier> m_statusNotifier;
    WorkerFrameReader m_statusFrames;
    bool m_idle = false; // a worker between two test cases
};

} // namespace Pravik
