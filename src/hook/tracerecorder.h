#pragma once

#include <QImage>
#include <QObject>
#include <QSemaphore>
#include <QThread>

#include <functional>
#include <memory>

namespace Pravik {

class HookPeer;

// The trace of a runner: a picture of the application after each input action, sent to the
// owner as "tracePicture" without the runner asking or waiting. The picture is taken on the
// GUI thread once the action's answer has gone out and the events it posted (its repaints)
// have run; a thread of the recorder's own reduces it to what changed since the previous
// one and compresses that, so the GUI thread only grabs.
class TraceRecorder : public QObject
{
public:
    explicit TraceRecorder(HookPeer *peer, QObject *parent = nullptr);
    // Pictures still on the worker thread are dropped: the connection is going.
    ~TraceRecorder() override;

    // Starts afresh: a picture of the application now numbered first, then one after each
    // input action, numbered on.
    void start(uint first);
    void stop();
    // The application is quitting: the pictures taken and owed are sent now, while the
    // connection still runs, and the trace ends.
    void finish();
    bool isRunning() const { return m_running; }
    // An input action has been answered: its picture follows.
    void inputHandled();
    // An input action is about to run: a picture still owed for the previous one is taken now.
    void inputStarting();
    // done runs on the GUI thread once every picture taken so far has been sent.
    void flush(std::function<void()> done);

    // Reduces picture to the rectangle that differs from previous (all of it when the sizes
    // differ or previous is null), its pixels as rows of 32 bits.
    static QRect changedArea(const QImage &previous, const QImage &picture);

protected:
    void customEvent(QEvent *event) override;

private:
    void postCapture(uint number);
    // The picture still owed, taken now.
    void captureOwed();
    void captureNow();
    void send(uint number, const QImage &picture);

    HookPeer *m_peer;
    bool m_running = false;
    uint m_next = 0;
    bool m_capturePending = false;
    uint m_pendingNumber = 0;
    // Bounds the pictures waiting for the worker: a GUI thread faster than the worker waits
    // rather than piling up pictures in memory.
    QSemaphore m_free;
    QThread m_thread;
    QObject *m_worker = nullptr;
    // Only the worker thread touches it: the picture the next one is compared with.
    std::shared_ptr<QImage> m_previous = std::make_shared<QImage>();
};

} // namespace Pravik
