/*
 * Describes the application's interface as a tree of elements and counts how often each element's
 * events fire, sending every change as a record through the Send callback. Elements are widgets,
 * actions, windows, Qt Quick items that ToolkitSupport recognises, and the cells of item views.
 * start() installs an application event filter and queues top-level objects. processBatch(),
 * driven by a zero-interval single-shot timer, describes up to BatchSize queued objects per turn,
 * and each described object queues its own child elements, so parents are sent before children.
 * describe() connects the chosen signals to signalled(), which counts usage and schedules
 * refresh(); refresh() resends geometry, text, visibility and picture only when they differ from
 * what m_appearance holds. Ids are strings built from class names, object names and places among
 * siblings, so a dialog built again the same way maps to the same ids and keeps its usage counts,
 * which restart() does not clear.
 */
#include "hook/coveragecollector.h"

#include "hook/objectaccess.h"
#include "hook/objectfinder.h"
#include "hook/realname.h"
#include "hook/toolkitsupport.h"
#include "shared/uiabstraction/recordwriter.h"
#include "shared/uiabstraction/streamtype.h"
#include "shared/uiabstraction/uielement.h"
#include "hook/qtcompat.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QMenu>
#include <QMetaMethod>
#include <QWidget>
#include <QWindow>

namespace Pravik {

using UIAbstraction::ElementGeometry;
using UIAbstraction::RecordWriter;
using UIAbstraction::StandardType;
using UIAbstraction::StreamType;
using UIAbstraction::UIElement;
using UIAbstraction::UIEvent;

namespace {

// What a user sees an element as, and the events that make sense for it. Checked in order
// with inherits(), the most specific class first.
struct WidgetKind
{
    // Matched with QObject::inherits, so an application's own subclass takes the kind of its
    // nearest listed Qt ancestor.
    const char *className;
    const char *standardType;
    // Event names are keys into eventSignals(); kindOf() keeps only those for which the class has
    // a signal that really fires.
    QStringList events;
};

// Built once on first call. The first entry whose class the object inherits wins, so order
// matters: a QCheckBox also inherits QAbstractButton and would be a plain "button" if that entry
// came first, and QScrollBar must precede QAbstractSlider for the same reason.
const std::vector<WidgetKind> &widgetKinds()
{
    static const std::vector<WidgetKind> kinds = {
        {"QCheckBox", "checkbox", {"clicked", "toggled"}},
        {"QRadioButton", "radiobutton", {"clicked", "toggled"}},
        {"QAbstractButton", "button", {"clicked"}},
        {"QLineEdit", "textfield", {"textEdited", "returnPressed"}},
        {"QTextEdit", "textarea", {"textChanged"}},
        {"QPlainTextEdit", "textarea", {"textChanged"}},
        {"QAbstractSpinBox", "spinbox", {"editingFinished"}},
        {"QComboBox", "combobox", {"activated"}},
        {"QMenuBar", "menubar", {}},
        {"QMenu", "menu", {"shown"}},
        {"QTabBar", "tabbar", {"clicked", "selected"}},
        {"QTabWidget", "tabwidget", {"selected"}},
        {"QTableView", "table", {"clicked", "activated"}},
        {"QTreeView", "tree", {"clicked", "activated"}},
        {"QListView", "list", {"clicked", "activated"}},
        {"QScrollBar", "scrollbar", {"scrolled"}},
        {"QAbstractSlider", "slider", {"scrolled"}},
        {"QDialog", "dialog", {"accepted", "rejected"}},
        {"QMainWindow", "window", {}},
        {"QGroupBox", "groupbox", {}},
        {"QLabel", "label", {}},
        {"QStatusBar", "statusbar", {}},
        {"QToolBar", "toolbar", {}},
    };
    return kinds;
}

// Qt Quick types by the words in their class names; the hook does not link Qt Quick.
const std::vector<std::pair<const char *, const char *>> &quickKinds()
{
    // Matched by substring, first match wins: "RadioButton" must precede "Button", which it
    // contains, and "MenuItem" must precede "Menu". Likewise a class named "QQuickTextField"
    // contains "QQuickText", so "TextField" has to be checked earlier.
    static const std::vector<std::pair<const char *, const char *>> kinds = {
        {"CheckBox", "checkbox"}, {"RadioButton", "radiobutton"}, {"Switch", "checkbox"},
        {"Button", "button"},     {"TextField", "textfield"},     {"TextInput", "textfield"},
        {"TextArea", "textarea"}, {"TextEdit", "textarea"},       {"ComboBox", "combobox"},
        {"Slider", "slider"},     {"ListView", "list"},           {"TableView", "table"},
        {"TabBar", "tabbar"},     {"MenuItem", "menuitem"},       {"Menu", "menu"},
        {"Label", "label"},       {"QQuickText", "label"},        {"Window", "window"},
    };
    return kinds;
}

// The signals that say an event happened, by event; the first the class has is used.
const QHash<QString, QList<QByteArray>> &eventSignals()
{
    // Signatures are in the normalized form indexOfSignal() expects, and within each list the
    // earlier signature is preferred.
    static const QHash<QString, QList<QByteArray>> table = {
        {"clicked",
         {"clicked()", "clicked(bool)", "clicked(QModelIndex)", "tabBarClicked(int)", "clicked(QQuickMouseEvent*)"}},
        {"toggled", {"toggled(bool)", "toggled()"}},
        {"textEdited", {"textEdited(QString)", "textEdited()"}},
        {"returnPressed", {"returnPressed()"}},
        {"textChanged", {"textChanged()"}},
        {"editingFinished", {"editingFinished()"}},
        {"activated", {"activated(int)", "activated(QModelIndex)", "activated()"}},
        {"triggered", {"triggered(bool)", "triggered()"}},
        {"shown", {"aboutToShow()"}},
        {"selected", {"currentChanged(int)"}},
        {"scrolled", {"actionTriggered(int)", "moved()"}},
        {"accepted", {"accepted()"}},
        {"rejected", {"rejected()"}},
    };
    return table;
}

// Gives the method index of the first listed signature the class declares, skipping clones. For
// QAbstractButton, "clicked()" is a clone of "clicked(bool)", so the loop passes it and returns
// the index of "clicked(bool)". An unknown event name yields an empty list and so -1.
int signalIndex(const QMetaObject *meta, const QString &event)
{
    for (const QByteArray &signature : eventSignals().value(event)) {
        const int index = meta->indexOfSignal(signature.constData());
        // A signal with default arguments has clones ("clicked()" of "clicked(bool)") that are
        // never emitted themselves: connected by index, they would never fire.
        if (index >= 0 && !(meta->method(index).attributes() & QMetaMethod::Cloned))
            return index;
    }
    return -1;
}

// Texts a user reads on the element; editable texts are left out, as they change with use.
QString labelOf(QObject *object)
{
    // Actions, menus and group boxes are tested before the general widget case because menus and
    // group boxes are widgets too and would otherwise fall through to the empty result.
    if (auto *action = qobject_cast<QAction *>(object))
        return action->text();
    if (auto *menu = qobject_cast<QMenu *>(object))
        return menu->title();
    if (auto *box = qobject_cast<QGroupBox *>(object))
        return box->title();
    if (auto *widget = qobject_cast<QWidget *>(object)) {
        if (widget->isWindow())
            return widget->windowTitle();
        // The "text" property works for any subclass without a cast; every other non-window
        // widget, such as a line edit, yields an empty label.
        if (widget->inherits("QAbstractButton") || widget->inherits("QLabel"))
            return widget->property("text").toString();
        return QString();
    }
    // Anything that is neither a widget nor an action gets its label from the toolkit support, or
    // stays empty when no support claims it.
    if (ToolkitSupport *toolkit = ToolkitSupport::forObject(object))
        return toolkit->label(object);
    return QString();
}

QRect globalGeometryOf(QObject *object)
{
    // The top-left corner is mapped to screen coordinates while the size is kept: a widget at
    // (10,20) inside a window whose client area starts at (100,100) gives a rectangle starting at
    // (110,120).
    if (auto *widget = qobject_cast<QWidget *>(object))
        return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    if (ToolkitSupport *toolkit = ToolkitSupport::forObject(object))
        return toolkit->globalBounds(object);
    // Actions and unsupported objects get an empty rectangle.
    return QRect();
}

QStringList superclassesOf(const QObject *object)
{
    QStringList names;
    // Starts at the super class, so the object's own class is left out: a QPushButton gives
    // QAbstractButton, QWidget, QObject.
    for (const QMetaObject *meta = object->metaObject()->superClass(); meta; meta = meta->superClass())
        names << QString::fromLatin1(meta->className());
    return names;
}

} // namespace

CoverageCollector::CoverageCollector(Send send, QObject *parent)
    : QObject(parent)
    , m_send(std::move(send))
{
    // The slot is looked up by index so that connectEvents() can connect signals of any signature
    // to it with QMetaObject::connect; signalled() takes no arguments, so every signal's arguments
    // are simply dropped.
    m_signalledSlot = metaObject()->indexOfSlot("signalled()");
    // Single-shot with zero interval: each batch runs on a later turn of the event loop, so the
    // application keeps handling its own events between batches.
    m_batchTimer.setSingleShot(true);
    m_batchTimer.setInterval(0);
    connect(&m_batchTimer, &QTimer::timeout, this, &CoverageCollector::processBatch);
}

CoverageCollector::~CoverageCollector()
{
    // The filter is removed only while an application object still exists.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

void CoverageCollector::start()
{
    if (QCoreApplication *application = QCoreApplication::instance()) {
        // Removing before installing lets start() run again from restart() and still leave exactly
        // one filter.
        application->removeEventFilter(this);
        application->installEventFilter(this);
    }
    // Widgets with a parent widget are skipped here; enqueue() skips everything else that
    // isElement() rejects.
    for (QObject *top : ObjectAccess::topLevelObjects()) {
        auto *widget = qobject_cast<QWidget *>(top);
        // Popups and dialogs with a parent are described below it.
        if (widget && widget->parentWidget())
            continue;
        enqueue(top, QString());
    }
}

// Describes all pending work synchronously instead of waiting for the timer.
void CoverageCollector::flush()
{
    // Qt Quick items have no show event of their own: a walk finds those made since.
    for (QObject *top : ObjectAccess::topLevelObjects()) {
        auto *widget = qobject_cast<QWidget *>(top);
        if (!widget || !widget->parentWidget())
            enqueue(top, QString());
    }
    // Each batch may queue the children of what it described, and the loop goes on until none is
    // left.
    while (!m_pending.isEmpty())
        processBatch();
    // Qt Quick items move and change their texts without events the collector sees, and
    // elements that were hidden when described had no picture yet.
    for (auto it = m_ids.constBegin(); it != m_ids.constEnd(); ++it)
        refresh(it.key(), !m_appearance.value(it.value()).hasImage);
    // Scheduled refreshes are dropped because every described object has just been refreshed.
    m_refresh.clear();
}

void CoverageCollector::restart()
{
    // Connections from described objects and from the objects whose names were cached are dropped,
    // including the destroyed() handlers that would otherwise touch the cleared tables.
    for (auto it = m_ids.constBegin(); it != m_ids.constEnd(); ++it)
        disconnect(it.key(), nullptr, this, nullptr);
    for (auto it = m_relativeNames.constBegin(); it != m_relativeNames.constEnd(); ++it)
        disconnect(it.key(), nullptr, this, nullptr);
    // m_usage is not cleared, so counts carry over and describe() attaches them to the elements
    // sent again.
    m_ids.clear();
    m_sentIds.clear();
    m_signalEvents.clear();
    m_signalIndices.clear();
    m_relativeNames.clear();
    m_nameCounts.clear();
    m_pending.clear();
    m_queued.clear();
    m_appearance.clear();
    m_refresh.clear();
    start();
}

bool CoverageCollector::isElement(QObject *object) const
{
    if (!object)
        return false;
    // The class name comes from the most derived meta-object, so an application subclass of a Qt
    // private helper is excluded too.
    const QByteArray className = object->metaObject()->className();
    // Qt's own helpers (combo box popups, tool tips) are no part of the application's interface.
    if (className.contains("Private") || className == "QTipLabel" || className == "QRubberBand")
        return false;
    // Every widget and every action is an element, subject to the name checks above.
    if (object->isWidgetType() || qobject_cast<QAction *>(object))
        return true;
    // A widget's window is described as its widget.
    if (qobject_cast<QWindow *>(object))
        return !object->inherits("QWidgetWindow");
    // Any other object is an element only when a toolkit support recognises it.
    return ToolkitSupport::forObject(object) != nullptr;
}

QObjectList CoverageCollector::childElementsOf(QObject *object) const
{
    QObjectList result;
    // ObjectFinder decides which objects count as children; this only filters them.
    for (QObject *child : ObjectFinder::childrenOf(object)) {
        // Actions are items only where a menu shows them; as QObject children they are a
        // menu's own entry in its parent, separators and shortcuts.
        if (isElement(child) && !qobject_cast<QAction *>(child))
            result << child;
    }
    // A menu's items are its actions, wherever their QObject parents are.
    if (auto *menu = qobject_cast<QMenu *>(object)) {
        // Separators draw no item, and actions that open a submenu are left out.
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator() && !action->menu())
                result << action;
        }
    }
    return result;
}

