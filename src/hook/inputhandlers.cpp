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

// The events go out from the event loop after the reply: a click that opens a modal dialog
// must not hold the reply until the dialog closes. Requests that follow arrive through the
// same loop, after these events.
HookCallResult invokeGlobal(HookContext &context, const GlobalClass &globals, QObject *queue, const HookRequest &request)
{
    HookArguments args(request.name, request.args);
    int methodId = 0;
    QVector<int> argumentIds;
    if (!args.readInt(1, &methodId) || !args.readIntsFrom(2, &argumentIds))
        return HookCallResult::failure(args.errorText());
    context.setLastError(QString());
    const PreparedInput prepared = globals.prepare(context, methodId, argumentIds);
    if (prepared.failed())
        return refused(context, prepared.errorText());
    const InputAction action = prepared.value();
    QMetaObject::invokeMethod(queue, [action] { action(); }, Qt::QueuedConnection);
    // No answer with the last error here: the runner then asks "getLastError", which this
    // loop takes after the events have gone out, so the script goes on once its action has
    // had its effect (a test that ends right after "Save" still saves).
    return HookCallResult(QVariant());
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
    dispatcher.registerCall(QStringLiteral("invoke"), [&context, globals, queue, memberInvoke](const HookRequest &request) {
        bool ok = false;
        if (!request.args.isEmpty() && request.args.first().toInt(&ok) == ObjectRegistry::GlobalObjectId && ok)
            return invokeGlobal(context, *globals, queue.get(), request);
        if (!memberInvoke)
            return HookCallResult::failure(QStringLiteral("Unknown function invoke"));
        return memberInvoke(request);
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
