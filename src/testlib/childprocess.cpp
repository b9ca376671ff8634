/*
 * Runs one program to its end inside a local event loop, with its output forwarded and its input
 * forwarded or closed. An optional time limit sends TERM, then KILL when the process outlives a
 * grace period. run sets the outcome from how the wait ended: a failed start, an interruption, the
 * time limit, a crash or a normal exit.
 */
#include "testlib/childprocess.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace Pravik {

namespace {

// How long, in milliseconds, the program may take to start.
const int s_startTimeoutMs = 30000;

// Waits for the end of a process we asked to stop; KILL when it ignores TERM.
void stop(QProcess &process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(-1);
    }
}

} // namespace

ChildProcess::Outcome ChildProcess::run()
{
    Outcome outcome;
    QElapsedTimer clock;
    clock.start();

    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    if (m_forwardInput)
        process.setInputChannelMode(QProcess::ForwardedInputChannel);
    if (!m_workingDirectory.isEmpty())
        process.setWorkingDirectory(m_workingDirectory);

    QEventLoop loop;
    bool finished = false;
    bool timedOut = false;
    // The end of the process is what leaves the loop in the normal case.
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     [&finished, &loop] {
                         finished = true;
                         loop.quit();
                     });

    process.start(m_program, m_arguments);
    // A program that does not start within 30 seconds is stopped and returned with only its error
    // and elapsed time set.
    if (!process.waitForStarted(s_startTimeoutMs)) {
        outcome.error = process.errorString();
        stop(process, m_killGraceMs);
        outcome.elapsedMs = clock.elapsed();
        return outcome;
    }
    if (!m_forwardInput)
        process.closeWriteChannel();

    QTimer graceTimer;
    graceTimer.setSingleShot(true);
    graceTimer.setInterval(m_killGraceMs);
    // The grace timer is started only by the time limit, and kills a process that ignores TERM for
    // m_killGraceMs.
    QObject::connect(&graceTimer, &QTimer::timeout, &process, &QProcess::kill);

    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    QObject::connect(&limitTimer, &QTimer::timeout, &process, [&] {
        timedOut = true;
        process.terminate();
        graceTimer.start();
    });
    if (m_timeoutSeconds > 0) {
        // Seconds become milliseconds, capped to what an int holds: 3,000,000 seconds would be
        // 3,000,000,000 ms, so the interval becomes 2,147,483,647.
        limitTimer.setInterval(int(qMin<qint64>(qint64(m_timeoutSeconds) * 1000, 0x7FFFFFFF)));
        limitTimer.start();
    }

    int loopCode = 0;
    if (process.state() != QProcess::NotRunning)
        loopCode = loop.exec();
    // The process may have ended before the loop ran, or the loop may have been told to
    // leave (QCoreApplication::exit) while the process still runs.
    if (!finished && process.state() == QProcess::NotRunning)
        finished = true;
    limitTimer.stop();
    graceTimer.stop();

    // The checks go in this order so that a process ended by the time limit reports TimedOut, not
    // Crashed. A loop that left while the process still runs reports Interrupted with the loop's
    // exit code.
    if (!finished) {
        stop(process, m_killGraceMs);
        outcome.end = End::Interrupted;
        outcome.interruptCode = loopCode;
    } else if (timedOut) {
        outcome.end = End::TimedOut;
    } else if (process.exitStatus() == QProcess::CrashExit) {
        outcome.end = End::Crashed;
        outcome.exitCode = process.exitCode(); // the signal on Unix
    } else {
        outcome.end = End::Finished;
        outcome.exitCode = process.exitCode();
    }
    outcome.elapsedMs = clock.elapsed();
    return outcome;
}

} // namespace Pravik