QString CoverageCollector::idFor(QObject *object, const QString &parentId) const
{
    // A segment is the class name plus the object name ("QPushButton:ok"), else the action's text
    // ("QAction'Open"), else the place among siblings ("QLabel#2"). Joined with '/' this gives ids
    // like "QDialog:find/QLabel#2". Two siblings with the same class and object name get the same
    // id, and describe() then sends only one element for both.
    QString segment = QString::fromLatin1(object->metaObject()->className());
    if (!object->objectName().isEmpty()) {
        segment += QLatin1Char(':') + object->objectName();
    } else if (qobject_cast<QAction *>(object)) {
        segment += QLatin1Char('\'') + static_cast<QAction *>(object)->text();
    } else {
        // The place among siblings of the same class: stable while the interface is built the
        // same way, as a dialog is each time it opens.
        QObject *parent = ObjectFinder::parentOf(object);
        // Objects without a parent are counted among the top-level objects.
        const QObjectList siblings = parent ? ObjectFinder::childrenOf(parent) : ObjectAccess::topLevelObjects();
        int index = 0;
        for (QObject *sibling : siblings) {
            if (sibling == object)
                break;
            // Only earlier siblings with exactly the same meta-object and no object name count, so
            // adding a named sibling or one of another class does not shift the index.
            if (sibling->metaObject() == object->metaObject() && sibling->objectName().isEmpty())
                ++index;
        }
        segment += QLatin1Char('#') + QString::number(index);
    }
    return parentId.isEmpty() ? segment : parentId + QLatin1Char('/') + segment;
}

