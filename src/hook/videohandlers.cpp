// Screen video: pictures for a runner that records them itself ("rawScreenshot"), and H.264
// streams for a runner's video capture ("recordScreen" and the stream control messages).

#include "hook/hookcontext.h"
#include "hook/hookpeer.h"
#include "hook/screenshot.h"
#include "hook/screenstream.h"

#include "ipc/binarystreammessages.h"
#include "video/screenrecordformat.h"

#include <QCoreApplication>
#include <QImage>
#include <QMap>

#include <memory>
#include <utility>

namespace Pravik {

namespace Messages = BinaryStreamMessages;

namespace {

// The streams of this application by id; each removes itself when it has ended.
class ScreenStreams
{
public:
    // The peer is handed to every stream opened here.
    explicit ScreenStreams(HookPeer *peer)
        : m_peer(peer)
    {
    }
    // Destroying the registry deletes any stream still open.
    ~ScreenStreams() { closeAll(); }

    // Ids count up from 1 and are not handed out again. controller is the connection allowed to
    // steer the stream, and ownerId is the connection id named in recordScreen.
    ScreenStream *open(int controller, int ownerId)
    {
        const uint id = m_nextId++;
        auto *stream = new ScreenStream(m_peer, controller, ownerId, id);
        m_streams.insert(id, stream);
        // The stream itself is the context object, so this connection dies with it. deleteLater is
        // used because finished is emitted from inside the stream, which must not be deleted
        // mid-emission.
        QObject::connect(stream, &ScreenStream::finished, stream, [this](ScreenStream *done) {
            m_streams.remove(done->streamId());
            done->deleteLater();
        });
        return stream;
    }

    // Only the connection that opened a stream may steer it.
    ScreenStream *find(uint id, int controller) const
    {
        ScreenStream *stream = m_streams.value(id);
        // A stream asked for by another connection looks unknown: id 3 opened by connection 5 and
        // asked for by connection 7 gives null.
        return stream && stream->controller() == controller ? stream : nullptr;
    }

    QList<ScreenStream *> openedBy(int ownerId, int controller) const
    {
        QList<ScreenStream *> found;
        // A stream matches only when both the owner id and the asking connection agree.
        for (ScreenStream *stream : m_streams) {
            if (stream->ownerId() == ownerId && stream->controller() == controller)
                found << stream;
        }
        return found;
    }

    void inputHandled()
    {
        // std::as_const keeps the implicitly shared map from detaching while it is iterated.
        for (ScreenStream *stream : std::as_const(m_streams))
            stream->inputHandled();
    }

    void inputStarting()
    {
        for (ScreenStream *stream : std::as_const(m_streams))
            stream->inputStarting();
    }

