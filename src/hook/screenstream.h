#pragma once

#include "shared/functioncallresult.h"

#include <QObject>
#include <QThread>
#include <QVariantMap>

#include <functional>

namespace Pravik {

class EncoderOutput;
class HookPeer;
class ScreenEncoder;

// One H.264 stream of the application's windows to a runner's video capture. The pictures
// are taken on the GUI thread, one at a time when the encoder asks; encoding runs on a
// thread of the stream's own, so the GUI thread never waits for the encoder. Records go to
// the capture's connection as "binaryStreamSegment"; the end as "binaryStreamClosed".
class ScreenStream : public QObject
{
    Q_OBJECT
public:
    // controller: the capture's connection; ownerId: the id it opened the stream with.
    ScreenStream(HookPeer *peer, int controller, int ownerId, uint streamId, QObject *parent = nullptr);
    // A stream still open ends with "AUT exited", its last records sent first.
    ~ScreenStream() override;

    uint streamId() const { return m_streamId; }
    int controller() const { return m_controller; }
    int ownerId() const { return m_ownerId; }
    bool isClosed() const { return m_closed; }

    void acknowledge(uint count);
    void pause();
    void resume();
    void stop();
    // The answer comes on the GUI thread once the encoder thread has applied the options.
    void configure(const QVariantMap &options, std::function<void(const FunctionCallResult<void> &)> answer);

signals:
    // After "binaryStreamClosed" was sent.
    void finished(Pravik::ScreenStream *stream);

private slots:
    void sendSegment(const QByteArray &segment);
    void sendClosed(uint code, const QString &message);

private:
    void shutDownEncoder();

    HookPeer *m_peer;
    int m_controller;
    int m_ownerId;
    uint m_streamId;
    QThread m_thread;
    // Null when the encoder library could not be loaded: the stream closes at once.
    ScreenEncoder *m_encoder = nullptr;
    EncoderOutput *m_output = nullptr;
    bool m_closed = false;
};

} // namespace Pravik
