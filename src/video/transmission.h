#pragma once

#include "video/videoexport.h"

#include "ipc/ipcresponsehandleriface.h"
#include "video/binarystream.h"

#include <memory>

namespace Pravik {

class AsyncIPC;
class BinaryStreamChannel;

// The runner's end of a stream whose producer lives in an AUT: incoming stream messages
// become segments and the close, control calls and acknowledgements become messages to the
// AUT. Takes over every incoming message of its connection while it lives.
class PRAVIK_VIDEO_EXPORT Transmission : public BinaryStream, private IPCResponseHandlerIface
{
    Q_OBJECT
public:
    // targetApplicationId: the AUT holding the producer; streamId: the id it gave the stream.
    Transmission(AsyncIPC *connection, uint targetApplicationId, uint streamId, uint format,
                 QObject *parent = nullptr);
    Transmission(std::unique_ptr<BinaryStreamChannel> channel, uint targetApplicationId, uint streamId,
                 uint format, QObject *parent = nullptr);
    ~Transmission() override;

    uint targetApplicationId() const { return m_targetApplicationId; }
    uint streamId() const { return m_streamId; }
    // After closed() nothing more is emitted or sent.
    bool isClosed() const { return m_closed; }

    // Answers at once with success: what the AUT makes of the options is not waited for.
    FunctionCallResult<void> configure(const QVariantMap &options) override;
    void pause() override;
    void resume() override;
    void stop() override;
    void bytesReceived(uint count) override;

private:
    void handleSend(int appId, const QString &name, const ArgumentList &args) override;
    void handleCall(int appId, const QString &name, const ArgumentList &args,
                    ResponseListener<ArgumentList> *listener) override;
    void handleError(const QString &message) override;
    void connectionClosed() override;

    void closeWith(uint code, const QString &message);
    void stopAndClose(uint code, const QString &message);

    std::unique_ptr<BinaryStreamChannel> m_channel;
    uint m_targetApplicationId;
    uint m_streamId;
    bool m_closed = false;
};

} // namespace Pravik