// Tri-state: Qt Quick items give nullopt. Callers compare with == true or == false, so an unknown
// state counts as neither shown nor hidden.
std::optional<bool> CoverageCollector::isOnScreen(QObject *object)
{
    if (auto *action = qobject_cast<QAction *>(object)) {
        // Only these draw their actions: a window holds actions for their shortcuts, unseen.
        for (QWidget *host : QtCompat::associatedWidgets(action)) {
            // An action counts as on screen when at least one visible host that draws it exists
            // and the action itself is visible.
            const bool draws = qobject_cast<QMenu *>(host) || host->inherits("QMenuBar") || host->inherits("QToolBar")
                               || host->inherits("QToolButton");
            if (draws && host->isVisible() && action->isVisible())
                return true;
        }
        return false;
    }
    if (auto *widget = qobject_cast<QWidget *>(object))
        return widget->isVisible();
    return std::nullopt;
}

QImage CoverageCollector::pictureOf(QObject *object) const
{
    QImage image;
    if (auto *action = qobject_cast<QAction *>(object)) {
        // A menu item is pictured as it shows in an open menu.
        for (QWidget *host : QtCompat::associatedWidgets(action)) {
            auto *menu = qobject_cast<QMenu *>(host);
            if (menu && menu->isVisible()) {
                // Only the part of the menu that the action's entry covers is grabbed; the first
                // visible menu among the hosts is used.
                image = menu->grab(menu->actionGeometry(action)).toImage();
                break;
            }
        }
    } else if (auto *widget = qobject_cast<QWidget *>(object)) {
        // A widget that is not shown has nothing on the screen to take.
        if (widget->isVisible())
            image = widget->grab().toImage();
    } else if (ToolkitSupport *toolkit = ToolkitSupport::forObject(object)) {
        QString error;
        // The error text is not used; a failed grab leaves a null image.
        image = toolkit->grab(object, &error);
    }
    // Scaled down only when one side exceeds ImageSize, keeping the aspect ratio: were ImageSize
    // 200, an 800×200 grab would become 200×50. Smaller images are kept as they are.
    if (image.width() > ImageSize || image.height() > ImageSize)
        image = image.scaled(ImageSize, ImageSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QString CoverageCollector::realNameOf(QObject *object)
{
    // Windows and containers are few and named in full, once; the elements inside them get the
    // occurrence among the elements named alike, counted in the order they are described.
    const auto relative = [this](QObject *other) {
        // A container's name is computed once and cached until that object is destroyed.
        auto found = m_relativeNames.find(other);
        if (found == m_relativeNames.end()) {
            found = m_relativeNames.insert(other, RealName::nameOf(m_finder, other));
            connect(other, &QObject::destroyed, this, [this, other] { m_relativeNames.remove(other); });
        }
        return found.value();
    };
    ObjectName name = RealName::nameWithoutOccurrence(m_finder, object, relative);
    // The counter is keyed by the name without occurrence and lives until restart(): the first
    // element with a given name gets no occurrence property, the second gets occurrence 2, the
    // third 3.
    const int occurrence = ++m_nameCounts[name.toString()];
    if (occurrence > 1)
        name.setProperty(ObjectName::Property::text(QStringLiteral("occurrence"), QString::number(occurrence)));
    return name.toString();
}

void CoverageCollector::enqueue(QObject *object, const QString &parentId)
{
    // m_queued keeps an object from being queued twice while it waits, and m_ids keeps a described
    // object from being queued again.
    if (!isElement(object) || m_ids.contains(object) || m_queued.contains(object))
        return;
    m_queued.insert(object);
    m_pending.enqueue({object, parentId});
    // Starting only when the timer is idle makes many enqueues within one turn share a single
    // batch.
    if (!m_batchTimer.isActive())
        m_batchTimer.start();
}

void CoverageCollector::processBatch()
{
    for (int done = 0; done < BatchSize && !m_pending.isEmpty(); ++done) {
        const Pending pending = m_pending.dequeue();
        // The entry is removed from m_queued before the test, so an entry whose pointer tests
        // false is just dropped.
        m_queued.remove(pending.object.data());
        if (pending.object)
            describe(pending);
    }
    // Refreshes wait until the queue is empty, so every element is added before changes to
    // elements are sent.
    if (m_pending.isEmpty())
        refreshPending();
    // The timer restarts while either queue still has work, and stops otherwise.
    if (!m_pending.isEmpty() || !m_refresh.isEmpty())
        m_batchTimer.start();
}

void CoverageCollector::scheduleRefresh(QObject *object)
{
    // m_refresh is a set, so repeated schedules for one object collapse into a single refresh.
    m_refresh.insert(object);
    if (!m_batchTimer.isActive())
        m_batchTimer.start();
}

void CoverageCollector::refreshPending()
{
    int done = 0;
    // At most BatchSize refreshes per turn. The entry is erased before refresh() runs, which
    // leaves the iterator valid.
    for (auto it = m_refresh.begin(); it != m_refresh.end() && done < BatchSize; ++done) {
        QObject *object = *it;
        it = m_refresh.erase(it);
        refresh(object, true);
    }
}

void CoverageCollector::refresh(QObject *object, bool withImage)
{
    const QString id = m_ids.value(object);
    // Objects that were never described, or whose id has no recorded appearance, are skipped.
    if (id.isEmpty() || !m_appearance.contains(id))
        return;
    Appearance &told = m_appearance[id];
    // An element that was hidden when described is announced as shown once, the first time it is
    // known to be on screen; an unknown state does not count.
    if (told.notShownYet && isOnScreen(object) == true) {
        told.notShownYet = false;
        m_send(int(StreamType::ShownChanged), RecordWriter::shownChanged(id, true));
    }
    const QRect geometry = globalGeometryOf(object);
    if (geometry != told.geometry) {
        told.geometry = geometry;
        m_send(int(StreamType::GeometryChanged), RecordWriter::geometryChanged(id, {geometry, false}));
    }
    const QString text = labelOf(object);
    if (text != told.text) {
        told.text = text;
        m_send(int(StreamType::TextChanged), RecordWriter::textChanged(id, text));
    }
    // Pictures are retaken only when images are enabled, the caller asks for one and the element
    // has events; a null grab keeps the earlier picture.
    if (m_images && withImage && told.actionable) {
        const QImage image = pictureOf(object);
        if (!image.isNull()) {
            told.hasImage = true;
            m_send(int(StreamType::ImageChanged), RecordWriter::imageChanged(id, image));
        }
    }
}

CoverageCollector::Kind CoverageCollector::kindOf(QObject *object) const
{
    QString standardType;
    QStringList events;
    // Widgets take their kind from the table; actions are menu items; anything else is matched by
    // class-name words.
    if (object->isWidgetType()) {
        for (const WidgetKind &kind : widgetKinds()) {
            if (object->inherits(kind.className)) {
                standardType = QLatin1String(kind.standardType);
                events = kind.events;
                break;
            }
        }
        // A checkable button whose entry lacks "toggled", such as a checkable QPushButton, gains
        // it.
        if (auto *button = qobject_cast<QAbstractButton *>(object); button && button->isCheckable()
            && !events.contains(QLatin1String("toggled")))
            events << QStringLiteral("toggled");
    } else if (auto *action = qobject_cast<QAction *>(object)) {
        standardType = QStringLiteral("menuitem");
        events = QStringList{QStringLiteral("triggered")};
        if (action->isCheckable())
            events << QStringLiteral("toggled");
    } else {
        const QByteArray className = object->metaObject()->className();
        for (const auto &[word, type] : quickKinds()) {
            if (className.contains(word)) {
                standardType = QLatin1String(type);
                break;
            }
        }
        // Quick items are probed event by event. "moved" is reported as "scrolled", which the
        // final filter accepts because "scrolled" also maps to "moved()".
        for (const QString &event : {QStringLiteral("clicked"), QStringLiteral("toggled"), QStringLiteral("activated"),
                                     QStringLiteral("textEdited"), QStringLiteral("accepted"), QStringLiteral("moved")}) {
            if (signalIndex(object->metaObject(), event) >= 0)
                events << (event == QLatin1String("moved") ? QStringLiteral("scrolled") : event);
        }
    }
    Kind kind;
    kind.standardType = standardType;
    // The final filter keeps only events with a signal that fires and drops duplicates, so a
    // QCheckBox keeps "clicked" and "toggled" once each.
    for (const QString &event : qAsConst(events)) {
        if (signalIndex(object->metaObject(), event) >= 0 && !kind.events.contains(event))
            kind.events << event;
    }

    return kind;
}

void CoverageCollector::fillElement(QObject *object, const Kind &kind, UIElement *element) const
{
    element->className = QString::fromLatin1(object->metaObject()->className());
    element->superclasses = superclassesOf(object);
    if (!kind.standardType.isEmpty())
        element->setStandardType(StandardType(kind.standardType));
    const QString label = labelOf(object);
    if (!label.isEmpty())
        element->setText(label);
    auto *widget = qobject_cast<QWidget *>(object);
    // A widget counts as a window when it is a top-level window; a non-widget counts only when it
    // is a QWindow.
    const bool window = widget ? widget->isWindow() : qobject_cast<QWindow *>(object) != nullptr;
    element->setWindowNode(window);
    // Containers that are neither windows nor anything a user acts on only nest others.
    element->setTransparentNode(kind.standardType.isEmpty() && kind.events.isEmpty() && !window);
    // Actions get no geometry of their own.
    if (!qobject_cast<QAction *>(object))
        element->setGeometry({globalGeometryOf(object), false});
}

std::unique_ptr<UIElement> CoverageCollector::snapshot(QObject *object,
                                                       const std::function<QString(QObject *)> &realName) const
{
    // Builds the whole subtree at once without sending or recording anything. The root's id has no
    // parent part, and real names come from the caller's function instead of realNameOf().
    return snapshotOf(object, idFor(object, QString()), realName, 0);
}

std::unique_ptr<UIElement> CoverageCollector::snapshotOf(QObject *object, const QString &id,
                                                         const std::function<QString(QObject *)> &realName,
                                                         int depth) const
{
    const Kind kind = kindOf(object);
    auto element = std::make_unique<UIElement>(id);
    fillElement(object, kind, element.get());
    element->realName = realName(object);
    if (!object->objectName().isEmpty())
        element->identifyingProperties.insert(QStringLiteral("objectName"), object->objectName());
    for (const QString &event : kind.events)
        element->registerEvent(UIEvent(event));
    element->setImage(pictureOf(object));
    // The root is at depth 0; children below MaxSnapshotDepth are not visited.
    if (depth < MaxSnapshotDepth) {
        for (QObject *child : childElementsOf(object))
            element->appendChild(snapshotOf(child, idFor(child, id), realName, depth + 1).release());
    }
    return element;
}

void CoverageCollector::describe(const Pending &pending)
{
    QObject *object = pending.object.data();
    // An object can be queued again after its first entry was taken but before it was described;
    // the second entry is ignored here.
    if (m_ids.contains(object))
        return;
    const QString id = idFor(object, pending.parentId);

    const Kind kind = kindOf(object);
    const QStringList &available = kind.events;

    // Each id is sent only once per run. A new object with an already sent id, such as a reopened
    // dialog's, only gets the mapping and connections, and its earlier record stands. Counts kept
    // in m_usage are attached to the record.
    if (!m_sentIds.contains(id)) {
        UIElement element(id);
        fillElement(object, kind, &element);
        element.realName = realNameOf(object);
        if (!object->objectName().isEmpty())
            element.identifyingProperties.insert(QStringLiteral("objectName"), object->objectName());
        const QHash<QString, int> counted = m_usage.value(id);
        for (const QString &event : qAsConst(available)) {
            element.registerEvent(UIEvent(event));
            if (counted.value(event) > 0)
                element.setUsage(UIEvent(event), counted.value(event));
        }
        if (m_images && !available.isEmpty())
            element.setImage(pictureOf(object));
        // Said only of what is hidden, so that most elements cost no record more.
        const bool hidden = isOnScreen(object) == false;
        // The fields are geometry, text, whether the element has events, whether a picture was
        // sent, and whether it has not been on screen yet.
        m_appearance.insert(id, {element.geometry().rect, element.text(), !available.isEmpty(),
                                 !element.image().isNull(), hidden});
        m_sentIds.insert(id);
        // The element goes out before the link to its parent, so both ends of the link are known
        // when it arrives.
        m_send(int(StreamType::ElementAdded), RecordWriter::elementAdded(element, m_images));
        if (!pending.parentId.isEmpty())
            m_send(int(StreamType::ChildAdded), RecordWriter::childAdded(pending.parentId, id));
        if (hidden)
            m_send(int(StreamType::ShownChanged), RecordWriter::shownChanged(id, false));
    }
    m_ids.insert(object, id);
    connect(object, &QObject::destroyed, this, &CoverageCollector::forget);
    connectEvents(object, id, available);

    // A header view shows its table's model too, but its items are the table's cells.
    if (auto *view = qobject_cast<QAbstractItemView *>(object); view && view->model() && !qobject_cast<QHeaderView *>(view)) {
        QAbstractItemModel *model = view->model();
        // Only the top level under the view's root index is described, capped at MaxViewItems rows
        // and MaxViewColumns columns.
        const int rows = qMin(model->rowCount(view->rootIndex()), MaxViewItems);
        const int columns = qMin(model->columnCount(view->rootIndex()), MaxViewColumns);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column)
                describeViewItem(view, model->index(row, column, view->rootIndex()), id);
        }
        // Rows the application adds later are described as they come.
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this, view](const QModelIndex &parent, int first, int last) {
                    // The view may have been forgotten or given another model since connecting;
                    // rows under other parents are ignored.
                    if (!m_ids.contains(view) || !view->model() || parent != view->rootIndex())
                        return;
                    QAbstractItemModel *current = view->model();
                    const int shownColumns = qMin(current->columnCount(parent), MaxViewColumns);
                    // The inserted range is clipped to the cap: were MaxViewItems 8, inserting
                    // rows 3 to 10 would describe rows 3 to 7 only.
                    for (int row = first; row <= qMin(last, MaxViewItems - 1); ++row) {
                        for (int column = 0; column < shownColumns; ++column)
                            describeViewItem(view, current->index(row, column, parent), m_ids.value(view));
                    }
                });
        // A cell filled after its row came (a table widget's setItem) gets its text then.
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this, view](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                    refreshViewItems(view, topLeft, bottomRight);
                });
        // Cells beyond what was described are described when first used.
        connect(view, &QAbstractItemView::clicked, this, [this, view](const QModelIndex &index) {
            // Items below the top level of a tree are counted as clicks on the view alone.
            if (index.row() >= MaxViewItems || index.column() >= MaxViewColumns || index.parent() != view->rootIndex()
                || !m_ids.contains(view))
                return;
            // A cell within the caps is described on its first click if it was not yet, then
            // counted under its own id.
            const QString viewId = m_ids.value(view);
            describeViewItem(view, index, viewId);
            countUsage(viewItemId(viewId, index), QStringLiteral("clicked"));
        });
    }

    // Qt Quick items have no show event: new child items (a delegate, a page that a loader
    // made) are announced by their parent.
    if (!object->isWidgetType() && ToolkitSupport::forObject(object)) {
        // The slot index is looked up once for all calls. UniqueConnection keeps a second describe
        // of the same object from connecting twice.
        const int childrenChanged = object->metaObject()->indexOfSignal("childrenChanged()");
        static const int slot = metaObject()->indexOfSlot("childItemsChanged()");
        if (childrenChanged >= 0)
            QMetaObject::connect(object, childrenChanged, this, slot, Qt::UniqueConnection);
    }

    for (QObject *child : childElementsOf(object))
        enqueue(child, id);
}

