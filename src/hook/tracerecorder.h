#pragma once

#include "hook/pictureafterinput.h"
#include "hook/screenshot.h"

#include <QImage>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

namespace Pravik {

class HookPeer;
class RepaintTracker;

// The trace of a runner: a picture of the application after each input action, sent to the
// owner as "tracePicture" without the runner asking or waiting. The GUI thread only copies
// the windows' pixels once the action's answer has gone out and the events it posted (its
// repaints) have run; a thread of the recorder's own composes the picture, reduces it to
// what changed since the previous one and codes that as runs. The worker is handed a few
// pictures at a time, and the pictures go out a batch at a time (a few dozen, or what a
// fraction of a second gathered, or when the runner asks), so that most actions wake
// neither the worker nor the relay and the runner. Where the application shows the same one
// window at the same place, the GUI thread compares its pixels with the last picture's and
// hands over only the rectangle that changed.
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
    bool isRunning() const { return m_running; }
    // The application is quitting: the pictures taken and owed are sent now, while the
    // connection still runs, and the trace ends.
    void finish();
    // An input action has been answered: its picture follows.
    void inputHandled();
    // An input action is about to run: a picture still owed for the previous one is taken now.
    void inputStarting();
    // done runs on the GUI thread once every picture taken so far has been sent.
    void flush(std::function<void()> done);

private:
    struct Shared;

    void captureNow();
    // The snapshots taken so far go to the worker; with send, its batch goes out after them.
    void handOver(bool send);

    HookPeer *m_peer;
    bool m_running = false;
    uint m_next = 0;
    // The number of the picture owed, or of the one being taken.
    uint m_pendingNumber = 0;
    PictureAfterInput m_picture{[this] { captureNow(); }};
    // The next picture is sent whole (the first of a trace).
    bool m_nextWhole = false;
    // The last snapshot, its window's pixels brought up to date by each change taken since:
    // what the next picture is compared with on this thread.
    ScreenGrab::WindowsSnapshot m_last;
    // While the trace runs: what can have changed since m_last was brought up to date.
    std::unique_ptr<RepaintTracker> m_repaints;
    QThread m_thread;
    QObject *m_worker = nullptr;
    std::shared_ptr<Shared> m_shared;
    // Hands over and sends what was taken when no batch filled meanwhile.
    QTimer m_batchTimer;
};

} // namespace Pravik
