// What the application inspector asks of the application: spying on and off, picking by
// click, the object tree one level at a time, property values as text, table contents and
// whether an object can be highlighted.

#include "hook/coveragecollector.h"
#include "hook/highlighter.h"
#include "hook/hookarguments.h"
#include "hook/hookcontext.h"
#include "hook/hookpeer.h"
#include "hook/objectaccess.h"
#include "hook/objectbounds.h"
#include "hook/objectfinder.h"
#include "hook/realname.h"
#include "hook/screenshot.h"
#include "hook/spypicker.h"
#include "shared/uiabstraction/recordwriter.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QDataStream>
#include <QHash>
#include <QImage>
#include <QLoggingCategory>

#include <memory>
#include <QIODevice>

namespace Pravik {

namespace {

// Logs the name of each object picked by click.
Q_LOGGING_CATEGORY(lcSpy, "pravik.hook.spy")

struct SpyState
{
    // Names as the finding requests give them: the same object map and descriptors.
    ObjectFinder finder;
    // Shared with the picker, which draws on it. reset() clears it.
    Highlighter highlighter;
    // Created only in registerSpyHandlers, after the state exists, because the picker's callback
    // needs a weak reference to that state.
    std::unique_ptr<SpyPicker> picker;
    // Describes objects for snapshots the way coverage does; never started, sends nothing.
    CoverageCollector describer{[](int, const QByteArray &) {}};
    // spying and inspecting are set only by the runner's messages and cleared by reset().
    bool spying = false;
    bool inspecting = false;

    // Turns picking and blocking off, removes any highlight and clears both flags. It runs on
    // stopSpying and at cleanup.
    void reset()
    {
        if (picker) {
            picker->setPicking(false);
            picker->setBlocking(false);
        }
        highlighter.clear();
        spying = false;
        inspecting = false;
    }
};

using State = std::shared_ptr<SpyState>;

// A refusal answers with a null value rather than a failure: the reason goes to the context's last
// error.
HookCallResult refused(HookContext &context, const QString &error)
{
    context.setLastError(error);
    return HookCallResult(QVariant());
}

// Reads argument 0 as an object id and resolves it through ObjectAccess. It returns null, with
// *error set, when the id cannot be read or names no live object.
QObject *objectById(HookContext &context, HookArguments &args, QString *error)
{
    int id = 0;
    if (!args.readInt(0, &id)) {
        *error = args.errorText();
        return nullptr;
    }
    QObject *object = nullptr;
    return ObjectAccess::liveObject(context, id, &object, error) ? object : nullptr;
}

QObjectList visibleChildren(QObject *object)
{
    QObjectList children;
    // A null object stands for the application itself, whose children are its top-level objects.
    const QObjectList all = object ? ObjectFinder::childrenOf(object) : ObjectAccess::topLevelObjects();
    for (QObject *child : all) {
        if (!ObjectFinder::isInternal(child))
            children.append(child);
    }
    return children;
}

// The real name of each child, as RealName::of gives it. Siblings share their window and
// container, whose names are made once for all of them rather than once per child.
QString childName(const ObjectFinder &finder, QObject *child, QHash<QObject *, ObjectName> *relatives,
                  const ObjectFinder::Snapshot &snapshot)
{
    // The callback names the child's relatives. The hash keeps each relative's name, so siblings
    // that share a window pay for it once per request.
    ObjectName name = RealName::nameWithoutOccurrence(finder, child, [&finder, relatives](QObject *relative) {
        auto found = relatives->constFind(relative);
        if (found == relatives->constEnd())
            found = relatives->insert(relative, RealName::nameOf(finder, relative));
        return found.value();
    });
    QString error;
    // An occurrence is added only when several objects fit the name. For example, with three
    // objects fitting and the child at index 1, it gets occurrence "2". A child that is the only
    // fit, or is not among the fits, keeps the name without one.
    const QObjectList fitting = finder.candidates(name, &error, snapshot);
    const int index = fitting.indexOf(child);
    if (fitting.size() > 1 && index >= 0)
        name.setProperty(ObjectName::Property::text(QStringLiteral("occurrence"), QString::number(index + 1)));
    return name.toString();
}

QByteArray childRecords(const ObjectFinder &finder, QObject *parent)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    // The version is fixed so that the reader decodes strings and bytes in the same layout.
    stream.setVersion(3);
    QHash<QObject *, ObjectName> relatives;
    // One walk of the application for all the children's occurrences.
    const ObjectFinder::Snapshot snapshot = ObjectFinder::Snapshot::take();
    for (QObject *child : visibleChildren(parent)) {
        // Each record holds the name, the type name, then 1 when the child has visible children of
        // its own and 1 when it has bounds on screen, that is, when it can be highlighted.
        stream << childName(finder, child, &relatives, snapshot) << ObjectFinder::typeName(child)
               << quint8(visibleChildren(child).isEmpty() ? 0 : 1) << quint8(globalBoundsOf(child).isNull() ? 0 : 1);
    }
    return data;
}

// The model whose contents a table request reads: an item view's, or the model itself.
QAbstractItemModel *tableModelOf(QObject *object)
{
    // A view without a model gives null here, and the request is then refused as not a table.
    if (auto *view = qobject_cast<QAbstractItemView *>(object))
        return view->model();
    return qobject_cast<QAbstractItemModel *>(object);
}

QVariantMap tableContents(QAbstractItemModel *model)
{
    // Only the rows and columns under the model's root are read. Children of items are not.
    const int rows = model->rowCount();
    const int columns = model->columnCount();
    QStringList headers;
    for (int column = 0; column < columns; ++column)
        headers.append(model->headerData(column, Qt::Horizontal).toString());
    QStringList cells;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column)
            cells.append(model->index(row, column).data().toString());
    }
    QVariantMap table;
    table.insert(QStringLiteral("rows"), rows);
    table.insert(QStringLiteral("columns"), columns);
    table.insert(QStringLiteral("headers"), headers);
    table.insert(QStringLiteral("cells"), cells);
    return table;
}