void CoverageCollector::childItemsChanged()
{
    // The parent is the object whose childrenChanged() signal fired; an object no longer described
    // yields an empty id.
    QObject *parent = sender();
    const QString id = m_ids.value(parent);
    if (id.isEmpty())
        return;
    // enqueue() skips children already described or queued, so only new items are added.
    for (QObject *child : childElementsOf(parent))
        enqueue(child, id);
}

QString CoverageCollector::viewItemId(const QString &viewId, const QModelIndex &index)
{
    // The first column keeps the id a one-column view's items have always had.
    QString id = viewId + QStringLiteral("/item#") + QString::number(index.row());
    if (index.column() > 0)
        id += QLatin1Char(':') + QString::number(index.column());
    return id;
}

void CoverageCollector::describeViewItem(QAbstractItemView *view, const QModelIndex &index, const QString &parentId)
{
    const QString id = viewItemId(parentId, index);
    // Each cell is sent once per run, however often it is described again by rows being inserted
    // or by clicks.
    if (m_sentIds.contains(id))
        return;
    UIElement item(id);
    item.className = QStringLiteral("QModelIndex");
    item.setStandardType(StandardType(QStringLiteral("item")));
    item.setText(index.data(Qt::DisplayRole).toString());
    // visualRect() is in viewport coordinates, so the viewport maps it to the screen; an invalid
    // rectangle, as for a cell not laid out yet, leaves the item without geometry.
    const QRect rect = view->visualRect(index);
    if (rect.isValid())
        item.setGeometry({QRect(view->viewport()->mapToGlobal(rect.topLeft()), rect.size()), false});
    item.registerEvent(UIEvent(QStringLiteral("clicked")));
    if (const int clicks = m_usage.value(id).value(QStringLiteral("clicked")); clicks > 0)
        item.setUsage(UIEvent(QStringLiteral("clicked")), clicks);
    m_sentIds.insert(id);
    // Items are recorded as having no events and no picture, so refresh() never grabs them; their
    // text changes come from refreshViewItems().
    m_appearance.insert(id, {item.geometry().rect, item.text(), false, false});
    m_send(int(StreamType::ElementAdded), RecordWriter::elementAdded(item, false));
    m_send(int(StreamType::ChildAdded), RecordWriter::childAdded(parentId, id));
}

