/*
 * Records an application's screen into an output device through a worker object that lives in a
 * capture thread, while the runner's thread blocks on a shared CaptureState. start posts a connect
 * event and waits until the worker marks the state started (on the first stream update) or reports
 * a result, and the two stops post their event and wait until the state is finished or the worker
 * is gone. The worker connects to the server and asks the application for a framed H.264 stream.
 * If the application refuses, the worker records screenshots itself, answering the recorder's
 * requests as its ScreenshotSource. Whichever stream exists reports its close through
 * CaptureState::report, where the first result wins, and the runner-side object emits stopped only
 * once.
 */
#include "screencapture/backgroundvideocapture.h"

#include "ipc/asyncipc.h"
#include "ipc/ipcresponsehandleriface.h"
#include "shared/accesstoken.h"
#include "ipc/binarystreammessages.h"
#include "video/h264streammuxer.h"
#include "video/mp4h264screenshotrecorder.h"
#include "video/screenrecordformat.h"
#include "video/screenshotreply.h"
#include "video/screenshotsource.h"
#include "video/transmission.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QImageReader>
#include <QIODevice>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>

#include <set>

Q_LOGGING_CATEGORY(videoCaptureTrace, "pravik.runner.videocapture", QtWarningMsg)

namespace Pravik {

namespace Messages = BinaryStreamMessages;

namespace {

// Event types that the runner's thread posts to the worker; customEvent dispatches on them, so
// connecting and both stops run in the worker's own thread.
constexpr int ConnectEvent = 1000;
constexpr int StopEvent = 1001;
constexpr int StopAfterApplicationEndEvent = 1002;

} // namespace

void CaptureState::report(const FunctionCallResult<void> &outcome)
{
    QMutexLocker lock(&mutex);
    // Only the first outcome is kept, and setting started as well releases a start() still waiting
    // for a frame: a connection failure before any frame ends start with that failure.
    if (finished)
        return;
    started = true;
    finished = true;
    result = outcome;
    condition.wakeAll();
}

// Lives in the capture thread from construction to destruction; the runner's thread reaches
// it only through the events it posts and the shared state.
class BackgroundVideoCaptureImpl : public QObject,
                                   private ScreenshotSource,
                                   private IPCResponseHandlerIface,
                                   private ResponseListener<ArgumentList>,
                                   private ResponseListener<AsyncIPC *>
{
public:
    BackgroundVideoCaptureImpl(std::shared_ptr<CaptureState> state, QIODevice *output, const QString &host,
                               quint16 port, quint32 applicationId)
        : m_state(std::move(state))
        , m_output(output)
        , m_host(host)
        , m_port(port)
        , m_applicationId(applicationId)
    {
        // Parented to the worker so that it is deleted with it if no stream ever takes it; the
        // recordScreen handler clears the parent when it hands the device over.
        m_output->setParent(this);
        QMutexLocker lock(&m_state->mutex);
        // Published under the mutex so that start and the stops can find the worker; the
        // destructor clears it again.
        m_state->worker = this;
    }

    ~BackgroundVideoCaptureImpl() override
    {
        // The stream object goes first, while the connection it may still write to exists:
        // its destructor finishes the file.
        delete m_stream.data();
        // Pending listeners outlive the worker, because each deletes itself only when its answer
        // comes, so they are told to forget it and then neither touch the set nor forward the
        // answer.
        for (ScreenshotListener *listener : m_screenshotListeners)
            listener->forget();
        QMutexLocker lock(&m_state->mutex);
        m_state->worker = nullptr;
        // Wakes a stopWith waiting on the state, whose loop also ends once worker is null.
        m_state->condition.wakeAll();
    }

protected:
    void customEvent(QEvent *event) override
    {
        switch (int(event->type())) {
        case ConnectEvent: connect(); break;
        case StopEvent: stop(); break;
        case StopAfterApplicationEndEvent: stopAfterApplicationEnd(); break;
        default: QObject::customEvent(event);
        }
    }

private:
    // The answer to one "rawScreenshot"; the recorder that asked may be gone by then.
    class ScreenshotListener : public ResponseListener<ArgumentList>
    {
    public:
        ScreenshotListener(BackgroundVideoCaptureImpl *worker, ResponseListener<Screenshot> *asking)
            : m_worker(worker)
            , m_asking(asking)
        {
        }
        void forget() { m_worker = nullptr; }
        ResponseListener<Screenshot> *asking() const { return m_asking; }
        void cancel() { m_asking = nullptr; }

        void response(FunctionCallResult<ArgumentList> reply) override
        {
            // Leaves the set before deleting itself, so the destructor and cancelScreenshots never
            // reach a freed listener; the answer goes on only while both the worker and the asker
            // remain.
            if (m_worker)
                m_worker->m_screenshotListeners.erase(this);
            if (m_worker && m_asking)
                m_asking->response(screenshotFromReply(reply));
            delete this;
        }

    private:
        BackgroundVideoCaptureImpl *m_worker;
        ResponseListener<Screenshot> *m_asking;
    };

    // The answer that comes behind every segment the server relayed before it.
    class EndOfStreamListener : public ResponseListener<ArgumentList>
    {
    public:
        explicit EndOfStreamListener(BackgroundVideoCaptureImpl *worker)
            : m_worker(worker)
        {
        }
        void response(FunctionCallResult<ArgumentList>) override
        {
            if (m_worker)
                m_worker->endStreamOfEndedApplication();
            delete this;
        }

    private:
        // A QPointer, so an answer arriving after the worker was deleted does nothing.
        QPointer<BackgroundVideoCaptureImpl> m_worker;
    };

    void connect()
    {
        AsyncIPC::ClientData data;
        data.applicationId = AsyncIPC::InvalidAddress;
        data.connectionId = AsyncIPC::InvalidAddress;
        data.kind = AsyncIPC::ClientData::Controller;
        data.responseTimeout = 2;
        data.name = QStringLiteral("VideoCapture");
        // The connection has no application or connection id yet and uses, as its secret, the
        // token AccessToken gives for this host and port.
        data.secret = AccessToken::forServer(m_host, m_port);
        // The cast picks which of the two ResponseListener bases gets the answer: the AsyncIPC*
        // one just below.
        AsyncIPC::connectTo(m_host, m_port, data, static_cast<ResponseListener<AsyncIPC *> *>(this));
    }

    // The connection.
    void response(FunctionCallResult<AsyncIPC *> connected) override
    {
        if (connected.failed()) {
            m_state->report(FunctionCallResult<void>::failure(connected.errorText()));
            return;
        }
        m_connection = connected.value();
        // The connection becomes the worker's child so that it dies with it; its answer to
        // recordScreen comes to the ArgumentList response.
        m_connection->setParent(this);
        m_connection->setResponseHandler(this);
        m_connection->asyncCall(int(m_applicationId), Messages::RecordScreenName,
                                Messages::recordScreen(m_connection->appId(), Video::ScreenRecordFormat::FramedH264),
                                static_cast<ResponseListener<ArgumentList> *>(this));
    }

    // The AUT's answer to "recordScreen".
    void response(FunctionCallResult<ArgumentList> answer) override
    {
        if (m_stopRequested) {
            // Stopped while the AUT thought about it; a stream it opened ends with the connection.
            finishWithoutStream();
            return;
        }
        if (answer.failed()) {
            // The recorder owns the device from here on, not the worker's children.
            m_output->setParent(nullptr);
            qCDebug(videoCaptureTrace).noquote() << "The AUT cannot stream, recording locally:" << answer.errorText();
            // The recorder takes the worker as its ScreenshotSource, so its frames come through
            // takeScreenshot over this connection.
            auto *recorder = new Video::Mp4H264ScreenshotRecorder(this, m_output, this);
            watch(recorder);
            m_stream = recorder;
        } else {
            uint streamId = 0;
            uint format = 0;
            // The pair may come as two values or as one list of two.
            ArgumentList pair = answer.value();
            // For example, a reply of one list [id, format] is unwrapped into the two values [id,
            // format].
            if (pair.size() == 1 && pair.first().type() == QVariant::List)
                pair = ArgumentList(pair.first().toList());
            if (!Messages::decodeRecordScreenReply(pair, &streamId, &format)) {
                m_state->report(FunctionCallResult<void>::failure(QStringLiteral("Malformed recordScreen reply")));
                return;
            }
            // Only FramedH264, the format that was asked for, is accepted; any other value fails
            // the capture, and the device stays the worker's child.
            if (format != uint(Video::ScreenRecordFormat::FramedH264)) {
                m_state->report(
                    FunctionCallResult<void>::failure(QStringLiteral("Unexpected stream format: %1").arg(format)));
                return;
            }
            m_output->setParent(nullptr);
            m_streamId = streamId;
            // The Transmission carries the stream's segments for this application and stream id
            // over the worker's connection.
            auto *transmission = new Transmission(m_connection, m_applicationId, streamId, format);
            auto *muxer = new Video::H264StreamMuxer(transmission, m_output, this);
            watch(muxer);
            m_stream = muxer;
        }
        // A null m_output marks the device as handed over; from here the stream owns it.
        m_output = nullptr;
        QObject::connect(m_stream, &BinaryStreamControl::closed, this,
                         [this](uint code, const QString &message) { onStreamClosed(code, message); });
    }

    template<typename Stream>
    void watch(Stream *stream)
    {
        // Kept so that onStreamUpdated can disconnect after the first update, since started needs
        // setting only once.
        m_updatedConnection = QObject::connect(stream, &Stream::updated, this, [this] { onStreamUpdated(); });
    }

    void stop()
    {
        // Without a stream the stop fails at once; the flag makes a recordScreen answer still on
        // its way close the connection instead of starting a stream.
        m_stopRequested = true;
        if (m_stream)
            m_stream->stop();
        else
            finishWithoutStream();
    }

    // The application's process has ended: nobody is left to confirm a stop, and the muxer
    // would wait for its timeout and call a complete video a failure. A call through the
    // server is answered behind every segment the server relayed from the application (an
    // ended one by the server itself), so the file ends with the last frame that left it.
    void stopAfterApplicationEnd()
    {
        // Only a muxer on an open connection can have its end marked by the server; the recorder,
        // or a closed connection, takes the ordinary stop.
        if (!qobject_cast<Video::H264StreamMuxer *>(m_stream.data()) || !m_connection || !m_connection->isOpen()) {
            stop();
            return;
        }
        m_stopRequested = true;
        // The empty configure for the stream serves only as a marker, since its answer comes after
        // every segment relayed before it.
        m_connection->asyncCall(int(m_applicationId), Messages::ConfigureName,
                                Messages::configure(m_streamId, QVariantMap()), new EndOfStreamListener(this));
    }

    void endStreamOfEndedApplication()
    {
        // The recorder has no producer to end, so only a muxer is ended, with the Finished code.
        if (auto *muxer = qobject_cast<Video::H264StreamMuxer *>(m_stream.data()))
            muxer->endWithoutProducer(BinaryStream::Finished, QStringLiteral("AUT exited"));
    }

    void finishWithoutStream()
    {
        // Reported before the socket closes, so this result is the one that stays.
        m_state->report(FunctionCallResult<void>::failure(QStringLiteral("Stream initalization failed")));
        if (m_connection)
            m_connection->closeSocket();
    }

    // ScreenshotSource.
    void takeScreenshot(ResponseListener<Screenshot> *listener, const QRect &, int option) override
    {
        // Fails the request at once, without creating a listener, when there is no open
        // connection.
        if (!m_connection || !m_connection->isOpen()) {
            listener->error(QStringLiteral("Connection to the application closed"));
            return;
        }
        auto *asking = new ScreenshotListener(this, listener);
        // Tracked so that cancelScreenshots and the destructor can reach the listener while its
        // answer is pending.
        m_screenshotListeners.insert(asking);
        m_connection->asyncCall(int(m_applicationId), QStringLiteral("rawScreenshot"), {option}, asking);
    }

    void cancelScreenshots(ResponseListener<Screenshot> *listener) override
    {
        for (ScreenshotListener *asking : m_screenshotListeners) {
            // Cancelling only drops the asker; the listener stays until its answer and then
            // deletes itself without forwarding it.
            if (asking->asking() == listener)
                asking->cancel();
        }
    }

    // IPCResponseHandlerIface: before a stream exists nothing of interest arrives; the
    // Transmission takes over the messages once it does.
    void connectionClosed() override
    {
        // Once a stream exists, its close reports the result, so a closed connection matters only
        // before that.
        if (!m_stream)
            m_state->report(FunctionCallResult<void>::failure(QStringLiteral("Connection to the application closed")));
    }

    void onStreamUpdated()
    {
        QObject::disconnect(m_updatedConnection);
        QMutexLocker lock(&m_state->mutex);
        // Sets started but not finished, so start returns the result that is still the default
        // success.
        if (!m_state->started) {
            m_state->started = true;
            m_state->condition.wakeAll();
        }
    }

    void onStreamClosed(uint code, const QString &message)
    {
        // The recorder deletes itself or is deleted with us; the muxer is done for good. The
        // result goes first: closing the socket tells of a closed connection.
        m_stream.clear();
        // Code 0 is success; any other code becomes a failure carrying the message.
        m_state->report(code == 0 ? FunctionCallResult<void>() : FunctionCallResult<void>::failure(message));
        if (m_connection)
            m_connection->closeSocket();
    }

    std::shared_ptr<CaptureState> m_state;
    QIODevice *m_output;
    QString m_host;
    quint16 m_port;
    quint32 m_applicationId;
    // Used by stopAfterApplicationEnd to address the configure call to the stream.
    uint m_streamId = 0;
    QPointer<AsyncIPC> m_connection;
    QPointer<BinaryStreamControl> m_stream;
    QMetaObject::Connection m_updatedConnection;
    std::set<ScreenshotListener *> m_screenshotListeners;
    bool m_stopRequested = false;
};

BackgroundVideoCapture::BackgroundVideoCapture(QIODevice *output, const SharedPtr<ApplicationContext> &context,
                                               const QString &host, quint16 port, QObject *parent, QThread *thread)
    : BackgroundTask(parent)
    , m_state(std::make_shared<CaptureState>())
    , m_context(context)
{
    // Without a context the application id is 0.
    auto *worker = new BackgroundVideoCaptureImpl(m_state, output, host, port,
                                                  context ? quint32(context->appid) : 0);
    // Without a thread the worker keeps the calling thread's affinity.
    if (thread)
        worker->moveToThread(thread);
}

BackgroundVideoCapture::~BackgroundVideoCapture()
{
    // Held so that the worker pointer cannot be cleared by the worker's destructor while it is
    // read.
    QMutexLocker lock(&m_state->mutex);
    // Deleted in its own thread, where its connection and stream live; a thread that has
    // ended deletes what is left of its deferred deletions as it finishes.
    if (m_state->worker)
        m_state->worker->deleteLater();
}

FunctionCallResult<void> BackgroundVideoCapture::start()
{
    QMutexLocker lock(&m_state->mutex);
    if (!m_state->worker)
        return FunctionCallResult<void>::failure(QStringLiteral("Recorder is disposed"));
    // The event runs connect in the worker's thread, and the wait below releases the mutex so that
    // the worker can report.
    QCoreApplication::postEvent(m_state->worker, new QEvent(QEvent::Type(ConnectEvent)));
    while (!m_state->started) {
        // A wait that times out with no start fails it with "Recorder timeout" and also sets
        // finished, so a later stop does not wait; a wake without started waits another slice.
        if (!m_state->condition.wait(&m_state->mutex, WaitSliceMs) && !m_state->started) {
            m_state->started = true;
            m_state->finished = true;
            m_state->result = FunctionCallResult<void>::failure(QStringLiteral("Recorder timeout"));
            m_state->condition.wakeAll();
        }
    }
    return m_state->result;
}

FunctionCallResult<void> BackgroundVideoCapture::stop(const QString &message, const std::vector<LineInfo> &callStack)
{
    return stopWith(StopEvent, message, callStack);
}

FunctionCallResult<void> BackgroundVideoCapture::stopAfterApplicationEnd(const QString &message,
                                                                         const std::vector<LineInfo> &callStack)
{
    return stopWith(StopAfterApplicationEndEvent, message, callStack);
}

FunctionCallResult<void> BackgroundVideoCapture::stopWith(int event, const QString &message,
                                                          const std::vector<LineInfo> &callStack)
{
    FunctionCallResult<void> result;
    {
        QMutexLocker lock(&m_state->mutex);
        if (m_state->worker) {
            QCoreApplication::postEvent(m_state->worker, new QEvent(QEvent::Type(event)));
            // The loop also ends when the worker's destructor has cleared the pointer.
            while (!m_state->finished && m_state->worker) {
                if (!m_state->condition.wait(&m_state->mutex, WaitSliceMs) && !m_state->finished) {
                    m_state->started = true;
                    m_state->finished = true;
                    m_state->result = FunctionCallResult<void>::failure(QStringLiteral("Recorder termination timeout"));
                    m_state->condition.wakeAll();
                }
            }
        }
        result = m_state->result;
    }
    // stopped is emitted, and the context's videoCapture reset, only once, however many times
    // either stop is called.
    if (!m_stopped) {
        m_stopped = true;
        emit stopped(result, message, callStack);
        if (m_context)
            m_context->videoCapture.reset();
    }
    return result;
}

} // namespace Pravik
