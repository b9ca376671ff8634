#include "hook/tracerecorder.h"

#include "hook/hookpeer.h"
#include "hook/screenshot.h"

#include "ipc/tracemessages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <algorithm>
#include <cstring>
#include <utility>

namespace Pravik {

namespace {

constexpr int CaptureEvent = QEvent::User + 101;
// Pictures handed to the worker and not yet compressed.
constexpr int MaximumWaiting = 4;

// What the runner needs to rebuild picture from the one before it.
TraceMessages::Picture reduce(const QImage &previous, const QImage &picture, uint number)
{
    TraceMessages::Picture reduced;
    reduced.number = number;
    reduced.size = picture.size();
    reduced.changed = TraceRecorder::changedArea(previous, picture);
    if (reduced.changed.isEmpty())
        return reduced;
    const int rowBytes = reduced.changed.width() * 4;
    QByteArray rows(rowBytes * reduced.changed.height(), Qt::Uninitialized);
    for (int y = 0; y < reduced.changed.height(); ++y) {
        const uchar *line = picture.constScanLine(reduced.changed.y() + y) + reduced.changed.x() * 4;
        std::memcpy(rows.data() + qsizetype(y) * rowBytes, line, size_t(rowBytes));
    }
    // The fastest level: most pictures are a button's worth of change, and the runner keeps
    // them only for a test case that fails.
    reduced.pixels = qCompress(rows, 1);
    return reduced;
}

} // namespace

TraceRecorder::TraceRecorder(HookPeer *peer, QObject *parent)
    : QObject(parent)
    , m_peer(peer)
    , m_free(MaximumWaiting)
{
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("PravikTrace"));
}

TraceRecorder::~TraceRecorder()
{
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

QRect TraceRecorder::changedArea(const QImage &previous, const QImage &picture)
{
    if (previous.isNull() || previous.size() != picture.size() || previous.format() != picture.format())
        return picture.rect();
    const int width = picture.width();
    int top = -1;
    int bottom = -1;
    int left = width;
    int right = -1;
    for (int y = 0; y < picture.height(); ++y) {
        const auto *before = reinterpret_cast<const quint32 *>(previous.constScanLine(y));
        const auto *after = reinterpret_cast<const quint32 *>(picture.constScanLine(y));
        if (std::memcmp(before, after, size_t(width) * 4) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        int first = 0;
        while (before[first] == after[first])
            ++first;
        int last = width - 1;
        while (before[last] == after[last])
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0)
        return QRect();
    return QRect(left, top, right - left + 1, bottom - top + 1);
}

void TraceRecorder::start(uint first)
{
    if (!m_thread.isRunning())
        m_thread.start();
    // A picture still owed belongs to the trace before.
    captureOwed();
    m_running = true;
    m_next = first + 1;
    // The first picture is whole.
    const std::shared_ptr<QImage> previous = m_previous;
    QMetaObject::invokeMethod(m_worker, [previous] { *previous = QImage(); });
    postCapture(first);
}

void TraceRecorder::stop()
{
    m_running = false;
    m_capturePending = false;
}

void TraceRecorder::finish()
{
    if (!m_running)
        return;
    // The events still posted will not run: the picture owed shows the application as it is.
    if (m_capturePending)
        captureNow();
    m_running = false;
    if (!m_thread.isRunning())
        return;
    QMetaObject::invokeMethod(m_worker, [] {}, Qt::BlockingQueuedConnection);
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}

void TraceRecorder::inputHandled()
{
    if (m_running)
        postCapture(m_next++);
}

void TraceRecorder::inputStarting()
{
    captureOwed();
}

void TraceRecorder::flush(std::function<void()> done)
{
    captureOwed();
    if (!m_thread.isRunning()) {
        done();
        return;
    }
    // Behind every picture on the worker, whose sends come back in the order they were made.
    QPointer<TraceRecorder> self(this);
    QMetaObject::invokeMethod(m_worker, [self, done = std::move(done)] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, done] {
            if (self)
                done();
        });
    });
}

void TraceRecorder::postCapture(uint number)
{
    captureOwed();
    m_capturePending = true;
    m_pendingNumber = number;
    // Below the priority of the repaints that the action's events posted (low), so that the
    // picture shows what they paint.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(CaptureEvent)), Qt::LowEventPriority - 1);
}

void TraceRecorder::customEvent(QEvent *event)
{
    if (event->type() != QEvent::Type(CaptureEvent)) {
        QObject::customEvent(event);
        return;
    }
    if (m_capturePending)
        captureNow();
}

void TraceRecorder::captureOwed()
{
    if (!m_capturePending)
        return;
    // What the event loop would have run before the capture event: the repaints the action
    // posted, and the capture event itself.
    QCoreApplication::sendPostedEvents();
    if (m_capturePending)
        captureNow();
}

void TraceRecorder::captureNow()
{
    m_capturePending = false;
    const QImage picture = ScreenGrab::grabApplication().convertToFormat(QImage::Format_RGB32);
    // Nothing to show (no screen): the runner finds the picture missing and says so.
    if (picture.isNull())
        return;
    send(m_pendingNumber, picture);
}

void TraceRecorder::send(uint number, const QImage &picture)
{
    m_free.acquire();
    QSemaphore *free = &m_free;
    HookPeer *peer = m_peer;
    const std::shared_ptr<QImage> previous = m_previous;
    QPointer<TraceRecorder> self(this);
    QMetaObject::invokeMethod(m_worker, [self, free, peer, previous, picture, number] {
        const TraceMessages::Picture reduced = reduce(*previous, picture, number);
        *previous = picture;
        free->release();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, peer, reduced] {
            if (self)
                peer->sendToOwner(TraceMessages::PictureName, TraceMessages::picture(reduced));
        });
    });
}

} // namespace Pravik
