/*
 * Streams pictures of the application to an encoder that runs in a thread of its own. The encoder
 * is loaded at run time from a library in the hook's folder. The constructor builds the encoder
 * with hooks that grab pictures through grabFramed and emit its output through an EncoderOutput,
 * then moves both into m_thread. Every later call to the encoder is posted to its context object,
 * so it runs in that thread. Segments and the close come back as queued signals to sendSegment and
 * sendClosed, which forward them to the controller connection. shutDownEncoder deletes the encoder
 * and the output in their own thread before stopping it.
 */
#include "hook/screenstream.h"

#include "hook/hookpeer.h"
#include "hook/screenencoder.h"
#include "hook/screenshot.h"

#include "ipc/binarystreammessages.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <utility>

#include <dlfcn.h>

namespace Pravik {

namespace Messages = BinaryStreamMessages;

namespace {

#if QT_VERSION_MAJOR >= 6
const char s_encoderLibrary[] = "libpravikhookvideo-qt6.so";
#else
const char s_encoderLibrary[] = "libpravikhookvideo.so";
#endif
const char s_encoderEntry[] = "pravikScreenEncoder";

// The encoder library's entry, loaded from the hook's own folder on first use; null with the
// reason in error when it cannot be loaded.
ScreenEncoderEntry encoderEntry(QString *error)
{
    // Loading happens once per process. The entry and the error text are kept, so a failed load is
    // never retried, and each later stream gets the same error.
    static ScreenEncoderEntry s_entry = nullptr;
    static QString s_error;
    static bool s_tried = false;
    if (!s_tried) {
        s_tried = true;
        Dl_info info{};
        // dladdr on a function of this library gives the path of the file it was loaded from, so
        // the encoder is looked for beside it rather than on the loader's search path. When dladdr
        // fails, directory is empty and the path becomes "/" followed by the library name.
        const QString directory = dladdr(reinterpret_cast<void *>(&encoderEntry), &info) && info.dli_fname
                                      ? QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath()
                                      : QString();
        const QString path = directory + QLatin1Char('/') + QLatin1String(s_encoderLibrary);
        // RTLD_NOW resolves all of the encoder's symbols here, so a missing dependency fails at
        // load rather than in the middle of a stream. RTLD_LOCAL keeps those symbols out of the
        // global namespace.
        void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle)
            s_entry = reinterpret_cast<ScreenEncoderEntry>(dlsym(handle, s_encoderEntry));
        // dlerror gives the text of whichever failed last, dlopen or dlsym.
        if (!s_entry)
            s_error = QStringLiteral("Screen video is not available: %1").arg(QString::fromLocal8Bit(dlerror()));
    }
    *error = s_error;
    return s_entry;
}

} // namespace

// Carries the encoder's output from its thread to the stream's as queued signals, which Qt
// drops once the stream is gone. It lives in the encoder's thread, beside the encoder.
class EncoderOutput : public QObject
{
    Q_OBJECT
signals:
    void segment(const QByteArray &bytes);
    void closed(uint code, const QString &message);
};

ScreenStream::ScreenStream(HookPeer *peer, int controller, int ownerId, uint streamId, QObject *parent)
    : QObject(parent)
    , m_peer(peer)
    , m_controller(controller)
    , m_ownerId(ownerId)
    , m_streamId(streamId)
{
    QString error;
    const ScreenEncoderEntry entry = encoderEntry(&error);
    if (!entry) {
        // Answered after the stream's id has gone out with the reply that opened it.
        QMetaObject::invokeMethod(this, [this, error] { sendClosed(ScreenEncoder::ProducerError, error); }, Qt::QueuedConnection);
        return;
    }
    // The output is created without a parent so that it can move to the encoder thread. It is
    // deleted there, in shutDownEncoder.
    m_output = new EncoderOutput;
    connect(m_output, &EncoderOutput::segment, this, &ScreenStream::sendSegment, Qt::QueuedConnection);
    connect(m_output, &EncoderOutput::closed, this, &ScreenStream::sendClosed, Qt::QueuedConnection);
    EncoderOutput *output = m_output;
    ScreenEncoder::Hooks hooks;
    // The grab hook captures the shared frame rather than this, so a grab that is already posted
    // still has a rectangle to write after the stream is gone.
    const std::shared_ptr<QRect> frame = m_frame;
    // fresh is left false here: paced pictures show each window as it was last drawn, which costs
    // less. Only capture() asks for windows drawn now.
    hooks.grab = [frame](QRect *geometry) { return ScreenGrab::grabFramed(frame.get(), geometry); };
    // The encoder calls these hooks from its thread. Emitting on output, which lives in that
    // thread, reaches the stream through the queued connections made above.
    hooks.segment = [output](const QByteArray &bytes) { emit output->segment(bytes); };
    hooks.closed = [output](uint code, const QString &message) { emit output->closed(code, message); };
    m_encoder = entry(hooks);
    m_thread.setObjectName(QStringLiteral("PravikScreenEncoder"));
    // Once the context lives in m_thread, anything posted to it runs there. All the encoder calls
    // below depend on that.
    m_encoder->context()->moveToThread(&m_thread);
    m_output->moveToThread(&m_thread);
    m_thread.start();
    ScreenEncoder *encoder = m_encoder;
    // start is posted rather than called directly, so it runs in the encoder thread once that
    // thread's event loop is running.
    QMetaObject::invokeMethod(m_encoder->context(), [encoder] { encoder->start(); }, Qt::QueuedConnection);
}

