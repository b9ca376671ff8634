/*
 * Paces the updates of a subclass that implements sendUpdate(). markDirty(), resume() and each
 * acknowledgement through bytesReceived() call scheduleUpdate(). If a frame delay has passed since
 * the last update, it sends at once; otherwise it starts a precise timer for the rest of the wait,
 * which timerEvent kills on its first firing before trying again. The default canSendUpdate()
 * holds updates back while canSendMore() refuses, while that timer is pending, and while the
 * stream is paused or closed. A coarse keep-alive timer started by the constructor calls
 * sendNoop() after KeepAliveIdleMs without an update. closeStream() kills both timers and emits
 * closed() once.
 */
#include "video/videostreamproducer.h"

#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace Pravik::Video {

VideoStreamProducer::VideoStreamProducer(uint format, QObject *parent)
    : BinaryStreamProducer(format, parent)
{
    m_keepAliveTimerId = startTimer(KeepAliveIntervalMs, Qt::CoarseTimer);
    // Elapsed time counts from construction. With the default 50 ms, a markDirty() 10 ms after
    // construction waits about 40 ms. m_dirty starts true, but nothing is sent until one of the
    // calls that reach scheduleUpdate().
    m_lastUpdate.start();
}

VideoStreamProducer::~VideoStreamProducer() = default;

FunctionCallResult<void> VideoStreamProducer::configure(const QVariantMap &options)
{
    const auto found = options.constFind(QStringLiteral("fpsLimit"));
    // Without the key the current delay stays as it is, and the call succeeds.
    if (found == options.constEnd())
        return {};
    bool ok = false;
    const double fpsLimit = found->toDouble(&ok);
    if (!ok)
        return FunctionCallResult<void>::failure(QStringLiteral("The fpsLimit must be a number"));
    // Infinity passes this check: 1000 divided by infinity is 0, which is the same as no limit.
    if (std::isnan(fpsLimit) || fpsLimit < 0)
        return FunctionCallResult<void>::failure(QStringLiteral("The fpsLimit must be a positive number"));
    if (fpsLimit == 0) {
        // No limit: the pace is that of the screenshots and of the consumer.
        m_frameDelayMs = 0;
    } else {
        // The conversion truncates. A limit of 30 gives 33.3 ms, so 33 ms, or about 30.3 frames a
        // second. A limit of 3000 gives 0, which is no delay. A tiny limit such as 1e-12 hits the
        // int cap instead of overflowing.
        const double delay = 1000.0 / fpsLimit;
        m_frameDelayMs = delay >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                         : int(delay);
    }
    return {};
}

void VideoStreamProducer::pause()
{
    m_paused = true;
    // The pending timer is dropped, but m_dirty is kept, so resume() can send what changed during
    // the pause.
    if (m_updateTimerId) {
        killTimer(m_updateTimerId);
        m_updateTimerId = 0;
    }
}

void VideoStreamProducer::resume()
{
    m_paused = false;
    scheduleUpdate();
}

void VideoStreamProducer::stop()
{
    if (m_keepAliveTimerId) {
        killTimer(m_keepAliveTimerId);
        m_keepAliveTimerId = 0;
    }
    // A stop ends the stream as Finished, not as an error.
    closeStream(BinaryStream::Finished, QStringLiteral("Stream stopped"));
}

void VideoStreamProducer::bytesReceived(uint count)
{
    // The base class takes the count first, so canSendMore() already sees it when scheduleUpdate()
    // asks.
    BinaryStreamProducer::bytesReceived(count);
    scheduleUpdate();
}

void VideoStreamProducer::sendNoop(uint)
{
}

bool VideoStreamProducer::canSendUpdate() const
{
    // A pending update timer counts as not ready, so repeated markDirty() calls during the wait
    // start no second timer.
    return canSendMore() && !m_updateTimerId && !m_closed && !m_paused;
}

void VideoStreamProducer::closeStream(BinaryStream::TerminationCode code, const QString &message)
{
    // Later calls return here, so closed() is emitted at most once.
    if (m_closed)
        return;
    m_closed = true;
    if (m_updateTimerId) {
        killTimer(m_updateTimerId);
        m_updateTimerId = 0;
    }
    if (m_keepAliveTimerId) {
        killTimer(m_keepAliveTimerId);
        m_keepAliveTimerId = 0;
    }
    emit closed(code, message);
}

void VideoStreamProducer::markDirty()
{
    m_dirty = true;
    scheduleUpdate();
}

void VideoStreamProducer::scheduleUpdate()
{
    if (!m_dirty || !canSendUpdate())
        return;
    const qint64 delayUs = qint64(m_frameDelayMs) * 1000;
    const qint64 elapsedUs = m_lastUpdate.nsecsElapsed() / 1000;
    // With a 50000 µs delay, 48000 µs elapsed and 3000 µs carried, the total of 51000 µs sends now
    // and carries clamp(1000, 0, 12500) = 1000. With 30000 µs elapsed and nothing carried, it
    // waits 20000 µs. A zero delay always sends and carries 0.
    if (elapsedUs + m_carriedUs >= delayUs) {
        m_lastUpdate.restart();
        // A timer fires a little late, never early: counting the lateness (a quarter of a
        // frame at most) towards the next frame keeps the rate at the limit rather than a few
        // percent below it, without ever sending two frames back to back.
        m_carriedUs = std::clamp(elapsedUs + m_carriedUs - delayUs, qint64(0), delayUs / 4);
        try {
            // The time passed is the truncated number of milliseconds measured before the restart
            // above.
            sendUpdate(uint(elapsedUs / 1000));
            emit updated();
            // m_dirty is cleared only if sendUpdate returns normally. If it throws, the stream
            // closes with ProducerError and the exception's text, and nothing is retried.
            m_dirty = false;
        } catch (const std::exception &error) {
            closeStream(BinaryStream::ProducerError, QString::fromUtf8(error.what()));
        }
    } else {
        const qint64 waitUs = delayUs - elapsedUs - m_carriedUs;
        // Rounding up to whole milliseconds keeps the timer from firing before the wait is over:
        // 20001 µs becomes 21 ms.
        m_updateTimerId = startTimer(int((waitUs + 999) / 1000), Qt::PreciseTimer);
    }
}

void VideoStreamProducer::timerEvent(QTimerEvent *event)
{
    // The extra check keeps a zero field from matching. The timer is killed before
    // scheduleUpdate(), so canSendUpdate() sees no pending timer.
    if (event->timerId() == m_updateTimerId && m_updateTimerId) {
        killTimer(m_updateTimerId);
        m_updateTimerId = 0;
        scheduleUpdate();
    } else if (event->timerId() == m_keepAliveTimerId && m_keepAliveTimerId) {
        // restart() counts the noop as activity, so the next noop needs another second of quiet,
        // and the next update's elapsed time counts from the noop.
        if (m_lastUpdate.elapsed() > KeepAliveIdleMs && canSendUpdate())
            sendNoop(uint(m_lastUpdate.restart()));
    } else {
        // Timers this class did not start go to the base class.
        BinaryStreamProducer::timerEvent(event);
    }
}

} // namespace Pravik::Video
