#include "runner/commandprompt.h"

#include "platform/standardinput.h"

#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace Pravik {

CommandPrompt::CommandPrompt(int fd, QObject *parent)
    : QObject(parent)
    , m_fd(fd)
{
    m_timer.setInterval(s_pollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &CommandPrompt::poll);
}

QString CommandPrompt::commandWord(const QString &line)
{
    return line.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0, QString::SectionSkipEmpty);
}

bool CommandPrompt::readAvailable()
{
    char buffer[65536];
    ssize_t count = 0;
    do {
        count = ::read(m_fd, buffer, sizeof buffer);
    } while (count < 0 && errno == EINTR);
    if (count <= 0)
        return false;
    m_pending.append(buffer, int(count));
    return true;
}

void CommandPrompt::poll()
{
    // A reader on the other end of a pipe sees the answers to the last command first.
    std::fflush(stdout);
    // The rest of a line that was too long is dropped as fast as it can be read, not a piece
    // a tick: a command behind it is not kept waiting. The bound keeps the event loop going
    // while a writer never stops.
    for (int reads = 0; reads < s_maxReadsPerPoll; ++reads) {
        if (m_skippingRest) {
            const int lineEnd = m_pending.indexOf('\n');
            if (lineEnd < 0) {
                m_pending.clear();
            } else {
                m_pending.remove(0, lineEnd + 1);
                m_skippingRest = false;
            }
        }
        if (m_ended || m_pending.indexOf('\n') >= 0 || m_pending.size() > s_maxLineBytes || !descriptorHasInput(m_fd))
            break;
        m_ended = !readAvailable();
        if (!m_skippingRest)
            break;
    }

    QByteArray line;
    const int lineEnd = m_pending.indexOf('\n');
    if (lineEnd >= 0 && lineEnd <= s_maxLineBytes) {
        line = m_pending.left(lineEnd);
        m_pending.remove(0, lineEnd + 1);
    } else if (m_pending.size() > s_maxLineBytes) {
        // Cut the same way however the line arrived: its line feed may come with the read
        // that took it past the limit, or only later.
        line = m_pending.left(s_maxLineBytes);
        if (lineEnd >= 0) {
            m_pending.remove(0, lineEnd + 1);
        } else {
            m_pending.clear();
            m_skippingRest = true;
        }
    } else if (m_ended && !m_pending.isEmpty()) {
        line = m_pending;
        m_pending.clear();
    } else {
        if (m_ended) {
            m_timer.stop();
            emit endOfInput();
        }
        return;
    }
    if (line.endsWith('\r'))
        line.chop(1);
    emit lineRead(QString::fromLocal8Bit(line));
}

} // namespace Pravik
