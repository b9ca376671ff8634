/*
 * Runs one child program under a time limit and reports how it ended through a callback that runs
 * once per test case. startProcess sets up the QProcess with forwarded output and the extra
 * environment and, for a worker, a Unix socket pair whose child end is named in WorkerVariable.
 * start, release and reuse then hand over to watch, which stores the callback and arms the limit
 * timer; the limit timer marks a timeout and sends TERM, and the grace timer sends KILL. The
 * callback fires from the process's finished signal or, for a worker that stays alive, from
 * readWorkerStatus when an end frame arrives; m_ended is cleared before each call.
 */
#include "scheduler/childprocess.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>

namespace Pravik {

namespace {

// Bounds both the start of the program and each write to its input in release and reuse.
const int s_startTimeoutMs = 30000;

// Waits for the end of a process we asked to stop; KILL when it ignores TERM.
void stop(QProcess &process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // graceMs bounds the wait after TERM; once KILL is sent the wait has no limit.
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(-1);
    }
}

} // namespace

ChildProcess::ChildProcess()
{
    m_graceTimer.setSingleShot(true);
    m_limitTimer.setSingleShot(true);
    // The grace timer only kills; the end is then reported through the process's finished signal.
    QObject::connect(&m_graceTimer, &QTimer::timeout, &m_graceTimer, [this] {
        if (m_process)
            m_process->kill();
    });
    QObject::connect(&m_limitTimer, &QTimer::timeout, &m_limitTimer, [this] {
        // Set before TERM so the end that follows reads TimedOut rather than Crashed.
        m_timedOut = true;
        terminate();
        m_graceTimer.start(m_launch.killGracePeriodMs);
    });
}

ChildProcess::~ChildProcess()
{
    if (!m_process)
        return;
    // Disconnected first so the finished handler cannot call m_ended while this object is being
    // destroyed.
    m_process->disconnect();
    closeWorkerStatus();
    if (m_heldBack || m_idle) {
        // Still waiting for its turn, or for a next test case: the end of its input tells it
        // to end.
        m_process->closeWriteChannel();
        // It left within the grace period; otherwise TERM and then KILL follow below.
        if (m_process->waitForFinished(m_launch.killGracePeriodMs))
            return;
    }
    stop(*m_process, m_launch.killGracePeriodMs);
}

bool ChildProcess::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

void ChildProcess::terminate()
{
    if (isRunning())
        m_process->terminate();
}

void ChildProcess::cancel()
{
    if (!isRunning())
        return;
    m_cancelled = true;
    terminate();
    m_graceTimer.start(m_launch.killGracePeriodMs);
}

ChildProcess::Outcome ChildProcess::outcomeOfEnded() const
{
    Outcome outcome;
    // Cancelled outranks TimedOut, so a child cancelled after its limit fired reports Cancelled;
    // our own TERM would otherwise read as a crash, since QProcess reports an end by signal as
    // CrashExit.
    if (m_cancelled)
        outcome.end = End::Cancelled;
    else if (m_timedOut)
        outcome.end = End::TimedOut;
    else if (m_process->exitStatus() == QProcess::CrashExit)
        outcome.end = End::Crashed;
    else
        outcome.end = End::Finished;
    outcome.exitCode = m_process->exitCode(); // the signal on Unix after a crash
    // Counts from the last start, release or reuse, so a released or reused child's time leaves
    // out its earlier life.
    outcome.elapsedMs = m_clock.elapsed();
    return outcome;
}

bool ChildProcess::isIdleWorker() const
{
    return m_idle && isRunning();
}

void ChildProcess::closeWorkerStatus()
{
    // The notifier goes before the descriptor is closed, and the frame reader is reset so that no
    // partial frame is carried into the next socket.
    m_statusNotifier.reset();
    if (m_statusFd >= 0)
        ::close(m_statusFd);
    m_statusFd = -1;
    m_statusFrames = WorkerFrameReader();
}

