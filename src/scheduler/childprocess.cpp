#include "scheduler/childprocess.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>

namespace Pravik {

namespace {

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

ChildProcess::ChildProcess()
{
    m_graceTimer.setSingleShot(true);
    m_limitTimer.setSingleShot(true);
    QObject::connect(&m_graceTimer, &QTimer::timeout, &m_graceTimer, [this] {
        if (m_process)
            m_process->kill();
    });
    QObject::connect(&m_limitTimer, &QTimer::timeout, &m_limitTimer, [this] {
        m_timedOut = true;
        terminate();
        m_graceTimer.start(m_launch.killGracePeriodMs);
    });
}

ChildProcess::~ChildProcess()
{
    if (!m_process)
        return;
    m_process->disconnect();
    if (m_heldBack) {
        // Still waiting for its turn: the end of its input tells it to end.
        m_process->closeWriteChannel();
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
    if (m_cancelled)
        outcome.end = End::Cancelled;
    else if (m_timedOut)
        outcome.end = End::TimedOut;
    else if (m_process->exitStatus() == QProcess::CrashExit)
        outcome.end = End::Crashed;
    else
        outcome.end = End::Finished;
    outcome.exitCode = m_process->exitCode(); // the signal on Unix after a crash
    outcome.elapsedMs = m_clock.elapsed();
    return outcome;
}

bool ChildProcess::startProcess(bool ahead)
{
    m_timedOut = false;
    m_cancelled = false;
    m_heldBack = false;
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
    if (!entries.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &entry : qAsConst(entries)) {
            const int equals = entry.indexOf(QLatin1Char('='));
            if (equals > 0)
                environment.insert(entry.left(equals), entry.mid(equals + 1));
        }
        m_process->setProcessEnvironment(environment);
    }
    m_process->start(m_launch.program, m_launch.arguments);
    return m_process->waitForStarted(s_startTimeoutMs);
}

void ChildProcess::watch(std::function<void(const Outcome &)> ended)
{
    m_ended = std::move(ended);
    QObject::connect(m_process.get(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                     m_process.get(), [this] {
                         m_limitTimer.stop();
                         m_graceTimer.stop();
                         if (m_ended)
                             m_ended(outcomeOfEnded());
                     });
    if (!m_launch.forwardInput)
        m_process->closeWriteChannel();
    if (m_launch.timeoutSeconds > 0)
        m_limitTimer.start(int(qMin<qint64>(qint64(m_launch.timeoutSeconds) * 1000, 0x7FFFFFFF)));
}

void ChildProcess::start(std::function<void(const Outcome &)> ended)
{
    if (!startProcess(false)) {
        Outcome outcome;
        outcome.error = m_process->errorString();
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
    m_heldBack = true;
    return true;
}

bool ChildProcess::release(std::function<void(const Outcome &)> ended)
{
    if (!m_heldBack || !isRunning())
        return false;
    m_heldBack = false;
    m_clock.start();
    if (m_process->write("\n", 1) != 1 || !m_process->waitForBytesWritten(s_startTimeoutMs)) {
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
    if (!m_process)
        return Outcome();
    // Ended by itself before anyone looked: that is how it ended.
    if (m_process->state() == QProcess::NotRunning) {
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
    start([&](const Outcome &result) {
        ended = true;
        outcome = result;
        loop.quit();
    });
    if (ended)
        return outcome;
    const int loopCode = loop.exec();
    // The loop may have been told to leave (QCoreApplication::exit) while the child still runs.
    if (!ended)
        return interrupt(loopCode);
    return outcome;
}

} // namespace Pravik