// A value as the inspector shows it: geometry spelled out, where the finder's comparison
// text has nothing to compare.
QString valueText(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        // For example, a rectangle at 10,20 that is 30 wide and 40 high reads "10,20 30x40".
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    case QMetaType::QRectF: {
        const QRectF r = value.toRectF();
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    case QMetaType::QSize:
        return QStringLiteral("%1x%2").arg(value.toSize().width()).arg(value.toSize().height());
    case QMetaType::QSizeF:
        return QStringLiteral("%1x%2").arg(value.toSizeF().width()).arg(value.toSizeF().height());
    case QMetaType::QPoint:
        return QStringLiteral("%1,%2").arg(value.toPoint().x()).arg(value.toPoint().y());
    case QMetaType::QPointF:
        return QStringLiteral("%1,%2").arg(value.toPointF().x()).arg(value.toPointF().y());
    default:
        return ObjectFinder::valueText(value);
    }
}

// The finding requests keep their own finder; what the runner sends them about names is
// what the inspector's names must follow too.
void followNaming(HookContext &context, const State &state)
{
    HookDispatcher &dispatcher = context.dispatcher();
    // The handler registered before this one, if there is one, is kept and called first.
    // Registration order therefore decides whether both finders receive the map.
    const HookDispatcher::SendHandler setObjectMap = dispatcher.sendHandler(QStringLiteral("setObjectMap"));
    dispatcher.registerSend(QStringLiteral("setObjectMap"), [state, setObjectMap](const HookRequest &request) {
        if (setObjectMap)
            setObjectMap(request);
        QString error;
        if (!request.args.isEmpty())
            state->finder.setObjectMap(request.args.first().toString(), &error);
    });
}

void registerSpying(HookContext &context, const State &state)
{
    HookDispatcher &dispatcher = context.dispatcher();
    dispatcher.registerSend(QStringLiteral("startSpying"), [state](const HookRequest &) { state->spying = true; });
    dispatcher.registerSend(QStringLiteral("stopSpying"), [state](const HookRequest &) { state->reset(); });
    dispatcher.registerSend(QStringLiteral("inspecting"), [state](const HookRequest &request) {
        state->inspecting = !request.args.isEmpty() && request.args.first().toBool();
    });
    dispatcher.registerSend(QStringLiteral("spyGUI"), [state](const HookRequest &request) {
        // picker is created before any handler is registered, so it is never null here.
        state->picker->setPicking(!request.args.isEmpty() && request.args.first().toBool());
    });
    dispatcher.registerSend(QStringLiteral("blockGUI"), [state](const HookRequest &request) {
        state->picker->setBlocking(!request.args.isEmpty() && request.args.first().toBool());
    });
}

