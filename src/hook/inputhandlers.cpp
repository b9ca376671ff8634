// The global functions (mouse and keyboard actions) on object 0, and screenshots.

#include "hook/globalclass.h"
#include "hook/hookarguments.h"
#include "hook/hookcontext.h"
#include "hook/hookpeer.h"
#include "hook/objectaccess.h"
#include "hook/qtbindings.h"
#include "hook/screenshot.h"
#include "objectmodel/method.h"
#include "objectmodel/recordformat.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QImage>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <deque>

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
    // The static bound methods are global functions named after their class, which a
    // script calls as QApplication.focusWidget().
    for (const QtBindings::Method *bound : QtBindings::instance().staticMethods()) {
        auto method = std::make_unique<Method>(nullptr, bound->id, bound->className + QLatin1Char('.') + bound->name, Method::Static);
        method->setReturnType(bound->returnType);
        for (int i = 0; i < bound->argumentTypes.size(); ++i)
            method->addArgument(bound->argumentTypes.at(i), bound->argumentNames.at(i));
        const std::vector<const Method *> one{method.get()};
        peer->sendToOwner(QStringLiteral("registerGlobalMethod"), {context.applicationId(), writeRecords(one)});
    }
}

// A static bound method: no input, so answered at once, with its value.
HookCallResult invokeStatic(HookContext &context, int methodId, const QVector<int> &argumentIds)
{
    const QtBindings::Method *bound = QtBindings::instance().method(methodId);
    if (!bound || !bound->binding.isStatic)
        return refused(context, QStringLiteral("The application has no global function with id %1").arg(methodId));
    QVector<QVariant> values;
    QVariant self;
    QVariant result;
    QString error;
    if (!ObjectAccess::argumentValues(context, argumentIds, &values, &error)
        || !QtBindings::call(*bound, self, values, &result, &error))
        return refused(context, error);
    return HookCallResult(result.isValid() ? context.valueReply(result) : QVariant());
}

// Input actions waiting for the event loop, each with the reply it owes. The events go out
// from the loop, not from within the request: a click that opens a modal dialog (or a
// menu's own loop) would otherwise hold the socket's handling until the dialog closes. A
// zero-interval timer rather than a posted event takes them there: posting wakes the loop
// through its event fd, a write and a read more per action.
class InputQueue : public QObject
{
public:
    explicit InputQueue(HookContext &context)
        : m_context(context)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, &InputQueue::runPending);
    }

    void add(InputAction action, HookDispatcher::Reply reply)
    {
        m_pending.push_back({std::move(action), std::move(reply)});
        m_timer.start();
    }

private:
    struct Pending
    {
        InputAction action;
        HookDispatcher::Reply reply;
    };

    void runPending()
    {
        // An action that runs a loop of its own may find more queued meanwhile; they run
        // in that loop, in order.
        while (!m_pending.empty()) {
            Pending next = std::move(m_pending.front());
            m_pending.pop_front();
            run(next);
        }
    }

    void run(const Pending &pending)
    {
        auto answered = std::make_shared<bool>(false);
        HookContext &context = m_context;
        const auto answer = [&context, answered, reply = pending.reply] {
            if (*answered)
                return;
            *answered = true;
            reply(HookCallResult(context.noObjectReply()));
            context.inputHandled();
        };
        // A loop the action runs (a modal dialog's, a menu's) is about to wait: the events
        // have been handled up to there, and the answer must not wait until it closes.
        QMetaObject::Connection nested;
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
            nested = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, answer);
        m_context.inputStarting();
        pending.action();
        disconnect(nested);
        // Now, not after what the events posted in turn (a repaint, queued signals): those
        // run before the loop reads the socket again, so the next request finds their effect
        // all the same, and meanwhile the answer is on its way.
        answer();
    }

    HookContext &m_context;
    QTimer m_timer;
    std::deque<Pending> m_pending;
};

// Answered once the action's events have been handled, so the state they change is there
// for the next request, with ["", last error] as for an object's method without a result:
// the runner has no "getLastError" to ask.
void invokeGlobal(HookContext &context, const GlobalClass &globals, InputQueue &queue, const HookRequest &request,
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
    // Every global function called, also one that is refused, is an input action to the
    // runner: each is followed by one inputHandled(), which numbers the trace's pictures alike
    // on both ends.
    if (QtBindings::isBoundId(methodId)) {
        const HookCallResult result = invokeStatic(context, methodId, argumentIds);
        reply(result.value().isValid() ? result : HookCallResult(context.noObjectReply()));
        context.inputHandled();
        return;
    }
    const PreparedInput prepared = globals.prepare(context, methodId, argumentIds);
    if (prepared.failed()) {
        context.setLastError(prepared.errorText());
        reply(HookCallResult(context.noObjectReply()));
        context.inputHandled();
        return;
    }
    queue.add(prepared.value(), reply);
}

} // namespace

void registerInputHandlers(HookContext &context)
{
    HookDispatcher &dispatcher = context.dispatcher();
    auto globals = std::make_shared<const GlobalClass>();
    // Owns the queued input: events still waiting when the hook goes are dropped with it.
    auto queue = std::make_shared<InputQueue>(context);

    const HookDispatcher::CallHandler memberInvoke = dispatcher.callHandler(QStringLiteral("invoke"));
    dispatcher.registerLaterCall(QStringLiteral("invoke"), [&context, globals, queue, memberInvoke](const HookRequest &request,
                                                                                               const HookDispatcher::Reply &reply) {
        bool ok = false;
        if (!request.args.isEmpty() && request.args.first().toInt(&ok) == ObjectRegistry::GlobalObjectId && ok) {
            invokeGlobal(context, *globals, *queue, request, reply);
            return;
        }
        if (!memberInvoke) {
            reply(HookCallResult::failure(QStringLiteral("Unknown function invoke")));
            return;
        }
        reply(memberInvoke(request));
    });

    // The runner takes global functions only once it has read the classes, and says "initDone"
    // right after; it says "initDone" on registration too, before any classes, when it would
    // drop them. So they go out once per reading of the classes: once for each new owner.
    auto classesRead = std::make_shared<bool>(false);
    const HookDispatcher::CallHandler allClasses = dispatcher.callHandler(QStringLiteral("allClasses"));
    dispatcher.registerCall(QStringLiteral("allClasses"), [classesRead, allClasses](const HookRequest &request) {
        if (!allClasses)
            return HookCallResult::failure(QStringLiteral("Unknown function allClasses"));
        *classesRead = true;
        return allClasses(request);
    });
    const HookDispatcher::SendHandler initDone = dispatcher.sendHandler(QStringLiteral("initDone"));
    dispatcher.registerSend(QStringLiteral("initDone"), [&context, globals, initDone, classesRead](const HookRequest &request) {
        if (initDone)
            initDone(request);
        if (!*classesRead)
            return;
        *classesRead = false;
        announceGlobalMethods(context, *globals);
    });

    dispatcher.registerCall(QStringLiteral("desktopScreenshot"), [&context](const HookRequest &) {
        QRect geometry;
        const QImage image = ScreenGrab::grabScreen(&geometry);
        if (image.isNull())
            return refused(context, QStringLiteral("The application has no screen to grab"));
        QVariantMap answer;
        answer.insert(QStringLiteral("image"), image);
        answer.insert(QStringLiteral("geometry"), geometry);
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
        const QImage image = ScreenGrab::grabObject(object, &error);
        if (image.isNull())
            return refused(context, error);
        return HookCallResult(QVariant(image));
    });
}

} // namespace Pravik