ScreenStream::~ScreenStream()
{
    shutDownEncoder();
}

void ScreenStream::shutDownEncoder()
{
    // The thread runs only when the encoder loaded. This return covers the missing library and a
    // second call.
    if (!m_thread.isRunning())
        return;
    // The application is going or the stream is done: the encoder flushes in its thread, and
    // what it produced reaches the capture before the stream's objects go.
    ScreenEncoder *encoder = m_encoder;
    EncoderOutput *output = m_output;
    // The blocking connection makes this thread wait until the encoder and the output have been
    // deleted in their own thread. It would deadlock if it were called from m_thread itself.
    QMetaObject::invokeMethod(
        m_encoder->context(),
        [encoder, output] {
            delete encoder;
            delete output;
        },
        Qt::BlockingQueuedConnection);
    // With the encoder null, every other method returns early from now on.
    m_encoder = nullptr;
    m_output = nullptr;
    m_thread.quit();
    m_thread.wait();
    // The encoder's last segments and its close were posted to this object as meta-call events.
    // Delivering them here sends them before the object is destroyed; otherwise they would be
    // discarded with it.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void ScreenStream::acknowledge(uint count)
{
    // m_closed is set only by sendClosed. After that, control requests are dropped without an
    // answer.
    if (m_closed || !m_encoder)
        return;
    ScreenEncoder *encoder = m_encoder;
    // The context lives in another thread, so the default connection queues the call and the GUI
    // thread does not wait for the encoder.
    QMetaObject::invokeMethod(m_encoder->context(), [encoder, count] { encoder->bytesReceived(count); });
}

void ScreenStream::pause()
{
    if (m_closed || !m_encoder)
        return;
    ScreenEncoder *encoder = m_encoder;
    QMetaObject::invokeMethod(m_encoder->context(), [encoder] { encoder->pause(); });
}

void ScreenStream::resume()
{
    if (m_closed || !m_encoder)
        return;
    ScreenEncoder *encoder = m_encoder;
    QMetaObject::invokeMethod(m_encoder->context(), [encoder] { encoder->resume(); });
}

void ScreenStream::inputHandled()
{
    if (m_closed || !m_encoder)
        return;
    // m_picture was built with capture() as its action, so it is capture() that finally hands the
    // picture to the encoder.
    m_picture.inputHandled();
}

void ScreenStream::inputStarting()
{
    // No closed check is needed here: capture() returns on its own when the stream is closed or
    // has no encoder.
    m_picture.takeOwed();
}

void ScreenStream::stop()
{
    if (m_closed || !m_encoder)
        return;
    // The flag travels with the next capture, so stop reaches the encoder in the same posted call,
    // right after the last picture.
    m_stopPending = true;
    m_picture.post();
}

void ScreenStream::capture()
{
    if (m_closed || !m_encoder)
        return;
    QRect geometry;
    // fresh is true: pictures after input, and the last one, draw every window now instead of
    // reusing what was last shown.
    const QImage image = ScreenGrab::grabFramed(m_frame.get(), &geometry, true);
    ScreenEncoder *encoder = m_encoder;
    // exchange reads the flag and clears it, so only the capture that follows stop() passes the
    // stop on.
    const bool thenStop = std::exchange(m_stopPending, false);
    QMetaObject::invokeMethod(m_encoder->context(), [encoder, image, geometry, thenStop] {
        encoder->appendPicture(image, geometry);
        if (thenStop)
            encoder->stop();
    });
}

void ScreenStream::configure(const QVariantMap &options, std::function<void(const FunctionCallResult<void> &)> answer)
{
    if (m_closed || !m_encoder) {
        answer(FunctionCallResult<void>::failure(QStringLiteral("The stream is closed")));
        return;
    }
    ScreenEncoder *encoder = m_encoder;
    // The QPointer becomes null if the stream is destroyed, so an answer that arrives later is
    // dropped instead of reaching a dead stream's caller.
    QPointer<ScreenStream> self(this);
    QMetaObject::invokeMethod(m_encoder->context(), [encoder, options, self, answer] {
        const FunctionCallResult<void> result = encoder->configure(options);
        // Back on the GUI thread, where the stream was asked.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, answer, result] {
            if (self)
                answer(result);
        });
    });
}

void ScreenStream::sendSegment(const QByteArray &segment)
{
    // Each record carries the application id and the stream id, so the capture can tell one stream
    // from another on the same connection.
    m_peer->sendTo(m_controller, Messages::SegmentName, Messages::segment(m_peer->applicationId(), m_streamId, segment));
}

void ScreenStream::sendClosed(uint code, const QString &message)
{
    // Both paths to a close end here: the encoder's closed hook and the failed load in the
    // constructor. The flag lets only the first one send.
    if (m_closed)
        return;
    m_closed = true;
    m_peer->sendTo(m_controller, Messages::ClosedName,
                   Messages::closed(m_peer->applicationId(), m_streamId, code, message));
    emit finished(this);
}

} // namespace Pravik

#include "screenstream.moc"