void CoverageCollector::refreshViewItems(QAbstractItemView *view, const QModelIndex &topLeft,
                                         const QModelIndex &bottomRight)
{
    // Only rows directly under the root index are tracked.
    if (!m_ids.contains(view) || topLeft.parent() != view->rootIndex())
        return;
    const QString viewId = m_ids.value(view);
    // The changed range is clipped to the same caps as the description, and cells never described
    // are skipped below.
    for (int row = topLeft.row(); row <= qMin(bottomRight.row(), MaxViewItems - 1); ++row) {
        for (int column = topLeft.column(); column <= qMin(bottomRight.column(), MaxViewColumns - 1); ++column) {
            const QModelIndex index = topLeft.sibling(row, column);
            const QString id = viewItemId(viewId, index);
            auto told = m_appearance.find(id);
            if (told == m_appearance.end())
                continue;
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text != told->text) {
                told->text = text;
                m_send(int(StreamType::TextChanged), RecordWriter::textChanged(id, text));
            }
        }
    }
}

void CoverageCollector::connectEvents(QObject *object, const QString &, const QStringList &events)
{
    for (const QString &event : events) {
        const int index = signalIndex(object->metaObject(), event);
        if (index < 0)
            continue;
        // The pair of object and signal index lets signalled() tell which event fired, since all
        // signals share one slot.
        m_signalEvents.insert(qMakePair(object, index), event);
        m_signalIndices[object].append(index);
        // A direct connection counts the event in the emitting thread as the signal is emitted.
        QMetaObject::connect(object, index, this, m_signalledSlot, Qt::DirectConnection);
    }
}

