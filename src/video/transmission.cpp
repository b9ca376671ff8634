/*
 * Connects a BinaryStream to a producer held by another application, over a BinaryStreamChannel.
 * Control calls (configure, pause, resume, stop, bytesReceived) leave as messages addressed to the
 * target application. Incoming messages reach this object through the IPCResponseHandlerIface
 * methods, because the constructor registers it as the channel's handler. Segment messages that
 * pass the sender and stream-id checks go on through sendNextSegment. A matching Closed message, a
 * malformed or mismatched message, a channel error or the loss of the connection ends the stream
 * with closed(). m_closed is the guard they share: once it is set, later control calls and
 * incoming sends, errors and close notices do nothing.
 */
#include "video/transmission.h"

#include "video/binarystreamchannel.h"
#include "ipc/binarystreammessages.h"

namespace Pravik {

namespace Messages = BinaryStreamMessages;

namespace {

// The answer to "configureBinaryStream" is of no interest: configure() already answered.
class IgnoreListener : public ResponseListener<ArgumentList>
{
public:
    // The listener is made on the heap for each call and frees itself when answered, so no one
    // else holds or deletes it.
    void response(FunctionCallResult<ArgumentList>) override { delete this; }
};

} // namespace

// Wraps the AsyncIPC connection in an AsyncIPCChannel so that both constructors end in the same
// setup.
Transmission::Transmission(AsyncIPC *connection, uint targetApplicationId, uint streamId, uint format,
                           QObject *parent)
    : Transmission(std::make_unique<AsyncIPCChannel>(connection), targetApplicationId, streamId, format, parent)
{
}

Transmission::Transmission(std::unique_ptr<BinaryStreamChannel> channel, uint targetApplicationId, uint streamId,
                           uint format, QObject *parent)
    : BinaryStream(format, parent)
    , m_channel(std::move(channel))
    , m_targetApplicationId(targetApplicationId)
    , m_streamId(streamId)
{
    // From here on the channel hands every incoming message to this object; the destructor takes
    // that back.
    m_channel->setMessageHandler(this);
}

Transmission::~Transmission()
{
    // The connection outlives us; it must not call into a deleted handler.
    m_channel->setMessageHandler(nullptr);
}

FunctionCallResult<void> Transmission::configure(const QVariantMap &options)
{
    // The AUT's reply to the options is never looked at, so the caller gets success even if the
    // AUT rejects them.
    if (!m_closed)
        m_channel->asyncCall(int(m_targetApplicationId), Messages::ConfigureName,
                             Messages::configure(m_streamId, options), new IgnoreListener);
    return {};
}

void Transmission::pause()
{
    // Pause and resume carry the channel's own application id, not m_streamId; stop and
    // bytesReceived carry the stream id.
    if (!m_closed)
        m_channel->send(int(m_targetApplicationId), Messages::PauseName,
                        Messages::pause(m_channel->ownApplicationId()));
}

void Transmission::resume()
{
    if (!m_closed)
        m_channel->send(int(m_targetApplicationId), Messages::ResumeName,
                        Messages::resume(m_channel->ownApplicationId()));
}

void Transmission::stop()
{
    // Only a message goes out: the stream stays open until a Closed message, an error or the loss
    // of the connection arrives.
    if (!m_closed)
        m_channel->send(int(m_targetApplicationId), Messages::StopName, Messages::stop(m_streamId));
}

void Transmission::bytesReceived(uint count)
{
    if (!m_closed)
        m_channel->send(int(m_targetApplicationId), Messages::BytesReceivedName,
                        Messages::bytesReceived(m_streamId, count));
}

void Transmission::handleSend(int appId, const QString &name, const ArgumentList &args)
{
    if (m_closed)
        return;
    // Messages with any other name are ignored and leave the stream open.
    if (name == Messages::ClosedName) {
        Messages::Closed message;
        if (!Messages::decodeClosed(args, &message)) {
            stopAndClose(ProducerError, QStringLiteral("Malformed %1 message").arg(name));
            return;
        }
        // With target 7 and stream 3, a Closed message for stream 4 of application 7 leaves this
        // stream open.
        if (message.applicationId == int(m_targetApplicationId) && message.streamId == m_streamId)
            closeWith(message.code, message.message);
    } else if (name == Messages::SegmentName) {
        Messages::Segment message;
        // Each failed check stops the producer and closes with ProducerError, so a bad segment
        // ends the stream instead of being skipped.
        if (!Messages::decodeSegment(args, &message))
            stopAndClose(ProducerError, QStringLiteral("Malformed %1 message").arg(name));
        else if (message.senderId != appId)
            stopAndClose(ProducerError, QStringLiteral("Sender impersonation"));
        else if (message.streamId != m_streamId)
            stopAndClose(ProducerError, QStringLiteral("Unexpected stream id"));
        else
            sendNextSegment(message.segment);
    }
}

void Transmission::handleCall(int, const QString &, const ArgumentList &, ResponseListener<ArgumentList> *listener)
{
    // This end serves no calls: each one gets an error, whether the stream is closed or not.
    listener->error(QStringLiteral("Unsupported call"));
}

void Transmission::handleError(const QString &message)
{
    if (!m_closed)
        closeWith(ProducerError, message);
}

void Transmission::connectionClosed()
{
    // Without the connection no close message can come; waiting for one would hang.
    if (!m_closed)
        closeWith(ProducerError, QStringLiteral("Connection to the application closed"));
}

void Transmission::closeWith(uint code, const QString &message)
{
    // The flag is set before the signal, so a slot that calls pause() or stop() during closed()
    // sends nothing.
    m_closed = true;
    emit closed(code, message);
}

void Transmission::stopAndClose(uint code, const QString &message)
{
    // stop() must run while m_closed is still false; in the other order its guard would drop the
    // stop message.
    stop();
    closeWith(code, message);
}

} // namespace Pravik
