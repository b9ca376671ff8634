// Finding objects by name, readiness, items of containers, highlighting and bounds, and the
// object map, naming scheme and descriptor data the runner sends.

#include "hook/highlighter.h"
#include "hook/hookarguments.h"
#include "hook/hookcontext.h"
#include "hook/hookwarning.h"
#include "hook/itemlookup.h"
#include "hook/objectaccess.h"
#include "hook/objectbounds.h"
#include "hook/objectdescriptors.h"
#include "hook/objectfinder.h"
#include "hook/readiness.h"
#include "hook/realname.h"
#include "hook/screenrectangle.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <memory>

namespace Pravik {

namespace {

Q_LOGGING_CATEGORY(lcFinding, "pravik.hook.finding")

struct FindingState
{
    ObjectFinder finder;
    ItemLookup items;
    Readiness readiness;
    Highlighter highlighter;
    // Owns the timers of readiness answers that wait for an object to settle, so that they
    // go with the state.
    QObject settling;
    int namingScheme = 0;
    // Whether the runner's descriptor data has replaced the built-in descriptors yet.
    bool runnerDescriptors = false;
    // Problems already reported, so a file sent again is not reported again.
    QSet<QString> descriptorProblems;
    // Each answer is a rectangle of its own, so one a script still holds keeps its values;
    // the oldest go once there are many (a script that kept one that long reads a
    // destroyed object, not a wrong rectangle).
    static constexpr int MaximumRectangles = 256;
    QObject boundsOwner;
    QList<ScreenRectangle *> rectangles;