void CoverageCollector::signalled()
{
    QObject *object = sender();
    // senderSignalIndex() gives the same index that was used in connectEvents(), so the lookup
    // matches.
    const QString event = m_signalEvents.value(qMakePair(object, senderSignalIndex()));
    const QString id = m_ids.value(object);
    if (event.isEmpty() || id.isEmpty())
        return;
    countUsage(id, event);
    // What a user did to it often changes how it looks (a check box ticked).
    if (m_images)
        scheduleRefresh(object);
}

void CoverageCollector::countUsage(const QString &id, const QString &event)
{
    // Counts are kept by id, not by object, so they add up across objects that share an id and
    // across restart(); each increment sends the new total.
    int &count = m_usage[id][event];
    ++count;
    m_send(int(StreamType::CoverageChanged), RecordWriter::coverageChanged(id, UIEvent(event), count));
}

void CoverageCollector::forget(QObject *object)
{
    // m_sentIds and m_appearance keep the id, so an object created later with the same id is not
    // sent again.
    m_ids.remove(object);
    m_queued.remove(object);
    m_refresh.remove(object);
    // take() removes the object's list of signal indices and each of them drops its entry from
    // m_signalEvents.
    for (int index : m_signalIndices.take(object))
        m_signalEvents.remove(qMakePair(object, index));
}

