#include "video/h264streammuxer.h"

#include "video/videostreamproducer.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <QIODevice>
#include <QTimerEvent>

#include <cstring>
#include <stdexcept>

namespace Pravik::Video {

namespace {

constexpr quint32 MaximumPictureSide = 16384;

} // namespace

H264StreamMuxer::H264StreamMuxer(BinaryStream *input, QIODevice *output, QObject *parent)
    : BinaryStreamControl(parent)
    , m_input(input)
{
    m_packetClock.start();
    if (m_input) {
        m_input->setParent(this);
        m_segmentConnection = connect(m_input, &BinaryStream::nextSegment, this, &H264StreamMuxer::onNextSegment);
        m_closedConnection = connect(m_input, &BinaryStreamControl::closed, this, &H264StreamMuxer::onClosed);
    }
    try {
        m_muxer = std::make_unique<Muxer>(output);
    } catch (const std::exception &error) {
        // Nobody is connected to closed() yet: tell them from the event loop.
        m_outputError = QString::fromUtf8(error.what());
        QMetaObject::invokeMethod(
            this, [this] { finishWith(BinaryStream::ConsumerError, m_outputError); }, Qt::QueuedConnection);
    }
}

H264StreamMuxer::~H264StreamMuxer()
{
    // Whoever deletes us early still gets a playable file.
    detachInputStream();
}

FunctionCallResult<void> H264StreamMuxer::configure(const QVariantMap &options)
{
    return m_input ? m_input->configure(options) : FunctionCallResult<void>();
}

void H264StreamMuxer::pause()
{
    if (m_input)
        m_input->pause();
}

void H264StreamMuxer::resume()
{
    if (m_input)
        m_input->resume();
}

void H264StreamMuxer::stop()
{
    if (!m_input)
        return;
    if (m_stoppedAtMs < 0)
        m_stoppedAtMs = m_packetClock.elapsed();
    m_input->stop();
    if (m_input && !m_stopTimerId)
        m_stopTimerId = startTimer(StopTimeoutMs, Qt::CoarseTimer);
}

void H264StreamMuxer::endWithoutProducer(uint code, const QString &message)
{
    if (m_input)
        onClosed(code, message);
}

void H264StreamMuxer::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_stopTimerId) {
        BinaryStreamControl::timerEvent(event);
        return;
    }
    finishWith(BinaryStream::ConsumerError, QStringLiteral("Muxer timeout"));
}

void H264StreamMuxer::onNextSegment(const QByteArray &bytes)
{
    if (!m_outputError.isEmpty()) {
        finishWith(BinaryStream::ConsumerError, m_outputError);
        return;
    }
    try {
        m_reader.append(bytes);
        while (m_input) {
            H264Record record;
            const H264RecordReader::Status status = m_reader.next(&record);
            if (status == H264RecordReader::NeedMore)
                break;
            if (status == H264RecordReader::NegativeLength)
                throw std::runtime_error("Protocol error: segment size negative");
            if (status == H264RecordReader::TooLarge)
                throw std::runtime_error("Protocol error: segment size too large");
            processRecord(record);
            if (m_input)
                m_input->bytesReceived(uint(record.size()));
        }
    } catch (const std::exception &error) {
        finishWith(BinaryStream::ConsumerError, QString::fromUtf8(error.what()));
    }
}

void H264StreamMuxer::processRecord(const H264Record &record)
{
    switch (record.type) {
    case H264Record::Init: {
        if (!m_stream.isNull())
            throw std::runtime_error("Protocol error: stream cannot be re-initialized");
        H264StreamInfo info;
        if (!parseH264Init(record.payload, &info))
            throw std::runtime_error("Protocol error: init segment too short");
        if (info.width == 0 || info.height == 0 || info.width > MaximumPictureSide || info.height > MaximumPictureSide)
            throw std::runtime_error("Protocol error: invalid picture size");
        m_stream = m_muxer->addStream();
        AVCodecParameters *parameters = m_stream.parameters();
        parameters->codec_type = AVMEDIA_TYPE_VIDEO;
        parameters->codec_id = AV_CODEC_ID_H264;
        parameters->codec_tag = MKTAG('a', 'v', 'c', '1');
        parameters->format = AV_PIX_FMT_YUV420P;
        parameters->bit_rate = 500000;
        parameters->width = int(info.width);
        parameters->height = int(info.height);
        m_muxer->start();
        break;
    }
    case H264Record::Packet:
        if (m_stream.isNull())
            throw std::runtime_error("Protocol error: stream not initialized");
        if (record.flags & H264Record::MoreFragments) {
            if (m_fragments.size() + qint64(record.payload.size()) > MaximumPayload)
                throw std::runtime_error("Protocol error: segment size too large");
            m_fragments.append(record.payload);
            return;
        }
        writePacket(m_fragments + record.payload, (record.flags & H264Record::KeyFrame) != 0);
        m_fragments.clear();
        emit updated();
        break;
    case H264Record::Close:
        finishWith(record.flags, QString::fromUtf8(record.payload));
        break;
    default:
        // Later producers may add record types; skipping them keeps the video going.
        break;
    }
}

