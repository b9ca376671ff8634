/*
 * Limits how many refusal lines are written. log() starts a single-shot timer on the first line of
 * a period, writes up to linesPerPeriod lines and counts the rest. endPeriod(), called by the
 * timer or the destructor, writes one summary of the count and resets both counters, so the next
 * log() starts a new period.
 */
#include "server/refusallog.h"

#include "server/serverlog.h"

namespace Pravik {

RefusalLog::RefusalLog(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    // Without a writer, lines go to the server log as warnings; noquote keeps the text unquoted.
    if (!m_options.write)
        m_options.write = [](const QString &line) { qCWarning(serverLog).noquote() << line; };
    m_period.setSingleShot(true);
    m_period.setInterval(m_options.periodMs);
    connect(&m_period, &QTimer::timeout, this, &RefusalLog::endPeriod);
}

RefusalLog::~RefusalLog()
{
    endPeriod();
}

void RefusalLog::log(const QString &line)
{
    // The timer runs from the first line of a period, so a quiet log has no timer running.
    if (!m_period.isActive())
        m_period.start();
    if (m_written < m_options.linesPerPeriod) {
        ++m_written;
        m_options.write(line);
    } else {
        ++m_leftOut;
    }
}

void RefusalLog::endPeriod()
{
    // Stopping covers calls from outside the timer: an early end keeps the old timer from cutting
    // the next period short.
    m_period.stop();
    // The period is shown in seconds with three significant digits: 10000 ms as 10, 2500 ms as
    // 2.5.
    if (m_leftOut > 0)
        m_options.write(QStringLiteral("%1 more connections were refused or closed before they authenticated "
                                       "(at most %2 such lines are logged every %3 s)")
                            .arg(m_leftOut)
                            .arg(m_options.linesPerPeriod)
                            .arg(m_options.periodMs / 1000.0, 0, 'g', 3));
    m_written = 0;
    m_leftOut = 0;
}

} // namespace Pravik
