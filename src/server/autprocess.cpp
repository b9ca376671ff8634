/*
 * Bounded buffers keep the newest bytes of each output stream and count what they drop. AutProcess
 * fills both from its ready-read signals. It puts the child in its own process group so that
 * signalGroup can reach everything the AUT starts.
 */
#include "server/autprocess.h"

#include <signal.h>
#include <unistd.h>

namespace Pravik {

void BoundedBuffer::append(const QByteArray &bytes)
{
    m_data.append(bytes);
    // With a limit of 10, 8 bytes held and 5 appended, 13 are held, the oldest 3 are removed and
    // m_dropped grows by 3.
    if (m_data.size() > m_limit) {
        const int excess = m_data.size() - m_limit;
        m_dropped += excess;
        m_data.remove(0, excess);
    }
}

QByteArray BoundedBuffer::take()
{
    QByteArray result;
    if (m_dropped > 0)
        result = QByteArray("[") + QByteArray::number(m_dropped) + " earlier bytes dropped]\n";
    result += m_data;
    m_data.clear();
    m_dropped = 0;
    return result;
}

QByteArray BoundedBuffer::lastLines(int count) const
{
    int end = m_data.size();
    // Trailing line ends are skipped: for "a\nb\nc\n" with count 2, end stops before the last
    // "\n", the scan stops at the second "\n" and "b\nc" is returned; fewer lines return
    // everything.
    while (end > 0 && (m_data.at(end - 1) == '\n' || m_data.at(end - 1) == '\r'))
        --end;
    int start = end;
    for (int found = 0; start > 0; --start) {
        if (m_data.at(start - 1) == '\n' && ++found == count)
            break;
    }
    return m_data.mid(start, end - start);
}

AutProcess::AutProcess(QObject *parent)
    : QProcess(parent)
{
    connect(this, &QProcess::readyReadStandardOutput, this, [this] { m_stdout.append(readAllStandardOutput()); });
    connect(this, &QProcess::readyReadStandardError, this, [this] { m_stderr.append(readAllStandardError()); });
}

bool AutProcess::signalGroup(int signal)
{
    const qint64 pid = processId();
    // A pid of 0 or 1 would make kill(-pid) reach far more than the AUT's group.
    if (state() == QProcess::NotRunning || pid <= 1)
        return false;
    // The group leader's pid is the group's id; fall back to the process alone should the
    // child not have made its own group.
    if (::kill(-pid_t(pid), signal) != 0)
        ::kill(pid_t(pid), signal);
    return true;
}

void AutProcess::setupChildProcess()
{
    ::setpgid(0, 0);
}

} // namespace Pravik
