// Qt Quick items for the hook: their visual tree, places, readiness and pictures. Built as
// a library of its own that the hook loads only into applications that use Qt Quick.

#include "hook/mnemonics.h"
#include "hook/toolkitsupport.h"

#include "hook/quick/quickbindings.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickWindow>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace Pravik {

namespace {

using QuickWindowOfWidget = QQuickWindow *(*)(const QWidget *);

// QQuickWidget::quickWindow(), taken from the application's own Qt Quick Widgets: linking
// that library would load it into every Qt Quick application. Null when the application
// has not loaded it, and then it has no QQuickWidget either.
QuickWindowOfWidget quickWindowOfWidget()
{
    static const QuickWindowOfWidget s_function = [] {
        void *library = dlopen(QT_VERSION_MAJOR >= 6 ? "libQt6QuickWidgets.so.6" : "libQt5QuickWidgets.so.5",
                               RTLD_NOLOAD | RTLD_LAZY);
        if (!library)
            return QuickWindowOfWidget(nullptr);
        // The exported name of "QQuickWindow *QQuickWidget::quickWindow() const", part of
        // Qt 5's stable binary interface; a non-virtual member function takes the object
        // as its first argument, and a QQuickWidget starts where its QWidget part does.
        auto function = reinterpret_cast<QuickWindowOfWidget>(dlsym(library, "_ZNK12QQuickWidget11quickWindowEv"));
        dlclose(library);
        return function;
    }();
    return s_function;
}

bool isQuickWidget(QObject *object)
{
    return object && object->isWidgetType() && object->inherits("QQuickWidget");
}

QQuickWindow *offscreenWindowOf(QObject *quickWidget)
{
    const QuickWindowOfWidget function = quickWindowOfWidget();
    return function && isQuickWidget(quickWidget) ? function(static_cast<QWidget *>(quickWidget)) : nullptr;
}

// The QQuickWidget that renders into the window, or null when no widget does. Looked up
// among the application's widgets and remembered while both live.
QWidget *quickWidgetFor(QQuickWindow *window)
{
    // A QQuickWidget that has never been shown has no window to render for yet: the render
    // control cannot tell, the widgets can.
    if (!window || window->isVisible() || !quickWindowOfWidget() || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    static QHash<QQuickWindow *, QPointer<QWidget>> s_hosts;
    const QPointer<QWidget> known = s_hosts.value(window);
    if (known && offscreenWindowOf(known) == window)
        return known;
    s_hosts.remove(window);
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        if (isQuickWidget(widget) && offscreenWindowOf(widget) == window) {
            s_hosts.insert(window, widget);
            return widget;
        }
    }
    return nullptr;
}

bool isPopup(const QObject *object)
{
    return object && object->inherits("QQuickPopup");
}

// The item a Qt Quick Controls popup (a Popup, Drawer, Dialog, Menu) is drawn as: the
// control that holds its content and background, shown in the window's overlay while the
// popup is open.
QQuickItem *drawnItemOf(const QObject *popup)
{
    for (const char *part : {"contentItem", "background"}) {
        if (auto *item = popup->property(part).value<QQuickItem *>()) {
            if (item->parentItem())
                return item->parentItem();
        }
    }
    return nullptr;
}

// The popup a drawn item belongs to, from the popups of the item's window; remembered
// while both live.
QObject *popupOfDrawnItem(QQuickItem *drawn)
{
    // Qt Quick Controls make the popup the drawn item's QObject parent.
    if (isPopup(drawn->parent()) && drawnItemOf(drawn->parent()) == drawn)
        return drawn->parent();
    static QHash<QQuickItem *, QPointer<QObject>> s_popups;
    const QPointer<QObject> known = s_popups.value(drawn);
    if (known && drawnItemOf(known) == drawn)
        return known;
    s_popups.remove(drawn);
    if (!drawn->window())
        return nullptr;
    const QList<QObject *> objects = drawn->window()->findChildren<QObject *>();
    for (QObject *object : objects) {
        if (isPopup(object) && drawnItemOf(object) == drawn) {
            s_popups.insert(drawn, object);
            return object;
        }
    }
    return nullptr;
}

// The item that holds what a Flickable (a ListView, a GridView) shows and scrolls; null
// for other items.
QQuickItem *flickableContentOf(QQuickItem *item)
{
    return item->inherits("QQuickFlickable") ? item->property("contentItem").value<QQuickItem *>() : nullptr;
}

// Whether the item only holds what QML declares inside its parent, and so is no level of
// its own to a test: a Flickable's content item (a view's delegates are in it), and the
// content item of an ApplicationWindow, a Pane, a Page or a popup.
bool isContent(QQuickItem *item)
{
    QQuickItem *above = item->parentItem();
    if (!above)
        return false;
    return flickableContentOf(above) == item || item->inherits("QQuickContentItem");
}

// The item a Qt Quick Controls popup is drawn as: the child of the window's overlay that
// holds the item, or null for an item of the window's own content.
QQuickItem *popupItemOf(QQuickItem *item)
{
    for (QQuickItem *level = item; level && level->parentItem(); level = level->parentItem()) {
        if (level->parentItem()->inherits("QQuickOverlay"))
            return level;
    }
    return nullptr;
}

// What a user calls the popup: "Drawer" for Drawer_QMLTYPE_7 and QQuickDrawer alike (the
// hook's own QML names live in its core, which this library does not link).
QString popupTypeName(const QObject *popup)
{
    const QMetaObject *metaObject = popup->metaObject();
    while (metaObject->superClass() && std::strstr(metaObject->className(), "_QML"))
        metaObject = metaObject->superClass();
    QString name = QString::fromLatin1(metaObject->className());
    return name.startsWith(QLatin1String("QQuick")) ? name.mid(6) : name;
}

// Why the item cannot be reached while a modal popup (a Dialog, a Drawer, a Popup with
// modal set) is open in its window: input outside the topmost one goes to its dimmed
// background. Empty when nothing modal is above the item.
QString modalCover(QQuickItem *item)
{
    QQuickWindow *window = item->window();
    QQuickItem *root = window ? window->contentItem() : nullptr;
    if (!root)
        return QString();
    QQuickItem *overlay = nullptr;
    for (QQuickItem *child : root->childItems()) {
        if (child->inherits("QQuickOverlay"))
            overlay = child;
    }
    if (!overlay)
        return QString();
    // The popups shown, in the overlay's stacking order (z, then the order of the children).
    QList<QQuickItem *> shown;
    for (QQuickItem *child : overlay->childItems()) {
        if (child->isVisible())
            shown.append(child);
    }
    if (shown.isEmpty())
        return QString();
    std::stable_sort(shown.begin(), shown.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
    int topModal = -1;
    QObject *topPopup = nullptr;
    const QList<QObject *> objects = window->findChildren<QObject *>();
    for (QObject *popup : objects) {
        if (!isPopup(popup) || !popup->property("modal").toBool() || !popup->property("visible").toBool())
            continue;
        const int index = int(shown.indexOf(drawnItemOf(popup)));
        if (index > topModal) {
            topModal = index;
            topPopup = popup;
        }
    }
    if (!topPopup || int(shown.indexOf(popupItemOf(item))) >= topModal)
        return QString();
    return QStringLiteral("A modal %1 covers the object").arg(popupTypeName(topPopup));
}

// The topmost item below root (root included) that takes a left click at a scene point,
// visiting children from the top of the stacking order down, as the window delivers a press.
QQuickItem *clickTakerBelow(QQuickItem *root, QPointF scenePoint)
{
    if (!root->isVisible() || !root->isEnabled())
        return nullptr;
    const QPointF local = root->mapFromScene(scenePoint);
    if (root->clip() && !root->contains(local))
        return nullptr;
    QList<QQuickItem *> children = root->childItems();
    std::stable_sort(children.begin(), children.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (QQuickItem *taker = clickTakerBelow(*it, scenePoint))
            return taker;
    }
    // The overlay takes the presses outside the open popups only to close them; a modeless
    // popup lets them through to what lies below.
    if (!(root->acceptedMouseButtons() & Qt::LeftButton) || !root->contains(local) || root->inherits("QQuickOverlay"))
        return nullptr;
    // Every text accepts the mouse for its links, and lets a press through where it has none.
    if (root->inherits("QQuickText")) {
        QString link;
        QMetaObject::invokeMethod(root, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, local.x()), Q_ARG(qreal, local.y()));
        if (link.isEmpty())
            return nullptr;
    }
    return root;
}

QObject *comboPopup(QObject *combo)
{
    return combo->property("popup").value<QObject *>();
}

// The combo box whose list a popup is; null for other popups.
QObject *comboOfPopup(QObject *popup)
{
    QObject *combo = popup ? popup->parent() : nullptr;
    return combo && combo->inherits("QQuickComboBox") && comboPopup(combo) == popup ? combo : nullptr;
}

// The view that shows a combo box's entries in its list (a ListView in every style).
QQuickItem *comboListView(QObject *combo)
{
    QObject *popup = comboPopup(combo);
    auto *view = popup ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
    return view && view->inherits("QQuickItemView") ? view : nullptr;
}

QQuickItem *viewItemAt(QQuickItem *view, int index)
{
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
    return item;
}

QString comboText(QObject *combo, int index)
{
    QString text;
    QMetaObject::invokeMethod(combo, "textAt", Q_RETURN_ARG(QString, text), Q_ARG(int, index));
    return text;
}

// The entry of a combo box's list that an item is part of: its index, or -1.
int comboEntryOf(QObject *combo, QQuickItem *item)
{
    QQuickItem *view = comboListView(combo);
    QQuickItem *content = view ? flickableContentOf(view) : nullptr;
    QQuickItem *delegate = item;
    while (delegate && delegate->parentItem() != content)
        delegate = delegate->parentItem();
    if (!delegate || !content)
        return -1;
    const int count = view->property("count").toInt();
    for (int index = 0; index < count; ++index) {
        if (viewItemAt(view, index) == delegate)
            return index;
    }
    return -1;
}

QQuickWindow *surfaceWindow(QObject *surface)
{
    if (auto *window = qobject_cast<QQuickWindow *>(surface))
        return window;
    return offscreenWindowOf(surface);
}

class QuickSupport final : public ToolkitSupport
{
public:
    QObject *clickTakerAt(QObject *surface, QPointF point, QPointF *local) const override
    {
        QQuickWindow *window = surfaceWindow(surface);
        QQuickItem *taker = window ? clickTakerBelow(window->contentItem(), point) : nullptr;
        // What an open modal popup covers takes no clicks: the click closes the popup at most,
        // as one on the window does.
        if (!taker || !modalCover(taker).isEmpty())
            return nullptr;
        *local = taker->mapFromScene(point);
        return taker;
    }