bool CoverageCollector::eventFilter(QObject *watched, QEvent *event)
{
    // Only these four event types lead to work; the filter never consumes an event, since every
    // path returns the base implementation.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowTitleChange:
        // For a described object the change is only refreshed; a Show of an object not yet
        // described falls through to the walk below.
        if (m_ids.contains(watched)) {
            scheduleRefresh(watched);
            // Its items can be pictured only while a menu is open, and a widget's actions
            // (a menu's, a menu bar's, a tool bar's) are on the screen once it is.
            if (auto *widget = qobject_cast<QWidget *>(watched); widget && event->type() == QEvent::Show) {
                for (QAction *action : widget->actions()) {
                    if (m_ids.contains(action))
                        scheduleRefresh(action);
                }
            }
            return QObject::eventFilter(watched, event);
        }
        break;
    default:
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Show && isElement(watched)) {
        // The topmost part not described yet goes first, so that a new dialog is described
        // from its window down whichever of its widgets shows first.
        QObject *top = watched;
        QObject *parent = ObjectFinder::parentOf(top);
        // The walk stops at a described parent, whose id becomes the parent id, at a non-element,
        // or at the top.
        while (parent && !m_ids.contains(parent) && isElement(parent)) {
            // Described with the part that is waiting already.
            if (m_queued.contains(parent))
                return QObject::eventFilter(watched, event);
            top = parent;
            parent = ObjectFinder::parentOf(top);
        }
        // A missing parent, or one not described because it is no element, gives an empty id, and
        // the part is then described as a root.
        enqueue(top, parent ? m_ids.value(parent) : QString());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Pravik