    void reset()
    {
        items.clear();
        readiness.clear();
        highlighter.clear();
        qDeleteAll(rectangles);
        rectangles.clear();
        // The next test sends its own.
        finder.setDescriptors(ObjectDescriptors::defaults());
        runnerDescriptors = false;
    }
};

using State = std::shared_ptr<FindingState>;

HookCallResult refused(HookContext &context, const QString &error)
{
    context.setLastError(error);
    return HookCallResult(QVariant());
}

// The object a request names first: a name (the plain requests) or an id (their "2" forms).
QObject *target(HookContext &context, const State &state, HookArguments &args, bool byId, QString *error,
                ObjectFinder::Reason reason = ObjectFinder::Reason::WithClosest)
{
    if (byId) {
        int id = 0;
        if (!args.readInt(0, &id))
            return nullptr;
        QObject *object = nullptr;
        if (!ObjectAccess::liveObject(context, id, &object, error))
            return nullptr;
        return object;
    }
    QString name;
    if (!args.readString(0, &name))
        return nullptr;
    return state->finder.find(name, error, reason);
}

HookCallResult readyAnswer(HookContext &context, const State &state, QObject *object, const Readiness::Verdict &verdict)
{
    if (verdict.state != Readiness::State::Ready)
        return refused(context, QStringLiteral("Object %1 is not ready: %2")
                                    .arg(RealName::of(state->finder, object), verdict.reason));
    return HookCallResult(context.reference(object));
}

// Answers at once, or, for an object that moved within the settle time, once it has come
// to rest: the runner's next poll comes only after its pause, so waiting here is what makes
// an object that is about to come to rest ready in one poll. A place that changes once more
// while it settles (a layout's second pass) is waited out too, up to a few settle times;
// an object that goes on moving past that is refused as still moving.
void answerReadiness(HookContext &context, const State &state, QObject *object, const HookDispatcher::Reply &reply,
                     int settleTimesLeft = 4)
{
    const Readiness::Verdict verdict = state->readiness.check(object, settleTimesLeft == 0);
    if (verdict.state != Readiness::State::Settling) {
        reply(readyAnswer(context, state, object, verdict));
        return;
    }
    const std::weak_ptr<FindingState> weak = state;
    const QPointer<QObject> guard(object);
    QTimer::singleShot(verdict.waitMs, Qt::PreciseTimer, &state->settling,
                       [&context, weak, guard, reply, settleTimesLeft] {
                           const State alive = weak.lock();
                           if (!alive)
                               return;
                           if (!guard) {
                               reply(refused(context, QStringLiteral("The object was destroyed while it settled")));
                               return;
                           }
                           answerReadiness(context, alive, guard, reply, settleTimesLeft - 1);
                       });
}

void registerFind(HookContext &context, const State &state)
{
    HookDispatcher &dispatcher = context.dispatcher();
    // A second argument false leaves the closest objects out of the reason: an existence
    // wait polls with it and asks objectNotFoundReason once, when it fails.
    dispatcher.registerCall(QStringLiteral("objectFind"), [&context, state](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        bool withClosest = true;
        if (request.args.size() > 1 && !args.readBool(1, &withClosest))
            return HookCallResult::failure(args.errorText());
        QString error;
        QObject *object = target(context, state, args, false, &error,
                                 withClosest ? ObjectFinder::Reason::WithClosest : ObjectFinder::Reason::Plain);
        if (!args.errorText().isEmpty())
            return HookCallResult::failure(args.errorText());
        if (!object)
            return refused(context, error);
        return HookCallResult(context.reference(object));
    });
    // The reason a name finds nothing, with the closest objects that exist; empty once it
    // finds one. The runner's waits poll with the plain reason and ask this once, when the
    // wait fails.
    dispatcher.registerCall(QStringLiteral("objectNotFoundReason"), [state](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        QString name;
        if (!args.readString(0, &name))
            return HookCallResult::failure(args.errorText());
        QString error;
        const QObject *object = state->finder.find(name, &error);
        return HookCallResult(QVariant(object ? QString() : error));
    });
    // Asked by waits only, on every poll: see objectNotFoundReason.
    for (const bool byId : {false, true}) {
        const QString name = byId ? QStringLiteral("objectReady2") : QStringLiteral("objectReady");
        dispatcher.registerLaterCall(name, [&context, state, byId](const HookRequest &request, const HookDispatcher::Reply &reply) {
            HookArguments args(request.name, request.args);
            QString error;
            QObject *object = target(context, state, args, byId, &error, ObjectFinder::Reason::Plain);
            if (!args.errorText().isEmpty())
                reply(HookCallResult::failure(args.errorText()));
            else if (!object)
                reply(refused(context, error));
            else
                answerReadiness(context, state, object, reply);
        });
    }
}

void registerItems(HookContext &context, const State &state)
{
    HookDispatcher &dispatcher = context.dispatcher();
    for (const bool byId : {false, true}) {
        for (const bool byText : {true, false}) {
            QString name = byText ? QStringLiteral("getObjectItemIfReady") : QStringLiteral("getObjectItemByRowColIfReady");
            if (byId)
                name += QLatin1Char('2');
            dispatcher.registerLaterCall(name, [&context, state, byId, byText](const HookRequest &request,
                                                                            const HookDispatcher::Reply &reply) {
                HookArguments args(request.name, request.args);
                QString text;
                int row = 0;
                int column = 0;
                if (byText ? !args.readString(1, &text) : (!args.readInt(1, &row) || !args.readInt(2, &column))) {
                    reply(HookCallResult::failure(args.errorText()));
                    return;
                }
                QString error;
                QObject *container = target(context, state, args, byId, &error, ObjectFinder::Reason::Plain);
                if (!args.errorText().isEmpty()) {
                    reply(HookCallResult::failure(args.errorText()));
                    return;
                }
                if (!container) {
                    reply(refused(context, error));
                    return;
                }
                QObject *item = byText ? state->items.byText(container, text, &error)
                                       : state->items.byRowColumn(container, row, column, &error);
                if (!item) {
                    reply(refused(context, QStringLiteral("%1 in %2").arg(error, RealName::of(state->finder, container))));
                    return;
                }
                answerReadiness(context, state, item, reply);
            });
        }
    }
}

void registerHighlight(HookContext &context, const State &state)
{
    HookDispatcher &dispatcher = context.dispatcher();
    // The answer is the highlighted rectangle as "x,y,width,height"; the option is how
    // long the frame stays, in milliseconds.
    dispatcher.registerCall(QStringLiteral("highlightObject"), [&context, state](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        int option = 0;
        QString error;
        QObject *object = target(context, state, args, true, &error);
        if (!args.errorText().isEmpty() || (args.count() > 1 && !args.readInt(1, &option)))
            return HookCallResult::failure(args.errorText());
        if (!object)
            return refused(context, error);
        const QRect bounds = globalBoundsOf(object);
        if (bounds.isNull())
            return refused(context, QStringLiteral("Cannot highlight %1: it is not shown").arg(RealName::of(state->finder, object)));
        state->highlighter.show(bounds, option);
        return HookCallResult(QVariant(QStringLiteral("%1,%2,%3,%4").arg(bounds.x()).arg(bounds.y()).arg(bounds.width()).arg(bounds.height())));
    });
    dispatcher.registerSend(QStringLiteral("clearHighlight"), [state](const HookRequest &) { state->highlighter.clear(); });
    dispatcher.registerCall(QStringLiteral("objectGlobalBounds"), [&context, state](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        QString error;
        QObject *object = target(context, state, args, true, &error);
        if (!args.errorText().isEmpty())
            return HookCallResult::failure(args.errorText());
        if (!object)
            return refused(context, error);
        if (state->rectangles.size() >= FindingState::MaximumRectangles)
            delete state->rectangles.takeFirst();
        auto *rectangle = new ScreenRectangle(&state->boundsOwner);
        rectangle->setRect(globalBoundsOf(object));
        state->rectangles.append(rectangle);
        return HookCallResult(context.reference(rectangle));
    });
}

void registerNaming(HookContext &context, const State &state)
{
    HookDispatcher &dispatcher = context.dispatcher();
    dispatcher.registerSend(QStringLiteral("setObjectMap"), [&context, state](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        QString text;
        QString error;
        if (!args.readString(0, &text)) {
            qCWarning(lcFinding).noquote() << args.errorText();
            return;
        }
        if (!state->finder.setObjectMap(text, &error)) {
            // A send has no answer: the script sees the reason when a lookup fails.
            context.setLastError(QStringLiteral("The object map from the runner was not taken: %1").arg(error));
            qCWarning(lcFinding).noquote() << context.lastError();
        }
    });
    dispatcher.registerSend(QStringLiteral("namingScheme"), [state](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        int scheme = 0;
        if (!args.readInt(0, &scheme)) {
            qCWarning(lcFinding).noquote() << args.errorText();
            return;
        }
        state->namingScheme = scheme;
    });
    // One descriptor file per message: the installation's first, then the user's. The first
    // replaces the built-in descriptors, each later one adds to them and overrides. A bad
    // file is left out; a bad first one leaves the built-in descriptors for the later ones
    // to add to, as the installation's file would have.
    dispatcher.registerSend(QStringLiteral("objectDescriptorData"), [state](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        QByteArray data;
        if (!args.readByteArray(0, &data)) {
            qCWarning(lcFinding).noquote() << args.errorText();
            return;
        }
        const FunctionCallResult<ObjectDescriptors> parsed = ObjectDescriptors::parse(data);
        const bool first = !state->runnerDescriptors;
        state->runnerDescriptors = true;
        if (parsed.failed()) {
            const QString problem = QStringLiteral("object descriptor data from the runner ignored: %1").arg(parsed.errorText());
            if (!state->descriptorProblems.contains(problem)) {
                state->descriptorProblems.insert(problem);
                writeHookWarning(problem);
            }
            return;
        }
        ObjectDescriptors descriptors = first ? ObjectDescriptors() : state->finder.descriptors();
        descriptors.merge(parsed.value());
        state->finder.setDescriptors(descriptors);
    });
    // The real name the hook gives the object a name stands for: the canonical, unique
    // multi-property form of any name a script may hold.
    dispatcher.registerCall(QStringLiteral("convertName"), [&context, state](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        QString name;
        QString scheme;
        if (!args.readString(0, &name) || (args.count() > 1 && !args.readString(1, &scheme)))
            return HookCallResult::failure(args.errorText());
        QString error;
        QObject *object = state->finder.find(name, &error);
        if (!object)
            return refused(context, error);
        return HookCallResult(QVariant(RealName::of(state->finder, object)));
    });
}

} // namespace

void registerFindingHandlers(HookContext &context)
{
    auto state = std::make_shared<FindingState>();
    state->finder.setItemLookup(&state->items);
    registerFind(context, state);
    registerItems(context, state);
    registerHighlight(context, state);
    registerNaming(context, state);
    std::weak_ptr<FindingState> weak = state;
    context.addCleanup([weak] {
        if (const State alive = weak.lock())
            alive->reset();
    });
}

} // namespace Pravik