qint64 H264StreamMuxer::streamTime(qint64 milliseconds) const
{
    const AVRational timeBase = m_stream.stream()->time_base;
    return av_rescale(milliseconds, timeBase.den, qint64(timeBase.num) * 1000);
}

void H264StreamMuxer::writePacket(const QByteArray &data, bool keyFrame)
{
    auto packet = std::make_unique<Packet>(data.size());
    if (!data.isEmpty())
        std::memcpy((*packet)->data, data.constData(), size_t(data.size()));
    if (keyFrame)
        (*packet)->flags |= AV_PKT_FLAG_KEY;
    qint64 timestamp = streamTime(m_packetClock.elapsed());
    // Frames still on their way when the recording stopped (a huge window encodes slowly)
    // were taken before the stop: the video does not run on past it.
    if (m_stoppedAtMs >= 0)
        timestamp = qMin(timestamp, streamTime(m_stoppedAtMs));
    if (m_wroteAPacket && timestamp <= m_lastTimestamp)
        timestamp = m_lastTimestamp + 1;
    // The first picture also stands for the time before it. Left where it came, it would open
    // the file with an empty edit, which browsers skip: their time 0 would be the first
    // picture's, and every moment the report seeks to would show later than it happened.
    if (!m_wroteAPacket)
        timestamp = 0;
    writeHeldPacket(timestamp);
    m_lastTimestamp = timestamp;
    m_wroteAPacket = true;
    (*packet)->pts = timestamp;
    (*packet)->dts = timestamp;
    m_heldPacket = std::move(packet);
}

void H264StreamMuxer::writeHeldPacket(qint64 end)
{
    if (!m_heldPacket)
        return;
    const std::unique_ptr<Packet> packet = std::move(m_heldPacket);
    // Every frame keeps a length, the last one too, or players drop it: at least a
    // millisecond, the unit in which the file states its length.
    (*packet)->duration = qMax<qint64>(end - (*packet)->pts, streamTime(1));
    m_stream.appendPacket(packet->get());
}

void H264StreamMuxer::onClosed(uint code, const QString &message)
{
    if (!m_outputError.isEmpty()) {
        finishWith(BinaryStream::ConsumerError, m_outputError);
        return;
    }
    if (code == BinaryStream::Finished && (m_reader.pendingBytes() > 0 || !m_fragments.isEmpty())) {
        // A producer that ends well sends whole records; half a record is a frame lost.
        finishWith(BinaryStream::ConsumerError, QStringLiteral("Protocol error: stream ended inside a segment"));
        return;
    }
    finishWith(code, message);
}

QString H264StreamMuxer::detachInputStream()
{
    if (m_stopTimerId) {
        killTimer(m_stopTimerId);
        m_stopTimerId = 0;
    }
    // Cleared first: stopping the input may come straight back with its close.
    BinaryStream *input = m_input;
    m_input = nullptr;
    disconnect(m_segmentConnection);
    disconnect(m_closedConnection);
    QString error;
    if (m_muxer) {
        try {
            if (m_heldPacket) {
                // The last frame is the state the recording ended in, often taken just before
                // or after the stop: it stays on screen for a frame of the paced rate.
                const qint64 end = streamTime(m_stoppedAtMs >= 0 ? m_stoppedAtMs : m_packetClock.elapsed());
                writeHeldPacket(qMax(end, (*m_heldPacket)->pts + streamTime(VideoStreamProducer::DefaultFrameDelayMs)));
            }
            m_muxer->finish();
        } catch (const std::exception &failure) {
            error = QString::fromUtf8(failure.what());
        }
        m_stream = Muxer::Stream();
        m_muxer.reset();
    }
    if (input) {
        input->stop();
        input->deleteLater();
    }
    return error;
}

void H264StreamMuxer::finishWith(uint code, const QString &message)
{
    if (m_closed)
        return;
    m_closed = true;
    const QString finishError = detachInputStream();
    if (code == BinaryStream::Finished && !finishError.isEmpty())
        emit closed(BinaryStream::ConsumerError, finishError);
    else
        emit closed(code, message);
}

} // namespace Pravik::Video
