#pragma once

#include "video/videoexport.h"

#include "video/binarystreamproducer.h"

#include <QElapsedTimer>

namespace Pravik::Video {

// Paces a producer of video updates: an update goes out when something changed (dirty), at
// most one a frame delay, and only while the consumer keeps up with its acknowledgements
// and the stream is neither paused nor closed.
class PRAVIK_VIDEO_EXPORT VideoStreamProducer : public BinaryStreamProducer
{
    Q_OBJECT
public:
    static constexpr int DefaultFrameDelayMs = 50;
    static constexpr int KeepAliveIntervalMs = 500;
    static constexpr int KeepAliveIdleMs = 1000;

    ~VideoStreamProducer() override;

    // Understands "fpsLimit" (images a second; 0 is no limit); other keys are ignored.
    FunctionCallResult<void> configure(const QVariantMap &options) override;
    void pause() override;
    void resume() override;
    void stop() override;
    void bytesReceived(uint count) override;

    bool isClosed() const { return m_closed; }
    bool isPaused() const { return m_paused; }
    int frameDelayMs() const { return m_frameDelayMs; }

    // Sent after KeepAliveIdleMs without an update; nothing by default.
    virtual void sendNoop(uint elapsedMs);
    // elapsedMs: the time since the previous update.
    virtual void sendUpdate(uint elapsedMs) = 0;
    virtual bool canSendUpdate() const;
    // Ends the stream once, with closed(code, message).
    virtual void closeStream(BinaryStream::TerminationCode code, const QString &message);

signals:
    void updated();

protected:
    VideoStreamProducer(uint format, QObject *parent = nullptr);

    void markDirty();
    void timerEvent(QTimerEvent *event) override;

private:
    void scheduleUpdate();

    int m_frameDelayMs = DefaultFrameDelayMs;
    int m_updateTimerId = 0;
    int m_keepAliveTimerId = 0;
    QElapsedTimer m_lastUpdate;
    qint64 m_carriedUs = 0;
    bool m_closed = false;
    bool m_paused = false;
    bool m_dirty = true;
};

} // namespace Pravik::Video
