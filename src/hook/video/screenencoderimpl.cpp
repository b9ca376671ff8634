#include "hook/video/screenencoderimpl.h"

#include "video/pravikh264screenshotrecorder.h"
#include "video/screenshotsource.h"

#include <QCoreApplication>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QTransform>

#include <memory>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Pravik {

namespace {

class ScreenEncoderImpl;

// Where a picture taken on the GUI thread goes back to: the encoder, while it exists. The
// encoder clears it as it goes, under the mutex, so a post never reaches a deleted object.
struct Mailbox
{
    QMutex mutex;
    ScreenEncoderImpl *encoder = nullptr;
};

// Lives in the stream's thread: the recorder, and the source it asks for pictures.
class ScreenEncoderImpl : public QObject, public ScreenEncoder, private ScreenshotSource
{
public:
    static constexpr int EncoderNiceness = 10;

    explicit ScreenEncoderImpl(const Hooks &hooks)
        : m_hooks(hooks)
        , m_mailbox(std::make_shared<Mailbox>())
    {
        m_mailbox->encoder = this;
    }

    ~ScreenEncoderImpl() override
    {
        {
            QMutexLocker lock(&m_mailbox->mutex);
            m_mailbox->encoder = nullptr;
        }
        // Still open: the recorder's destructor ends the stream with "AUT exited".
        delete m_recorder.data();
    }

    QObject *context() override { return this; }

    void start() override
    {
        // The video is a by-product: the application and the test it serves come first, but
        // a busy machine must not starve the video either, as an idle-only thread would be.
        // Linux keeps a nice value per thread.
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), EncoderNiceness);
        m_recorder = new Video::PravikH264ScreenshotRecorder(this, this);
        const Hooks hooks = m_hooks;
        connect(m_recorder, &BinaryStream::nextSegment, this, [hooks](const QByteArray &bytes) { hooks.segment(bytes); });
        connect(m_recorder, &BinaryStreamControl::closed, this,
                [hooks](uint code, const QString &message) { hooks.closed(code, message); });
    }

    void bytesReceived(uint count) override
    {
        if (m_recorder)
            m_recorder->bytesReceived(count);
    }

    void pause() override
    {
        if (m_recorder)
            m_recorder->pause();
    }

    void resume() override
    {
        if (m_recorder)
            m_recorder->resume();
    }

    void stop() override
    {
        if (m_recorder)
            m_recorder->stop();
    }

    FunctionCallResult<void> configure(const QVariantMap &options) override
    {
        return m_recorder ? m_recorder->configure(options) : FunctionCallResult<void>();
    }

    void appendPicture(const QImage &image, const QRect &geometry) override
    {
        if (!m_recorder || image.isNull())
            return;
        Screenshot shot;
        shot.image = image;
        shot.transformation = QTransform::fromTranslate(geometry.x(), geometry.y());
        m_recorder->appendPicture(shot);
    }

    void deliver(const FunctionCallResult<Screenshot> &picture)
    {
        ResponseListener<Screenshot> *listener = m_waiting;
        m_waiting = nullptr;
        if (listener)
            listener->response(picture);
    }

private:
    void takeScreenshot(ResponseListener<Screenshot> *listener, const QRect &, int) override
    {
        m_waiting = listener;
        const std::shared_ptr<Mailbox> mailbox = m_mailbox;
        const std::function<QImage(QRect *)> grab = m_hooks.grab;
        // Taken between two events of the application, like any other of its paint work.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [mailbox, grab] {
                QRect geometry;
                const QImage image = grab(&geometry);
                FunctionCallResult<Screenshot> picture =
                    FunctionCallResult<Screenshot>::failure(QStringLiteral("The application shows no window"));
                if (!image.isNull()) {
                    Screenshot shot;
                    shot.image = image;
                    shot.transformation = QTransform::fromTranslate(geometry.x(), geometry.y());
                    picture = FunctionCallResult<Screenshot>(shot);
                }
                QMutexLocker lock(&mailbox->mutex);
                if (ScreenEncoderImpl *encoder = mailbox->encoder)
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

    Hooks m_hooks;
    std::shared_ptr<Mailbox> m_mailbox;
    QPointer<Video::PravikH264ScreenshotRecorder> m_recorder;
    ResponseListener<Screenshot> *m_waiting = nullptr;
};

} // namespace

ScreenEncoder *makeScreenEncoder(const ScreenEncoder::Hooks &hooks)
{
    return new ScreenEncoderImpl(hooks);
}

} // namespace Pravik