    QObject *focusItem(QObject *surface) const override
    {
        QQuickWindow *window = surfaceWindow(surface);
        return window ? window->activeFocusItem() : nullptr;
    }

    Choice choiceOf(QObject *object) const override
    {
        Choice choice;
        auto *item = qobject_cast<QQuickItem *>(object);
        if (!item)
            return choice;
        if (item->inherits("QQuickComboBox")) {
            choice.kind = Choice::Kind::Opener;
            choice.owner = item;
            return choice;
        }
        // A combo box's list is a popup of the combo, drawn in the window's overlay.
        if (QQuickItem *drawn = popupItemOf(item)) {
            if (QObject *combo = comboOfPopup(popupOfDrawnItem(drawn))) {
                const int index = comboEntryOf(combo, item);
                if (index >= 0) {
                    choice.kind = Choice::Kind::Entry;
                    choice.owner = combo;
                    choice.text = comboText(combo, index);
                }
            }
            return choice;
        }
        for (QQuickItem *level = item->parentItem(); level; level = level->parentItem()) {
            QObjectList tabs;
            if (!tabsOf(level, &tabs))
                continue;
            for (QObject *tab : qAsConst(tabs)) {
                auto *tabItem = qobject_cast<QQuickItem *>(tab);
                if (tabItem && (tabItem == item || tabItem->isAncestorOf(item))) {
                    choice.kind = Choice::Kind::Tab;
                    choice.owner = level;
                    choice.text = withoutMnemonics(tab->property("text").toString());
                }
            }
            break;
        }
        return choice;
    }