void ChildProcess::readWorkerStatus()
{
    if (m_statusFd < 0)
        return;
    char chunk[256];
    ssize_t got = 0;
    // Drains what is there without blocking; the loop ends on 0, when the peer has closed, or on
    // -1.
    while ((got = ::recv(m_statusFd, chunk, sizeof chunk, MSG_DONTWAIT)) > 0)
        m_statusFrames.append(QByteArray(chunk, int(got)));
    // EAGAIN and EWOULDBLOCK only mean nothing more for now, and EINTR is taken the same way; any
    // other error, like 0, counts as closed.
    const bool closed = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    QByteArray payload;
    while (m_statusFrames.next(&payload)) {
        int exitCode = 0;
        if (m_ended && (m_timedOut || m_cancelled)) {
            // Stopped by us, it ended its test case on the way out: that ending is ours to
            // report; the end of its input tells it to go, the grace period sees that it does.
            m_process->closeWriteChannel();
            continue;
        }
        // A frame while no test case is watched, or one that is not an end frame, gets the worker
        // killed.
        if (!m_ended || !decodeWorkerEnd(payload, &exitCode)) {
            // Said something out of turn: it is not to be trusted with another test case.
            closeWorkerStatus();
            m_process->kill();
            return;
        }
        // The process lives on, so the timers are stopped here; the finished handler will not run
        // for this test case.
        m_idle = true;
        m_limitTimer.stop();
        m_graceTimer.stop();
        Outcome outcome;
        outcome.end = End::Finished;
        outcome.exitCode = exitCode;
        outcome.elapsedMs = m_clock.elapsed();
        // Moved out and cleared before the call, so the callback may call reuse, which stores a
        // new m_ended through watch without it being wiped afterwards.
        const auto ended = std::move(m_ended);
        m_ended = nullptr;
        ended(outcome);
        return;
    }
    // A broken byte stream kills the child; a plain close only drops the socket.
    if (m_statusFrames.isBroken()) {
        closeWorkerStatus();
        m_process->kill();
    } else if (closed) {
        // Its end follows as the process's end.
        closeWorkerStatus();
    }
}

bool ChildProcess::startProcess(bool ahead)
{
    // Every start clears the per-run flags and the use count and closes any socket left from an
    // earlier child.
    m_timedOut = false;
    m_cancelled = false;
    m_heldBack = false;
    m_idle = false;
    m_uses = 0;
    closeWorkerStatus();
    m_clock.start();

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    if (m_launch.forwardInput)
        m_process->setInputChannelMode(QProcess::ForwardedInputChannel);
    if (!m_launch.workingDirectory.isEmpty())
        m_process->setWorkingDirectory(m_launch.workingDirectory);
    QStringList entries = m_launch.environment;
    if (ahead)
        entries << QLatin1String(StartAheadVariable) + QLatin1Char('=')
                       + QString::number(QCoreApplication::applicationPid());
    int childEnd = -1;
    int pair[2];
    // A worker gets its status socket only when our input is not forwarded, since its next test
    // case comes on its input; when socketpair fails the child runs as an ordinary one-shot child.
    if (m_launch.worker && !m_launch.forwardInput && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
        // This child alone inherits its end: the flag is cleared for its start only.
        ::fcntl(pair[1], F_SETFD, 0);
        m_statusFd = pair[0];
        childEnd = pair[1];
        // The value is our process id and the child's descriptor number, as pid:fd.
        entries << QStringLiteral("%1=%2:%3")
                       .arg(QLatin1String(WorkerVariable))
                       .arg(QCoreApplication::applicationPid())
                       .arg(childEnd);
    }
    // Entries are applied over the system environment; one with no name before its '=' is ignored.
    if (!entries.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &entry : qAsConst(entries)) {
            const int equals = entry.indexOf(QLatin1Char('='));
            if (equals > 0)
                environment.insert(entry.left(equals), entry.mid(equals + 1));
        }
        m_process->setProcessEnvironment(environment);
    }
    // Its context is the process object, so the connection goes when m_process is replaced or
    // reset.
    QObject::connect(m_process.get(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                     m_process.get(), [this] {
                         // An end it said just before it went counts.
                         readWorkerStatus();
                         closeWorkerStatus();
                         m_limitTimer.stop();
                         m_graceTimer.stop();
                         // Nothing is watched, e.g. a child started ahead that ended before its
                         // release.
                         if (!m_ended)
                             return;
                         const auto ended = std::move(m_ended);
                         m_ended = nullptr;
                         ended(outcomeOfEnded());
                     });
    m_process->start(m_launch.program, m_launch.arguments);
    const bool started = m_process->waitForStarted(s_startTimeoutMs);
    // Our copy of the child's end is closed whether or not the start worked, so that only the
    // child holds it.
    if (childEnd >= 0)
        ::close(childEnd);
    if (!started) {
        closeWorkerStatus();
    } else if (m_statusFd >= 0) {
        // The notifier exists only for a child that started with a status socket.
        m_statusNotifier = std::make_unique<QSocketNotifier>(m_statusFd, QSocketNotifier::Read);
        QObject::connect(m_statusNotifier.get(), &QSocketNotifier::activated, m_statusNotifier.get(),
                         [this] { readWorkerStatus(); });
    }
    return started;
}

void ChildProcess::watch(std::function<void(const Outcome &)> ended)
{
    m_ended = std::move(ended);
    // Counts test cases handed over; mayTakeAnother and reuse hold it below WorkerTestCaseLimit.
    ++m_uses;
    // A worker's input carries its next test case.
    if (!m_launch.forwardInput && m_statusFd < 0)
        m_process->closeWriteChannel();
    // Seconds become milliseconds capped at 0x7FFFFFFF, the largest int a QTimer interval takes;
    // e.g. 3000000 s would overflow and becomes about 24.8 days.
    if (m_launch.timeoutSeconds > 0)
        m_limitTimer.start(int(qMin<qint64>(qint64(m_launch.timeoutSeconds) * 1000, 0x7FFFFFFF)));
}

