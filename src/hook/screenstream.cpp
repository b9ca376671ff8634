#include "hook/screenstream.h"

#include "hook/hookpeer.h"
#include "hook/screenshot.h"

#include "video/binarystreammessages.h"
#include "video/pravikh264screenshotrecorder.h"
#include "video/screenshotsource.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>

#include <memory>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Pravik {

namespace Messages = BinaryStreamMessages;

namespace {

// Where a picture taken on the GUI thread goes back to: the encoder, while it exists. The
// encoder clears it as it goes, under the mutex, so a post never reaches a deleted object.
struct Mailbox
{
    QMutex mutex;
    ScreenEncoder *encoder = nullptr;
};

} // namespace

// Lives in the stream's thread: the recorder, and the source it asks for pictures.
class ScreenEncoder : public QObject, private ScreenshotSource
{
    Q_OBJECT
public:
    static constexpr int EncoderNiceness = 10;

    ScreenEncoder()
        : m_mailbox(std::make_shared<Mailbox>())
    {
        m_mailbox->encoder = this;
    }

    ~ScreenEncoder() override
    {
        {
            QMutexLocker lock(&m_mailbox->mutex);
            m_mailbox->encoder = nullptr;
        }
        // Still open: the recorder's destructor ends the stream with "AUT exited".
        delete m_recorder.data();
    }

    // In the encoder thread.
    void start()
    {
        // The video is a by-product: the application and the test it serves come first, but
        // a busy machine must not starve the video either, as an idle-only thread would be.
        // Linux keeps a nice value per thread.
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), EncoderNiceness);
        m_recorder = new Video::PravikH264ScreenshotRecorder(this, this);
        connect(m_recorder, &BinaryStream::nextSegment, this, &ScreenEncoder::segment);
        connect(m_recorder, &BinaryStreamControl::closed, this, &ScreenEncoder::closed);
    }

    Video::PravikH264ScreenshotRecorder *recorder() const { return m_recorder; }

    void deliver(const FunctionCallResult<Screenshot> &picture)
    {
        ResponseListener<Screenshot> *listener = m_waiting;
        m_waiting = nullptr;
        if (listener)
            listener->response(picture);
    }

signals:
    void segment(const QByteArray &bytes);
    void closed(uint code, const QString &message);

private:
    void takeScreenshot(ResponseListener<Screenshot> *listener, const QRect &, int) override
    {
        m_waiting = listener;
        const std::shared_ptr<Mailbox> mailbox = m_mailbox;
        // Taken between two events of the application, like any other of its paint work.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [mailbox] {
                QRect geometry;
                const QImage image = ScreenGrab::grabApplication(&geometry);
                FunctionCallResult<Screenshot> picture =
                    FunctionCallResult<Screenshot>::failure(QStringLiteral("The application shows no window"));
                if (!image.isNull()) {
                    Screenshot shot;
                    shot.image = image;
                    shot.transformation = QTransform::fromTranslate(geometry.x(), geometry.y());
                    picture = FunctionCallResult<Screenshot>(shot);
                }
                QMutexLocker lock(&mailbox->mutex);
                if (ScreenEncoder *encoder = mailbox->encoder)
                    QMetaObject::invokeMethod(encoder, [encoder, picture] { encoder->deliver(picture); },
                                              Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

    void cancelScreenshots(ResponseListener<Screenshot> *listener) override
    {
        if (m_waiting == listener)
            m_waiting = nullptr;
    }

    std::shared_ptr<Mailbox> m_mailbox;
    QPointer<Video::PravikH264ScreenshotRecorder> m_recorder;
    ResponseListener<Screenshot> *m_waiting = nullptr;
};

ScreenStream::ScreenStream(HookPeer *peer, int controller, int ownerId, uint streamId, QObject *parent)
    : QObject(parent)
    , m_peer(peer)
    , m_controller(controller)
    , m_ownerId(ownerId)
    , m_streamId(streamId)
    , m_encoder(new ScreenEncoder)
{
    connect(m_encoder, &ScreenEncoder::segment, this, &ScreenStream::sendSegment, Qt::QueuedConnection);
    connect(m_encoder, &ScreenEncoder::closed, this, &ScreenStream::sendClosed, Qt::QueuedConnection);
    m_thread.setObjectName(QStringLiteral("PravikScreenEncoder"));
    m_encoder->moveToThread(&m_thread);
    m_thread.start();
    ScreenEncoder *encoder = m_encoder;
    QMetaObject::invokeMethod(m_encoder, [encoder] { encoder->start(); }, Qt::QueuedConnection);
}

ScreenStream::~ScreenStream()
{
    shutDownEncoder();
}

void ScreenStream::shutDownEncoder()
{
    if (!m_thread.isRunning())
        return;
    // The application is going or the stream is done: the encoder flushes in its thread, and
    // what it produced reaches the capture before the stream's objects go.
    ScreenEncoder *encoder = m_encoder;
    QMetaObject::invokeMethod(m_encoder, [encoder] { delete encoder; }, Qt::BlockingQueuedConnection);
    m_encoder = nullptr;
    m_thread.quit();
    m_thread.wait();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void ScreenStream::acknowledge(uint count)
{
    if (m_closed)
        return;
    ScreenEncoder *encoder = m_encoder;
    QMetaObject::invokeMethod(m_encoder, [encoder, count] {
        if (auto *recorder = encoder->recorder())
            recorder->bytesReceived(count);
    });
}

void ScreenStream::pause()
{
    if (m_closed)
        return;
    ScreenEncoder *encoder = m_encoder;
    QMetaObject::invokeMethod(m_encoder, [encoder] {
        if (auto *recorder = encoder->recorder())
            recorder->pause();
    });
}

void ScreenStream::resume()
{
    if (m_closed)
        return;
    ScreenEncoder *encoder = m_encoder;
    QMetaObject::invokeMethod(m_encoder, [encoder] {
        if (auto *recorder = encoder->recorder())
            recorder->resume();
    });
}

void ScreenStream::stop()
{
    if (m_closed)
        return;
    ScreenEncoder *encoder = m_encoder;
    QMetaObject::invokeMethod(m_encoder, [encoder] {
        if (auto *recorder = encoder->recorder())
            recorder->stop();
    });
}

void ScreenStream::configure(const QVariantMap &options, std::function<void(const FunctionCallResult<void> &)> answer)
{
    if (m_closed) {
        answer(FunctionCallResult<void>::failure(QStringLiteral("The stream is closed")));
        return;
    }
    ScreenEncoder *encoder = m_encoder;
    QPointer<ScreenStream> self(this);
    QMetaObject::invokeMethod(m_encoder, [encoder, options, self, answer] {
        FunctionCallResult<void> result;
        if (auto *recorder = encoder->recorder())
            result = recorder->configure(options);
        // Back on the GUI thread, where the stream was asked.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, answer, result] {
            if (self)
                answer(result);
        });
    });
}

void ScreenStream::sendSegment(const QByteArray &segment)
{
    m_peer->sendTo(m_controller, Messages::SegmentName, Messages::segment(m_peer->applicationId(), m_streamId, segment));
}

void ScreenStream::sendClosed(uint code, const QString &message)
{
    if (m_closed)
        return;
    m_closed = true;
    m_peer->sendTo(m_controller, Messages::ClosedName,
                   Messages::closed(m_peer->applicationId(), m_streamId, code, message));
    emit finished(this);
}

} // namespace Pravik

#include "screenstream.moc"
