#include "hook/tracerecorder.h"

#include "hook/hookpeer.h"
#include "hook/repainttracker.h"
#include "hook/screenshot.h"
#include "hook/tracepicturereducer.h"

#include "ipc/tracemessages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace Pravik {

namespace {

// The worker is handed the snapshots when this many wait, or this many bytes of them; the GUI
// thread waits beyond MaximumWaitingBytes rather than pile up pictures.
constexpr size_t HandOverPictures = 8;
constexpr qsizetype HandOverBytes = 8 * 1024 * 1024;
constexpr qsizetype MaximumWaitingBytes = 32 * 1024 * 1024;
// A batch goes out when it holds this many pictures or bytes, or after this time.
constexpr size_t BatchPictures = 32;
constexpr qsizetype BatchBytes = 512 * 1024;
constexpr int BatchMs = 250;

} // namespace

// Between the GUI thread and the worker: the snapshots handed over, under the mutex; the
// worker's own state beside them.
struct TraceRecorder::Shared
{
    struct Taken
    {
        uint generation = 0;
        uint number = 0;
        bool whole = false;
        ScreenGrab::WindowsSnapshot snapshot;
        // Instead of a snapshot: what changed in the last one's window (ScreenGrab::snapshotChange),
        // and where the pointer is now.
        bool isChange = false;
        QRect changed;
        QImage changedPixels;
        bool pointerShown = false;
        QPoint pointer;

        qsizetype bytes() const { return isChange ? changedPixels.sizeInBytes() : snapshot.bytes(); }
    };

    // Counts the starts and stops: a picture of an earlier trace is never sent.
    std::atomic<uint> generation{0};
    QMutex mutex;
    QWaitCondition drained;
    std::vector<Taken> taken; // not yet handed over; the GUI thread's
    std::vector<Taken> handed; // handed over, not yet composed
    bool working = false; // the worker composes what it took of them
    qsizetype waitingBytes = 0; // of all three

    // The worker's alone.
    TracePictureReducer reducer;
    uint batchGeneration = 0;
    std::vector<TraceMessages::Picture> batch;
    qsizetype batchBytes = 0;
};

TraceRecorder::TraceRecorder(HookPeer *peer, QObject *parent)
    : QObject(parent)
    , m_peer(peer)
    , m_shared(std::make_shared<Shared>())
{
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("PravikTrace"));
    m_batchTimer.setSingleShot(true);
    m_batchTimer.setInterval(BatchMs);
    connect(&m_batchTimer, &QTimer::timeout, this, [this] { handOver(true); });
}

