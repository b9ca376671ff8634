// The global functions (mouse and keyboard actions) on object 0, and screenshots.

#include "hook/globalclass.h"
#include "hook/hookarguments.h"
#include "hook/hookcontext.h"
#include "hook/hookpeer.h"
#include "hook/objectaccess.h"
#include "hook/screenshot.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QObject>
#include <QVariantMap>

#include <memory>

namespace Pravik {

namespace {

HookCallResult refused(HookContext &context, const QString &error)
{
    context.setLastError(error);
    return HookCallResult(QVariant());
}

void announceGlobalMethods(HookContext &context, const GlobalClass &globals)
{
    HookPeer *peer = context.peer();
    if (!peer)
        return;
    const QVector<QByteArray> records = globals.methodRecords();
    for (const QByteArray &record : records)
        peer->sendToOwner(QStringLiteral("registerGlobalMethod"), {context.applicationId(), record});
}

// Held until the action's events have been handled, so the state they change is there for
// the next request. The events go out from the event loop, not from within the request: a
// click that opens a modal dialog (or a menu's own loop) would otherwise hold the socket's
// handling until the dialog closes.
class PendingInput
{
public:
    PendingInput(HookContext &context, HookDispatcher::Reply reply)
        : m_context(context)
        , m_reply(std::move(reply))
    {
    }

    void run(const InputAction &action, QObject *queue, const std::shared_ptr<PendingInput> &self)
    {
        // Taken only by a loop the action runs (a modal dialog's): the events have been
        // handled up to the dialog, and the reply must not wait until it closes.
        QMetaObject::invokeMethod(queue, [self] {
            if (self->m_running)
                self->answer();
        }, Qt::QueuedConnection);
        m_running = true;
        action();
        m_running = false;
        // After what the events posted in turn (queued signals, deferred layouts).
        QMetaObject::invokeMethod(queue, [self] { self->answer(); }, Qt::QueuedConnection);
    }

    void answer()
    {
        if (m_answered)
            return;
        m_answered = true;
        m_reply(HookCallResult(m_context.noObjectReply()));
    }

private:
    HookContext &m_context;
    HookDispatcher::Reply m_reply;
    bool m_running = false;
    bool m_answered = false;
};

// The answer is ["", last error], as for an object's method without a result, so the
// runner has no "getLastError" to ask.
void invokeGlobal(HookContext &context, const GlobalClass &globals, QObject *queue, const HookRequest &request,
                  const HookDispatcher::Reply &reply)
{
    HookArguments args(request.name, request.args);
    int methodId = 0;
    QVector<int> argumentIds;
    if (!args.readInt(1, &methodId) || !args.readIntsFrom(2, &argumentIds)) {
        reply(HookCallResult::failure(args.errorText()));
        return;
    }
    context.setLastError(QString());
    const PreparedInput prepared = globals.prepare(context, methodId, argumentIds);
    if (prepared.failed()) {
        context.setLastError(prepared.errorText());
        reply(HookCallResult(context.noObjectReply()));
        return;
    }
    const InputAction action = prepared.value();
    auto pending = std::make_shared<PendingInput>(context, reply);
    QMetaObject::invokeMethod(queue, [action, queue, pending] { pending->run(action, queue, pending); }, Qt::QueuedConnection);
}

QByteArray bmpBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

} // namespace

void registerInputHandlers(HookContext &context)
{
    HookDispatcher &dispatcher = context.dispatcher();
    auto globals = std::make_shared<const GlobalClass>();
    // Owns the queued input: events still waiting when the hook goes are dropped with it.
    auto queue = std::make_shared<QObject>();

    const HookDispatcher::CallHandler memberInvoke = dispatcher.callHandler(QStringLiteral("invoke"));
    dispatcher.registerLaterCall(QStringLiteral("invoke"), [&context, globals, queue, memberInvoke](const HookRequest &request,
                                                                                               const HookDispatcher::Reply &reply) {
        bool ok = false;
        if (!request.args.isEmpty() && request.args.first().toInt(&ok) == ObjectRegistry::GlobalObjectId && ok) {
            invokeGlobal(context, *globals, queue.get(), request, reply);
            return;
        }
        if (!memberInvoke) {
            reply(HookCallResult::failure(QStringLiteral("Unknown function invoke")));
            return;
        }
        reply(memberInvoke(request));
    });

    // The runner takes global functions only once it has read the classes, which "initDone"
    // follows; every new owner hears them again.
    const HookDispatcher::SendHandler initDone = dispatcher.sendHandler(QStringLiteral("initDone"));
    dispatcher.registerSend(QStringLiteral("initDone"), [&context, globals, initDone](const HookRequest &request) {
        if (initDone)
            initDone(request);
        announceGlobalMethods(context, *globals);
    });

    dispatcher.registerCall(QStringLiteral("desktopScreenshot"), [&context](const HookRequest &) {
        QRect geometry;
        const QImage image = Screenshot::grabScreen(&geometry);
        if (image.isNull())
            return refused(context, QStringLiteral("The application has no screen to grab"));
        QVariantMap answer;
        answer.insert(QStringLiteral("image"), image);
        answer.insert(QStringLiteral("geometry"), geometry);
        return HookCallResult(QVariant(answer));
    });

    // For recording: the picture as qCompress'ed BMP, its placement on the screen, density.
    dispatcher.registerCall(QStringLiteral("rawScreenshot"), [](const HookRequest &) {
        QRect geometry;
        const QImage image = Screenshot::grabScreen(&geometry);
        if (image.isNull())
            return HookCallResult::failure(QStringLiteral("The application has no screen to grab"));
        QVariantMap answer;
        answer.insert(QStringLiteral("image"), qCompress(bmpBytes(image)));
        answer.insert(QStringLiteral("transform"), QVariantList{1.0, 0.0, 0.0, 1.0, double(geometry.x()), double(geometry.y())});
        answer.insert(QStringLiteral("density"), 1.0);
        return HookCallResult(QVariant(answer));
    });

    dispatcher.registerCall(QStringLiteral("grabObject"), [&context](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        int id = 0;
        if (!args.readInt(0, &id))
            return HookCallResult::failure(args.errorText());
        QObject *object = nullptr;
        QString error;
        if (!ObjectAccess::liveObject(context, id, &object, &error))
            return refused(context, error);
        const QImage image = Screenshot::grabObject(object, &error);
        if (image.isNull())
            return refused(context, error);
        return HookCallResult(QVariant(image));
    });
}

} // namespace Pravik