void ChildProcess::start(std::function<void(const Outcome &)> ended)
{
    // The outcome keeps End::FailedToStart with QProcess's error text, and ended is called here,
    // before start returns.
    if (!startProcess(false)) {
        m_ended = nullptr;
        Outcome outcome;
        outcome.error = m_process->errorString();
        // Disconnected so the finished handler cannot report this process a second time.
        m_process->disconnect();
        stop(*m_process, m_launch.killGracePeriodMs);
        outcome.elapsedMs = m_clock.elapsed();
        if (ended)
            ended(outcome);
        return;
    }
    watch(std::move(ended));
}

bool ChildProcess::startAhead()
{
    // Its input carries the signal to go, so it cannot be ours as well.
    if (m_launch.forwardInput || !startProcess(true)) {
        if (m_process)
            stop(*m_process, m_launch.killGracePeriodMs);
        m_process.reset();
        return false;
    }
    // It waits for the byte that release writes on its input.
    m_heldBack = true;
    return true;
}

bool ChildProcess::release(std::function<void(const Outcome &)> ended)
{
    if (!m_heldBack || !isRunning())
        return false;
    m_heldBack = false;
    // Restarted so that its time and its limit count from its release.
    m_clock.start();
    // A single newline is the byte the child waits for on its input.
    if (m_process->write("\n", 1) != 1 || !m_process->waitForBytesWritten(s_startTimeoutMs)) {
        stop(*m_process, m_launch.killGracePeriodMs);
        return false;
    }
    watch(std::move(ended));
    return true;
}

bool ChildProcess::mayTakeAnother() const
{
    // A worker with its socket still open, or an idle one, below the use limit; a one-shot child
    // never qualifies.
    return isRunning() && (m_statusFd >= 0 || m_idle) && m_uses < WorkerTestCaseLimit;
}

bool ChildProcess::reuse(Launch launch, std::function<void(const Outcome &)> ended)
{
    // The options before --testcase, which a worker keeps for its whole life; e.g. --host h --port
    // 1 --testcase t compares as --host h --port 1.
    const auto processOptions = [](const QStringList &arguments) {
        return arguments.mid(0, arguments.indexOf(QStringLiteral("--testcase")));
    };
    if (!isIdleWorker() || m_uses >= WorkerTestCaseLimit || !launch.worker || launch.forwardInput
        || launch.program != m_launch.program || launch.workingDirectory != m_launch.workingDirectory
        || launch.environment != m_launch.environment
        || processOptions(launch.arguments) != processOptions(m_launch.arguments))
        return false;
    m_launch = std::move(launch);
    m_timedOut = false;
    m_cancelled = false;
    m_idle = false;
    m_clock.start();
    // The new arguments go to the worker as one frame on its input.
    const QByteArray frame = workerFrame(encodeWorkerRequest(m_launch.arguments));
    if (m_process->write(frame) != frame.size() || !m_process->waitForBytesWritten(s_startTimeoutMs)) {
        m_process->disconnect();
        closeWorkerStatus();
        stop(*m_process, m_launch.killGracePeriodMs);
        return false;
    }
    watch(std::move(ended));
    return true;
}

ChildProcess::Outcome ChildProcess::interrupt(int interruptCode)
{
    m_limitTimer.stop();
    m_graceTimer.stop();
    // Nothing ever started: the default outcome, End::FailedToStart.
    if (!m_process)
        return Outcome();
    // Ended by itself before anyone looked: that is how it ended.
    if (m_process->state() == QProcess::NotRunning) {
        // Disconnected so the finished handler does not call ended as well.
        m_process->disconnect();
        return outcomeOfEnded();
    }
    m_process->disconnect();
    stop(*m_process, m_launch.killGracePeriodMs);
    Outcome outcome;
    outcome.end = End::Interrupted;
    outcome.interruptCode = interruptCode;
    outcome.elapsedMs = m_clock.elapsed();
    return outcome;
}

ChildProcess::Outcome ChildProcess::run()
{
    QEventLoop loop;
    bool ended = false;
    Outcome outcome;
    // A failed start calls this before start returns, so the loop is entered only when the child
    // is still out.
    start([&](const Outcome &result) {
        ended = true;
        outcome = result;
        loop.quit();
    });
    if (ended)
        return outcome;
    // exec returns 0 after quit, or the code given to QCoreApplication::exit.
    const int loopCode = loop.exec();
    // The loop may have been told to leave (QCoreApplication::exit) while the child still runs.
    if (!ended)
        return interrupt(loopCode);
    return outcome;
}

} // namespace Pravik