    bool tabsOf(QObject *object, QObjectList *tabs) const override
    {
        if (!object->inherits("QQuickTabBar"))
            return false;
        const int count = object->property("count").toInt();
        for (int index = 0; index < count; ++index) {
            QQuickItem *tab = nullptr;
            QMetaObject::invokeMethod(object, "itemAt", Q_RETURN_ARG(QQuickItem *, tab), Q_ARG(int, index));
            if (tab)
                tabs->append(tab);
        }
        return true;
    }

    bool entriesOf(QObject *object, QStringList *texts) const override
    {
        if (!object->inherits("QQuickComboBox"))
            return false;
        const int count = object->property("count").toInt();
        for (int index = 0; index < count; ++index)
            texts->append(comboText(object, index));
        return true;
    }

    bool isListOpen(QObject *combo) const override
    {
        QObject *popup = comboPopup(combo);
        return popup && popup->property("visible").toBool();
    }

    QObject *shownEntry(QObject *combo, int index) const override
    {
        QQuickItem *view = comboListView(combo);
        if (!view || !isListOpen(combo))
            return nullptr;
        // The list lays out its entries when the window next polishes it, and its height
        // follows what it has laid out: done here, a few rounds until the entry lies in view.
        constexpr int kContain = 4; // ListView.Contain
        QQuickItem *entry = nullptr;
        for (int round = 0; round < 4; ++round) {
            QMetaObject::invokeMethod(view, "forceLayout");
            QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, kContain));
            QMetaObject::invokeMethod(view, "forceLayout");
            entry = viewItemAt(view, index);
            if (entry && view->height() > 0) {
                const QRectF inView = entry->mapRectToItem(view, QRectF(0, 0, entry->width(), entry->height()));
                if (QRectF(0, 0, view->width(), view->height()).contains(inView.center()))
                    return entry;
            }
        }
        return nullptr;
    }

    bool handles(QObject *object) const override
    {
        return qobject_cast<QQuickItem *>(object) || qobject_cast<QQuickWindow *>(object) || isPopup(object)
            || offscreenWindowOf(object);
    }

    QObjectList children(QObject *object) const override
    {
        QObjectList result;
        QQuickItem *root = nullptr;
        if (auto *window = qobject_cast<QQuickWindow *>(object))
            root = window->contentItem();
        else if (QQuickWindow *offscreen = offscreenWindowOf(object))
            root = offscreen->contentItem(); // the QQuickWidget stands for its window
        else if (isPopup(object))
            root = drawnItemOf(object); // a popup holds what it draws
        else
            root = qobject_cast<QQuickItem *>(object);
        QObjectList holders{object};
        if (root)
            appendDrawn(root, &result, &holders);
        // Plain objects (timers, models, connections, popups) stay where QML declared them;
        // items declared here but drawn elsewhere are visited there, and the window's
        // content item is the window itself to a test.
        for (QObject *holder : qAsConst(holders)) {
            for (QObject *child : holder->children()) {
                auto *item = qobject_cast<QQuickItem *>(child);
                if (item && (item->parentItem() || item == root))
                    continue;
                if (!result.contains(child))
                    result.append(child);
            }
        }
        return result;
    }

    // The items drawn in root, in stacking order, with content items replaced by what they
    // hold; holders receives the content items, whose plain objects are root's too.
    static void appendDrawn(QQuickItem *root, QObjectList *result, QObjectList *holders)
    {
        const bool overlay = root->inherits("QQuickOverlay");
        const QList<QQuickItem *> items = root->childItems();
        for (QQuickItem *item : items) {
            // An open popup's drawn item is visited below the popup, where QML declares it.
            if (overlay && item->inherits("QQuickPopupItem") && popupOfDrawnItem(item))
                continue;
            if (isContent(item)) {
                holders->append(item);
                appendDrawn(item, result, holders);
                continue;
            }
            result->append(item);
        }
    }

    QObject *parent(QObject *object) const override
    {
        auto *item = qobject_cast<QQuickItem *>(object);
        // A plain object (a popup, a timer) is where QML declared it: its QObject parent.
        QQuickItem *above = item ? item->parentItem() : qobject_cast<QQuickItem *>(object->parent());
        if (!above)
            return object->parent();
        while (above->parentItem() && isContent(above))
            above = above->parentItem();
        if (above->inherits("QQuickPopupItem")) {
            if (QObject *popup = popupOfDrawnItem(above))
                return popup;
        }
        if (above->window() && above == above->window()->contentItem()) {
            if (QWidget *host = quickWidgetFor(above->window()))
                return host;
            return above->window();
        }
        return above;
    }

    QWidget *hostWidget(QObject *object) const override
    {
        return quickWidgetFor(qobject_cast<QQuickWindow *>(window(object)));
    }

    QWindow *window(QObject *object) const override
    {
        if (auto *window = qobject_cast<QQuickWindow *>(object))
            return window;
        auto *item = qobject_cast<QQuickItem *>(object);
        if (!item && isPopup(object))
            item = drawnItemOf(object);
        return item ? item->window() : nullptr;
    }

    QRect windowBounds(QObject *object) const override
    {
        QWidget *host = hostWidget(object);
        if (auto *window = qobject_cast<QQuickWindow *>(object))
            return window->isVisible() || (host && host->isVisible()) ? QRect(QPoint(0, 0), window->size()) : QRect();
        auto *item = qobject_cast<QQuickItem *>(object);
        if (!item && isPopup(object))
            item = drawnItemOf(object);
        if (!item || !item->window() || !item->isVisible() || (host && !host->isVisible()))
            return QRect();
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    }

    QPointF mapToWindow(QObject *object, QPointF local) const override
    {
        auto *item = qobject_cast<QQuickItem *>(object);
        if (!item && isPopup(object))
            item = drawnItemOf(object);
        return item ? item->mapToScene(local) : local;
    }

    QString unsupported(QObject *object) const override
    {
        // A QQuickWidget draws its items in a window that is never shown, through a render
        // control that names the widget's own window.
        // Another render control (one of the application's own) draws its window somewhere
        // the hook cannot follow.
        QQuickWindow *shownIn = qobject_cast<QQuickWindow *>(window(object));
        if (shownIn && !shownIn->isVisible() && QQuickRenderControl::renderWindowFor(shownIn) && !quickWidgetFor(shownIn))
            return QStringLiteral("The object is drawn by a render control of the application's own, not by a window or a "
                                  "QQuickWidget: the hook does not reach its items");
        return QString();
    }

    bool isShowing(QObject *object, QString *reason) const override
    {
        *reason = unsupported(object);
        if (!reason->isEmpty())
            return false;
        QQuickWindow *shownIn = qobject_cast<QQuickWindow *>(window(object));
        if (isPopup(object) && !object->property("visible").toBool()) {
            *reason = QStringLiteral("The object is hidden");
            return false;
        }
        QQuickItem *item = qobject_cast<QQuickItem *>(object);
        if (!item && isPopup(object))
            item = drawnItemOf(object);
        if (item) {
            if (!item->isVisible()) {
                *reason = QStringLiteral("The object is hidden");
                return false;
            }
            if (!item->isEnabled()) {
                *reason = QStringLiteral("The object is disabled");
                return false;
            }
            for (QQuickItem *level = item; level; level = level->parentItem()) {
                if (level->opacity() <= 0.0) {
                    *reason = QStringLiteral("The object is transparent (opacity 0)");
                    return false;
                }
            }
            if (!shownIn) {
                *reason = QStringLiteral("The object is in no window");
                return false;
            }
            *reason = modalCover(item);
            if (!reason->isEmpty())
                return false;
            // A StackView takes no input while it changes pages, and its animators move
            // the pages without changing their places.
            for (QQuickItem *level = item->parentItem(); level; level = level->parentItem()) {
                if (level->inherits("QQuickStackView") && level->property("busy").toBool()) {
                    *reason = QStringLiteral("The object's StackView is still changing pages");
                    return false;
                }
            }
        }
        if (QWidget *host = hostWidget(object))
            return widgetShowing(host, reason);
        if (!shownIn || !shownIn->isVisible()) {
            *reason = QStringLiteral("The object is hidden");
            return false;
        }
        if (!shownIn->isExposed()) {
            *reason = QStringLiteral("The object's window is not exposed");
            return false;
        }
        return true;
    }

    // A QQuickWidget passes input on only while it is shown and enabled in a shown window.
    static bool widgetShowing(QWidget *host, QString *reason)
    {
        if (!host->isVisible()) {
            *reason = QStringLiteral("The object's QQuickWidget is hidden");
            return false;
        }
        if (!host->isEnabled()) {
            *reason = QStringLiteral("The object's QQuickWidget is disabled");
            return false;
        }
        QWindow *shownIn = host->window()->windowHandle();
        if (!shownIn || !shownIn->isExposed()) {
            *reason = QStringLiteral("The object's window is not exposed");
            return false;
        }
        return true;
    }

    QString label(QObject *object) const override
    {
        // Text items and Qt Quick Controls buttons; text inputs and editors change as the
        // test types, so they are left out.
        if (object->inherits("QQuickText") || object->inherits("QQuickAbstractButton"))
            return object->property("text").toString();
        return QString();
    }

    bool isContainer(QObject *object) const override
    {
        return object->inherits("QQuickFlickable") || object->inherits("QQuickPathView") || isPopup(object);
    }

    void scrollIntoView(QObject *object) const override
    {
        auto *item = qobject_cast<QQuickItem *>(object);
        if (!item)
            return;
        for (QQuickItem *level = item->parentItem(); level; level = level->parentItem()) {
            QQuickItem *content = flickableContentOf(level);
            if (!content)
                continue;
            const QRectF place = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
            scrollAxis(level, "contentX", "originX", "contentWidth", place.x(), place.width(), level->width());
            scrollAxis(level, "contentY", "originY", "contentHeight", place.y(), place.height(), level->height());
        }
    }

    // Moves a flickable along one axis the least that shows [start, start + length) of its
    // content, or its start when it is longer than the view; never past the content's ends.
    static void scrollAxis(QQuickItem *flickable, const char *position, const char *origin, const char *extent, qreal start,
                           qreal length, qreal viewLength)
    {
        const qreal current = flickable->property(position).toReal();
        qreal wanted = current;
        if (start < current || length > viewLength)
            wanted = start;
        else if (start + length > current + viewLength)
            wanted = start + length - viewLength;
        const qreal first = flickable->property(origin).toReal();
        const qreal last = std::max(first, first + flickable->property(extent).toReal() - viewLength);
        wanted = std::clamp(wanted, first, last);
        if (!qFuzzyCompare(wanted + 1, current + 1))
            flickable->setProperty(position, wanted);
    }

    void giveFocus(QObject *object) const override
    {
        if (auto *item = qobject_cast<QQuickItem *>(object))
            item->forceActiveFocus(Qt::OtherFocusReason);
    }

    std::vector<QtBindingTable> bindings() const override { return quickBindingTables(); }

    QImage grab(QObject *object, QString *error) const override
    {
        auto *shownIn = qobject_cast<QQuickWindow *>(window(object));
        const QRect bounds = windowBounds(object);
        if (!shownIn || bounds.isNull()) {
            *error = QStringLiteral("%1 is not visible").arg(QString::fromLatin1(object->metaObject()->className()));
            return QImage();
        }
        // The software scene graph renders into the window's backing store and cannot be
        // asked for a frame of its own; the platform reads the backing store by window id.
        QImage whole = shownIn->grabWindow();
        if (whole.isNull() && shownIn->screen())
            whole = shownIn->screen()->grabWindow(shownIn->winId()).toImage();
        if (whole.isNull()) {
            *error = QStringLiteral("The window %1 could not be grabbed").arg(shownIn->title());
            return QImage();
        }
        const qreal ratio = whole.devicePixelRatio();
        const QRect scaled(bounds.topLeft() * ratio, bounds.size() * ratio);
        return whole.copy(scaled.intersected(whole.rect())).convertToFormat(QImage::Format_RGB32);
    }
};

} // namespace

} // namespace Pravik

extern "C" __attribute__((visibility("default"))) Pravik::ToolkitSupport *pravikQuickSupport()
{
    static Pravik::QuickSupport s_support;
    return &s_support;
}