    void closeAll()
    {
        // The map is emptied before the deletes, so the registry never holds a deleted stream. A
        // second call, from cleanup and then aboutToQuit, finds nothing to delete twice.
        const QMap<uint, ScreenStream *> streams = std::exchange(m_streams, {});
        qDeleteAll(streams);
    }

private:
    HookPeer *m_peer;
    QMap<uint, ScreenStream *> m_streams;
    // This is the next stream id, and it starts at 1.
    uint m_nextId = 1;
};

} // namespace

void registerVideoHandlers(HookContext &context)
{
    HookDispatcher &dispatcher = context.dispatcher();
    // One registry is shared by every handler and listener below, so it lives as long as any of
    // them does.
    auto streams = std::make_shared<ScreenStreams>(context.peer());
    // A runner that lets the application go stops reading; what it started ends with it.
    context.addCleanup([streams] {
        streams->closeAll();
        ScreenGrab::forgetPointer();
    });
    // A picture once each input action's events are handled, taken before the next action
    // runs: the video shows every step, at whatever pace the script goes.
    context.addInputListener([streams] { streams->inputHandled(); });
    // Each stream also hears when an action begins, the counterpart to inputHandled.
    context.addInputStartListener([streams] { streams->inputStarting(); });
    // Their last records leave while the connection still runs.
    if (QCoreApplication *application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, application, [streams] { streams->closeAll(); });

    // The picture as qCompress'ed BMP, its placement on the screen, density.
    dispatcher.registerCall(QStringLiteral("rawScreenshot"), [](const HookRequest &) {
        QRect geometry;
        // geometry receives where the grabbed image lies on the screen; a null image means there
        // is nothing to grab.
        const QImage image = ScreenGrab::grabApplication(&geometry);
        if (image.isNull())
            return HookCallResult::failure(QStringLiteral("The application has no screen to grab"));
        QVariantMap answer;
        answer.insert(QStringLiteral("image"), qCompress(ScreenGrab::fileBytes(image, "BMP")));
        // These six numbers form a 2D affine matrix: identity scale plus a translation to the
        // grabbed area's position. Geometry at (100, 50) gives [1, 0, 0, 1, 100, 50].
        answer.insert(QStringLiteral("transform"),
                      QVariantList{1.0, 0.0, 0.0, 1.0, double(geometry.x()), double(geometry.y())});
        answer.insert(QStringLiteral("density"), 1.0);
        return HookCallResult(QVariant(answer));
    });

    // (own application id of the capture's connection, format, options): (stream id, format).
    dispatcher.registerCall(Messages::RecordScreenName, [streams](const HookRequest &request) {
        // ok starts true only when there are at least two arguments, and toInt clears it for a
        // non-number. A missing first argument and a bad one therefore get the same failure.
        bool ok = request.args.size() >= 2;
        const int ownerId = ok ? request.args.at(0).toInt(&ok) : 0;
        if (!ok)
            return HookCallResult::failure(QStringLiteral("recordScreen needs a connection id and a format"));
        const uint format = request.args.at(1).toUInt(&ok);
        // Framed H.264 is the only format accepted.
        if (!ok || format != Video::ScreenRecordFormat::FramedH264)
            return HookCallResult::failure(QStringLiteral("Unsupported screen record format %1").arg(request.args.at(1).toString()));
        // A negative sender is refused, because the sender becomes the only connection allowed to
        // steer the stream.
        if (request.from < 0)
            return HookCallResult::failure(QStringLiteral("recordScreen must come from a capture's own connection"));
        ScreenStream *stream = streams->open(request.from, ownerId);
        // The reply repeats the format beside the new id.
        return HookCallResult(QVariant(QVariantList{stream->streamId(), uint(Video::ScreenRecordFormat::FramedH264)}));
    });

    dispatcher.registerSend(Messages::BytesReceivedName, [streams](const HookRequest &request) {
        uint id = 0;
        uint count = 0;
        // Malformed sends are dropped silently, since a send has no reply.
        if (!Messages::decodeBytesReceived(request.args, &id, &count))
            return;
        // Acknowledgements for unknown streams, or from a connection that did not open the stream,
        // are ignored.
        if (ScreenStream *stream = streams->find(id, request.from))
            stream->acknowledge(count);
    });

    dispatcher.registerSend(Messages::StopName, [streams](const HookRequest &request) {
        uint id = 0;
        if (!Messages::decodeStop(request.args, &id))
            return;
        if (ScreenStream *stream = streams->find(id, request.from))
            stream->stop();
    });

    // Pause and resume name the connection that opened the streams, not a stream.
    auto forStreamsOf = [streams](const HookRequest &request, void (ScreenStream::*action)()) {
        int ownerId = 0;
        if (!Messages::decodeConnectionId(request.args, &ownerId))
            return;
        // found is a separate list, so an action that ends a stream does not disturb this loop.
        const QList<ScreenStream *> found = streams->openedBy(ownerId, request.from);
        for (ScreenStream *stream : found)
            (stream->*action)();
    };
    dispatcher.registerSend(Messages::PauseName,
                            [forStreamsOf](const HookRequest &request) { forStreamsOf(request, &ScreenStream::pause); });
    dispatcher.registerSend(Messages::ResumeName,
                            [forStreamsOf](const HookRequest &request) { forStreamsOf(request, &ScreenStream::resume); });

    // This is a later call: the reply is sent once the stream has applied the options, which may
    // be after this handler returns.
    dispatcher.registerLaterCall(Messages::ConfigureName,
                                 [streams](const HookRequest &request, const HookDispatcher::Reply &reply) {
                                     Messages::Configure configure;
                                     if (!Messages::decodeConfigure(request.args, &configure)) {
                                         reply(HookCallResult::failure(QStringLiteral("Malformed configureBinaryStream")));
                                         return;
                                     }
                                     ScreenStream *stream = streams->find(configure.streamId, request.from);
                                     if (!stream) {
                                         reply(HookCallResult::failure(QStringLiteral("Unknown stream %1").arg(configure.streamId)));
                                         return;
                                     }
                                     // A failed configure answers with its error text; success
                                     // answers true.
                                     stream->configure(configure.options, [reply](const FunctionCallResult<void> &done) {
                                         reply(done.failed() ? HookCallResult::failure(done.errorText())
                                                             : HookCallResult(QVariant(true)));
                                     });
                                 });
}

} // namespace Pravik
