#pragma once

#include "hook/pictureafterinput.h"
#include "shared/functioncallresult.h"

#include <QObject>
#include <QThread>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace Pravik {

class EncoderOutput;
class HookPeer;
class ScreenEncoder;

// One H.264 stream of the application's windows to a runner's video capture. The pictures
// are taken on the GUI thread, one at a time when the encoder asks; encoding runs on a
// thread of the stream's own, so the GUI thread never waits for the encoder. Besides the
// paced pictures, one follows each input action and one ends the stream. Records go to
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
    // An input action has been answered: a picture of the application once the events it
    // posted (its repaints) have run, handed to the encoder.
    void inputHandled();
    // An input action is about to run: a picture still owed for the previous one is taken now.
    void inputStarting();
    // Ends the stream with a picture of the application once the events posted so far have run.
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
    // The picture owed, to the encoder, which ends the stream after it when a stop waits.
    void capture();

    HookPeer *m_peer;
    int m_controller;
    int m_ownerId;
    uint m_streamId;
    QThread m_thread;
    // Null when the encoder library could not be loaded: the stream closes at once.
    ScreenEncoder *m_encoder = nullptr;
    EncoderOutput *m_output = nullptr;
    // The area of the video's first picture, shared with the paced grabs, which run on the
    // GUI thread too; it outlives the stream in grabs already posted.
    std::shared_ptr<QRect> m_frame = std::make_shared<QRect>();
    PictureAfterInput m_picture{[this] { capture(); }};
    bool m_stopPending = false;
    bool m_closed = false;
};

} // namespace Pravik
