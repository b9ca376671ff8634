#pragma once

#include "video/videoexport.h"

#include "video/binarystream.h"
#include "video/h264recordreader.h"
#include "video/muxer.h"

#include <QElapsedTimer>
#include <QPointer>

#include <memory>

class QIODevice;

namespace Pravik::Video {

// Reads a framed H.264 stream (format 2) and writes its packets into an MP4 file, stamped
// with the time they arrive. Emits closed() exactly once: with the producer's code when the
// stream ends, ConsumerError with the reason when the records are malformed or the file
// cannot be written, "Muxer timeout" when a stop is not answered. The file is finished in
// every case and holds every complete frame that arrived.
class PRAVIK_VIDEO_EXPORT H264StreamMuxer : public BinaryStreamControl
{
    Q_OBJECT
public:
    static constexpr int StopTimeoutMs = 7000;
    // No packet of ours comes near it; a length beyond it is a broken or hostile peer.
    static constexpr int MaximumPayload = 64 * 1024 * 1024;

    // Takes input as its child, and the output device, which it closes and deletes.
    H264StreamMuxer(BinaryStream *input, QIODevice *output, QObject *parent = nullptr);
    ~H264StreamMuxer() override;

    bool isDetached() const { return !m_input; }

    FunctionCallResult<void> configure(const QVariantMap &options) override;
    void pause() override;
    void resume() override;
    // Asks the producer to end; without its close within StopTimeoutMs the muxer ends itself.
    void stop() override;
    // Ends the stream as the producer's own close would: for a producer known to be gone
    // (its process ended), which can confirm no stop. Nothing happens once detached.
    void endWithoutProducer(uint code, const QString &message);

signals:
    // A packet was written.
    void updated();

protected:
    void timerEvent(QTimerEvent *event) override;

private slots:
    void onNextSegment(const QByteArray &bytes);
    void onClosed(uint code, const QString &message);

private:
    void processRecord(const H264Record &record);
    void writePacket(const QByteArray &data, bool keyFrame);
    // Writes the packet held back, lasting until the next one or, as the last, until end.
    void writeHeldPacket(qint64 end);
    // The packet clock's time in the stream's time base.
    qint64 streamTime(qint64 milliseconds) const;
    // The text of a failure to finish the file, or empty.
    QString detachInputStream();
    void finishWith(uint code, const QString &message);

    QPointer<BinaryStream> m_input;
    QMetaObject::Connection m_segmentConnection;
    QMetaObject::Connection m_closedConnection;
    H264RecordReader m_reader{MaximumPayload};
    std::unique_ptr<Muxer> m_muxer;
    Muxer::Stream m_stream;
    QElapsedTimer m_packetClock;
    qint64 m_lastTimestamp = 0;
    bool m_wroteAPacket = false;
    // Each packet waits for the next: only then is its length known. The last one lasts until
    // the recording stopped, however late the frames before that stop arrive, and one frame
    // interval at least.
    std::unique_ptr<Packet> m_heldPacket;
    // When stop() was called (packet clock, milliseconds); -1 before.
    qint64 m_stoppedAtMs = -1;
    QByteArray m_fragments;
    int m_stopTimerId = 0;
    bool m_closed = false;
    // Why the output could not be opened; every later event ends the stream with it.
    QString m_outputError;
};

} // namespace Pravik::Video