void registerQueries(HookContext &context, const State &state)
{
    HookDispatcher &dispatcher = context.dispatcher();
    dispatcher.registerCall(QStringLiteral("spyObjects"), [&context, state](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        QString name;
        if (!args.readString(0, &name))
            return HookCallResult::failure(args.errorText());
        QObject *parent = nullptr;
        // An empty name asks for the application's top-level objects.
        if (!name.isEmpty()) {
            QString error;
            parent = state->finder.find(name, &error);
            if (!parent)
                return refused(context, error);
        }
        return HookCallResult(QVariant(childRecords(state->finder, parent)));
    });
    dispatcher.registerCall(QStringLiteral("supportsHighlight"), [&context](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        QString error;
        QObject *object = objectById(context, args, &error);
        if (!object)
            return refused(context, error);
        // True when the object has bounds on screen, the same test childRecords uses for its
        // highlight byte.
        return HookCallResult(QVariant(!globalBoundsOf(object).isNull()));
    });
    dispatcher.registerCall(QStringLiteral("spyRealName"), [&context, state](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        QString error;
        QObject *object = objectById(context, args, &error);
        if (!object)
            return refused(context, error);
        return HookCallResult(QVariant(RealName::of(state->finder, object)));
    });
    // Each value as [text], or [] when it is null: one request for all the properties an
    // inspector shows at once.
    dispatcher.registerCall(QStringLiteral("spyPropertyValues"), [&context](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        QString error;
        QObject *object = objectById(context, args, &error);
        if (!object)
            return refused(context, error);
        // Names come from argument 1. Without it, the answer is an empty list.
        const QStringList names = request.args.size() > 1 ? request.args.at(1).toStringList() : QStringList();
        QVariantList values;
        for (const QString &name : names) {
            const QVariant value = object->property(name.toUtf8().constData());
            // A property that holds a null object pointer also counts as null, so it reads []
            // rather than a text.
            const bool isNull = !value.isValid()
                                || (value.canConvert<QObject *>() && !value.value<QObject *>());
            if (isNull)
                values.append(QVariant(QVariantList()));
            else
                values.append(QVariant(QVariantList{valueText(value)}));
        }
        return HookCallResult(QVariant(values));
    });
    dispatcher.registerCall(QStringLiteral("spyDesktopScreenshot"), [&context](const HookRequest &) {
        QRect geometry;
        // On a platform whose desktop grab returns nothing the image is null, and the request is
        // refused.
        const QImage image = ScreenGrab::grabScreen(&geometry);
        if (image.isNull())
            return refused(context, QStringLiteral("The application has no screen to grab"));
        QVariantMap answer;
        // The picture travels as PNG bytes, with the desktop rectangle beside it.
        answer.insert(QStringLiteral("image"), ScreenGrab::fileBytes(image, "PNG"));
        answer.insert(QStringLiteral("geometry"), geometry);
        return HookCallResult(QVariant(answer));
    });
    dispatcher.registerCall(QStringLiteral("spyGrabObject"), [&context](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        QString error;
        QObject *object = objectById(context, args, &error);
        if (!object)
            return refused(context, error);
        const QImage image = ScreenGrab::grabObject(object, &error);
        if (image.isNull())
            return refused(context, error);
        return HookCallResult(QVariant(ScreenGrab::fileBytes(image, "PNG")));
    });
    // The object and what is inside it as one element record (with the subtree), for the
    // inspector's object dumps. The option text is for later kinds of snapshot; none is
    // known yet, so any other than empty is refused rather than ignored.
    dispatcher.registerCall(QStringLiteral("spySnapshot"), [&context, state](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        QString error;
        QObject *object = objectById(context, args, &error);
        if (!object)
            return refused(context, error);
        QString option;
        // The option is optional: argument 1 is read only when it is present.
        if (args.count() > 1 && !args.readString(1, &option))
            return HookCallResult::failure(args.errorText());
        if (!option.isEmpty())
            return refused(context, QStringLiteral("Unknown snapshot option '%1'").arg(option));
        const std::unique_ptr<UIAbstraction::UIElement> element =
            state->describer.snapshot(object, [state](QObject *named) { return RealName::of(state->finder, named); });
        return HookCallResult(QVariant(UIAbstraction::RecordWriter::elementAdded(*element, true)));
    });
    dispatcher.registerCall(QStringLiteral("spyTableContents"), [&context](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        QString error;
        QObject *object = objectById(context, args, &error);
        if (!object)
            return refused(context, error);
        QAbstractItemModel *model = tableModelOf(object);
        if (!model)
            return refused(context, QStringLiteral("%1 is not a table").arg(ObjectFinder::typeName(object)));
        return HookCallResult(QVariant(tableContents(model)));
    });
}

} // namespace

void registerSpyHandlers(HookContext &context)
{
    // The handlers hold the state strongly, so it lives as long as they do. The picker, which the
    // state owns, holds only a weak reference, so the state does not keep itself alive.
    auto state = std::make_shared<SpyState>();
    std::weak_ptr<SpyState> weak = state;
    state->picker = std::make_unique<SpyPicker>(&state->highlighter, [&context, weak](QObject *object) {
        const State alive = weak.lock();
        if (!alive)
            return;
        const QString name = RealName::of(alive->finder, object);
        qCDebug(lcSpy).noquote() << "picked" << name;
        // The picked object's real name goes to the owner as "objectPicked".
        context.peer()->sendToOwner(QStringLiteral("objectPicked"), {name});
    });
    followNaming(context, state);
    registerSpying(context, state);
    registerQueries(context, state);
    // Cleanup also holds a weak reference, so it does nothing once the handlers have released the
    // state.
    context.addCleanup([weak] {
        if (const State alive = weak.lock())
            alive->reset();
    });
}

} // namespace Pravik