TraceRecorder::~TraceRecorder()
{
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void TraceRecorder::start(uint first)
{
    if (!m_thread.isRunning())
        m_thread.start();
    // A picture still owed belongs to the trace before.
    m_picture.takeOwed();
    ++m_shared->generation;
    m_running = true;
    if (!m_repaints)
        m_repaints = std::make_unique<RepaintTracker>();
    m_next = first + 1;
    m_nextWhole = true;
    m_pendingNumber = first;
    m_picture.post();
}

void TraceRecorder::stop()
{
    ++m_shared->generation;
    m_running = false;
    m_repaints.reset();
    m_picture.forget();
}

void TraceRecorder::finish()
{
    if (!m_running)
        return;
    // The events still posted will not run: the picture owed shows the application as it is.
    m_picture.takeOwedAsIs();
    m_running = false;
    if (!m_thread.isRunning())
        return;
    handOver(true);
    QMetaObject::invokeMethod(m_worker, [] {}, Qt::BlockingQueuedConnection);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TraceRecorder::inputHandled()
{
    if (!m_running)
        return;
    // A picture still owed keeps its own number.
    m_picture.takeOwed();
    m_pendingNumber = m_next++;
    m_picture.inputHandled();
}

void TraceRecorder::inputStarting()
{
    m_picture.takeOwed();
}

void TraceRecorder::flush(std::function<void()> done)
{
    m_picture.takeOwed();
    if (!m_thread.isRunning()) {
        done();
        return;
    }
    handOver(true);
    // Behind every picture on the worker, whose sends come back in the order they were made.
    QMetaObject::invokeMethod(m_worker, [this, done = std::move(done)] { QMetaObject::invokeMethod(this, done); });
}

void TraceRecorder::captureNow()
{
    Shared::Taken taken;
    taken.generation = m_shared->generation;
    taken.number = m_pendingNumber;
    taken.whole = std::exchange(m_nextWhole, false);
    // A change is only ever taken against the snapshot taken just before, in the same trace, so
    // that the worker applies it to the picture of that snapshot.
    const bool isChange =
        !taken.whole && ScreenGrab::snapshotChange(&m_last, &taken.changed, &taken.changedPixels, m_repaints.get());
    // What paints from now on is what the next picture compares.
    if (m_repaints)
        m_repaints->reset();
    if (!isChange) {
        taken.snapshot = ScreenGrab::snapshotApplication();
        m_last = taken.snapshot;
    } else {
        taken.isChange = true;
        taken.pointerShown = m_last.pointerShown;
        taken.pointer = m_last.pointer;
    }
    // Nothing to show (no screen): the runner finds the picture missing and says so.
    if (!taken.isChange && taken.snapshot.area.isEmpty())
        return;
    const qsizetype bytes = taken.bytes();
    bool full = false;
    {
        QMutexLocker lock(&m_shared->mutex);
        while (m_shared->waitingBytes > MaximumWaitingBytes && (m_shared->working || !m_shared->handed.empty()))
            m_shared->drained.wait(&m_shared->mutex);
        m_shared->waitingBytes += bytes;
        m_shared->taken.push_back(std::move(taken));
        full = m_shared->taken.size() >= HandOverPictures || m_shared->waitingBytes >= HandOverBytes;
    }
    if (full)
        handOver(false);
    else if (!m_batchTimer.isActive())
        m_batchTimer.start();
}

void TraceRecorder::handOver(bool send)
{
    if (!m_thread.isRunning())
        return;
    {
        QMutexLocker lock(&m_shared->mutex);
        std::move(m_shared->taken.begin(), m_shared->taken.end(), std::back_inserter(m_shared->handed));
        m_shared->taken.clear();
    }
    const std::shared_ptr<Shared> shared = m_shared;
    QMetaObject::invokeMethod(m_worker, [this, shared, send] {
        std::vector<Shared::Taken> work;
        {
            QMutexLocker lock(&shared->mutex);
            work.swap(shared->handed);
            shared->working = true;
        }
        for (Shared::Taken &taken : work) {
            if (taken.generation != shared->batchGeneration) {
                shared->batch.clear();
                shared->batchBytes = 0;
                shared->batchGeneration = taken.generation;
            }
            if (taken.generation == shared->generation) {
                TraceMessages::Picture reduced
                    = taken.isChange ? shared->reducer.reduceChange(taken.number, taken.changed, taken.changedPixels,
                                                                   taken.pointerShown, taken.pointer)
                                     : shared->reducer.reduce(taken.snapshot, taken.number, taken.whole);
                shared->batchBytes += reduced.pixels.size();
                shared->batch.push_back(std::move(reduced));
            }
            {
                QMutexLocker lock(&shared->mutex);
                shared->waitingBytes -= taken.bytes();
                shared->drained.wakeAll();
            }
        }
        {
            QMutexLocker lock(&shared->mutex);
            shared->working = false;
            shared->drained.wakeAll();
        }
        if (shared->batch.empty() || (!send && shared->batch.size() < BatchPictures && shared->batchBytes < BatchBytes))
            return;
        const ArgumentList args = TraceMessages::pictures(std::exchange(shared->batch, {}));
        shared->batchBytes = 0;
        // Sent from the GUI thread, where the connection lives; dropped with the recorder, and
        // when the trace was stopped or started again meanwhile.
        QMetaObject::invokeMethod(this, [this, args, generation = shared->batchGeneration] {
            if (generation == m_shared->generation)
                m_peer->sendToOwner(TraceMessages::PictureName, args);
        });
    });
}

} // namespace Pravik
