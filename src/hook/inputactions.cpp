#include "hook/inputactions.h"

#include "hook/itemlookup.h"
#include "hook/keysequenceparser.h"
#include "hook/mnemonics.h"
#include "hook/objectfinder.h"
#include "hook/qtcompat.h"
#include "hook/screenshot.h"
#include "hook/shortcutclicks.h"
#include "hook/toolkitsupport.h"
#include "hook/viewitem.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <qpa/qwindowsysteminterface.h>

#include <iterator>

// Qt Gui's own entry for a key press's shortcut override, which the window system's key
// events go through; QTest declares it the same way. Declared here so that the hook does not
// load Qt Test.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject *o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                                const QString &text = QString(), bool autorep = false, ushort count = 1);

namespace Pravik::InputActions {

namespace {

enum class MouseAction { Press, Release, Click, DoubleClick, Move };

constexpr int kDragSteps = 8;
constexpr int kWheelStep = 120;
constexpr int kMaxWheelSteps = 1000;

PreparedInput refuse(const QString &text)
{
    return PreparedInput::failure(text);
}

QString describe(QObject *object)
{
    QString text = QString::fromLatin1(object->metaObject()->className());
    if (!object->objectName().isEmpty())
        text += QStringLiteral(" '%1'").arg(object->objectName());
    return text;
}

// What input goes to: a widget or, for applications without widgets, a window.
struct Target
{
    QPointer<QWidget> widget;
    QPointer<QWindow> window;
    // An item of a view: its cell in the viewport, which positions are relative to. A Qt
    // Quick item: its place in its window, which takes the events.
    QRect area;
    // A Qt Quick item, which gets the keyboard focus before keys go to its window.
    QPointer<QObject> item;
    ToolkitSupport *toolkit = nullptr;
    // The part of a Qt Quick item that is on the screen (inside its window and the items
    // around it that clip), whose centre a click without a position aims at.
    QRect shown;

    bool alive() const { return widget || window; }
    QRect rect() const
    {
        if (area.isValid())
            return area;
        return widget ? widget->rect() : QRect(QPoint(0, 0), window->size());
    }
};

// The scroll areas the widget lies in show it, innermost first, as a user scrolls to it
// before acting on it: a QScrollArea's page, and the cell of an item view that holds the
// widget (an index widget, an open editor).
void scrollIntoView(QWidget *widget)
{
    for (QWidget *level = widget->parentWidget(); level; level = level->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(level); area && area->widget() && area->widget()->isAncestorOf(widget)) {
            area->ensureWidgetVisible(widget, 0, 0);
        } else if (auto *view = qobject_cast<QAbstractItemView *>(level); view && view->viewport()->isAncestorOf(widget)) {
            const QModelIndex cell = view->indexAt(widget->mapTo(view->viewport(), widget->rect().center()));
            if (cell.isValid())
                view->scrollTo(cell);
        }
    }
}

bool resolve(QObject *object, Target *target, QString *error)
{
    if (!object) {
        *error = QStringLiteral("No object given");
        return false;
    }
    if (auto *item = qobject_cast<ViewItem *>(object)) {
        QAbstractItemView *view = item->view();
        if (!item->isValid() || !view->isVisible()) {
            *error = QStringLiteral("%1 is not shown").arg(describe(object));
            return false;
        }
        view->scrollTo(item->index());
        target->widget = view->viewport();
        target->area = view->visualRect(item->index()).intersected(view->viewport()->rect());
        if (target->area.isEmpty()) {
            *error = QStringLiteral("%1 is not shown").arg(describe(object));
            return false;
        }
        return true;
    }
    if (ToolkitSupport *toolkit = ToolkitSupport::forObject(object); toolkit && !qobject_cast<QWindow *>(object)) {
        toolkit->scrollIntoView(object);
        QWindow *window = toolkit->window(object);
        const QRect area = toolkit->windowBounds(object);
        *error = toolkit->unsupported(object);
        if (!error->isEmpty())
            return false;
        if (!window || !(window->isVisible() || toolkit->hostWidget(object)) || area.isNull()) {
            *error = QStringLiteral("%1 is not visible").arg(describe(object));
            return false;
        }
        if (area.isEmpty()) {
            *error = QStringLiteral("%1 has no size: nothing of it can be clicked").arg(describe(object));
            return false;
        }
        QRect shown = area.intersected(QRect(QPoint(0, 0), window->size()));
        for (QObject *level = ObjectFinder::parentOf(object); level && ToolkitSupport::forObject(level);
             level = ObjectFinder::parentOf(level)) {
            if (level->property("clip").toBool())
                shown = shown.intersected(toolkit->windowBounds(level));
        }
        if (shown.isEmpty()) {
            *error = QStringLiteral("%1 is outside the visible part of its window or view").arg(describe(object));
            return false;
        }
        // A QQuickWidget's items take input through the widget, which passes it on: its
        // coordinates are those of the window it renders them into.
        if (QWidget *host = toolkit->hostWidget(object)) {
            target->widget = host;
            shown = shown.intersected(host->rect());
            if (shown.isEmpty()) {
                *error = QStringLiteral("%1 is outside the visible part of its QQuickWidget").arg(describe(object));
                return false;
            }
        } else {
            target->window = window;
        }
        target->area = area;
        target->shown = shown;
        target->item = object;
        target->toolkit = toolkit;
        return true;
    }
    if (auto *widget = qobject_cast<QWidget *>(object)) {
        if (!widget->isVisible()) {
            *error = QStringLiteral("%1 is not visible").arg(describe(object));
            return false;
        }
        scrollIntoView(widget);
        target->widget = widget;
        return true;
    }
    if (auto *window = qobject_cast<QWindow *>(object)) {
        if (!window->isVisible()) {
            *error = QStringLiteral("%1 is not visible").arg(describe(object));
            return false;
        }
        target->window = window;
        return true;
    }
    *error = QStringLiteral("%1 is neither a widget, a window nor a Qt Quick item: it cannot take mouse or keyboard input")
                 .arg(describe(object));
    return false;
}

QString outsideText(QPoint point, QObject *object, QSize size)
{
    return QStringLiteral("The point (%1, %2) is outside %3, which is %4x%5")
        .arg(point.x())
        .arg(point.y())
        .arg(describe(object))
        .arg(size.width())
        .arg(size.height());
}

bool checkedPosition(const Target &target, std::optional<QPoint> position, QObject *object, QPoint *point, QString *error)
{
    const QRect rect = target.rect();
    *point = position ? rect.topLeft() + *position : (target.shown.isValid() ? target.shown.center() : rect.center());
    // A Qt Quick item may be rotated or scaled: its own point is mapped, and must lie in
    // its own size rather than in the box around it.
    if (target.toolkit && position) {
        const QRect own(QPoint(0, 0), rect.size());
        *point = target.toolkit->mapToWindow(object, QPointF(*position)).toPoint();
        if (!own.contains(*position) || !rect.contains(*point)) {
            *error = outsideText(*position, object, rect.size());
            return false;
        }
        return true;
    }
    if (!rect.contains(*point)) {
        *error = outsideText(*point, object, rect.size());
        return false;
    }
    return true;
}

bool checkedButton(int button, Qt::MouseButton *mouseButton, QString *error)
{
    switch (button) {
    case Qt::LeftButton:
    case Qt::RightButton:
    case Qt::MiddleButton:
    case Qt::BackButton:
    case Qt::ForwardButton:
        *mouseButton = Qt::MouseButton(button);
        return true;
    default:
        *error = QStringLiteral("%1 is no mouse button (1 left, 2 right, 4 middle)").arg(button);
        return false;
    }
}

bool checkedModifiers(int modifiers, Qt::KeyboardModifiers *result, QString *error)
{
    if ((modifiers & ~int(Qt::KeyboardModifierMask)) != 0) {
        *error = QStringLiteral("0x%1 is no combination of keyboard modifiers").arg(QString::number(modifiers, 16));
        return false;
    }
    *result = Qt::KeyboardModifiers(modifiers);
    return true;
}

// The widget a real click at point would reach: the deepest visible child there.
QWidget *receiverAt(QWidget *widget, QPoint point, QPoint *local)
{
    QWidget *child = widget->childAt(point);
    if (!child) {
        *local = point;
        return widget;
    }
    *local = child->mapFrom(widget, point);
    return child;
}

QPoint globalPoint(QObject *receiver, QPoint local)
{
    if (auto *widget = qobject_cast<QWidget *>(receiver))
        return widget->mapToGlobal(local);
    if (auto *window = qobject_cast<QWindow *>(receiver))
        return window->mapToGlobal(local);
    return local;
}

// One mouse event as the window system would deliver it. QTest's mouse functions take the
// point (0, 0) for "the centre" and its widget double click lacks the press before it, so
// the events are built here (the hook does not use Qt Test, which an application should not
// have to load).
void sendMouseEvent(QObject *receiver, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons,
                    Qt::KeyboardModifiers modifiers)
{
    static ulong s_timestamp = 0;
    const QPoint global = globalPoint(receiver, local);
    ScreenGrab::notePointer(global);
    QMouseEvent event(type, local, global, button, buttons, modifiers);
    event.setTimestamp(++s_timestamp);
    QSpontaneKeyEvent::setSpontaneous(&event);
    // Not sendEvent(), which takes the spontaneous mark off again: event filters (a recording
    // among them) tell the user's input by it. QTest delivers its events the same way.
    QApplication::instance()->notify(receiver, &event);
}

void sendMouse(const Target &target, MouseAction action, QPoint point, Qt::KeyboardModifiers modifiers,
               Qt::MouseButton button)
{
    QPoint local = point;
    QPointer<QObject> receiver;
    if (target.widget)
        receiver = receiverAt(target.widget, point, &local);
    else
        receiver = target.window.data();
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        if (receiver)
            sendMouseEvent(receiver, type, local, button, buttons, modifiers);
    };
    switch (action) {
    case MouseAction::Press:
        send(QEvent::MouseButtonPress, button);
        break;
    case MouseAction::Release:
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        break;
    case MouseAction::Click:
        send(QEvent::MouseButtonPress, button);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        break;
    case MouseAction::DoubleClick:
        send(QEvent::MouseButtonPress, button);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        send(QEvent::MouseButtonDblClick, button);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        break;
    case MouseAction::Move:
        send(QEvent::MouseMove, Qt::NoButton);
        break;
    }
    // The window system turns a right press into a context menu request (on Linux on the
    // press); events sent to a widget pass by it. After a whole click rather than between
    // press and release: the menu runs a loop of its own, and a release sent after it
    // closed would be stale.
    const bool requested = action == MouseAction::Click || action == MouseAction::DoubleClick || action == MouseAction::Press;
    if (button == Qt::RightButton && requested && receiver && receiver->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(receiver.data());
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, widget->mapToGlobal(local), modifiers);
        QApplication::sendEvent(widget, &event);
    }
}

PreparedInput mouseAction(QObject *object, std::optional<QPoint> position, int modifiers, int button, MouseAction action)
{
    Target target;
    QPoint point;
    Qt::MouseButton mouseButton = Qt::NoButton;
    Qt::KeyboardModifiers keyModifiers;
    QString error;
    if (!resolve(object, &target, &error) || !checkedPosition(target, position, object, &point, &error)
        || !checkedButton(button, &mouseButton, &error) || !checkedModifiers(modifiers, &keyModifiers, &error))
        return refuse(error);
    return PreparedInput([target, point, keyModifiers, mouseButton, action] {
        if (target.alive())
            sendMouse(target, action, point, keyModifiers, mouseButton);
    });
}

void sendKey(const Target &target, int key, const QString &text, Qt::KeyboardModifiers modifiers)
{
    // The widget or window gets the events directly, as the mouse events are sent (QTest's
    // key functions for windows run the event loop after each event, which would let the
    // test's next request in halfway through the typing), and as QTest does it the modifier
    // keys go down before the key and up after it.
    const QPointer<QObject> receiver = target.widget ? static_cast<QObject *>(target.widget.data()) : target.window.data();
    if (!receiver)
        return;
    const auto send = [&](QEvent::Type type, int code, Qt::KeyboardModifiers held, const QString &eventText) {
        if (!receiver)
            return;
        // A press that a widget's shortcut takes (an action's, a menu's mnemonic) goes no
        // further, as with the window system's keys.
        if (type == QEvent::KeyPress) {
            // Offered as the window system offers it first, so that a recording sees a key
            // that only a shortcut takes; a widget that wants the key says so here.
            QKeyEvent offer(QEvent::ShortcutOverride, code, held, eventText);
            offer.ignore();
            QSpontaneKeyEvent::setSpontaneous(&offer);
            QCoreApplication::instance()->notify(receiver, &offer);
            if (!receiver)
                return;
            if (!offer.isAccepted()) {
                ShortcutClicks clicks;
                const bool taken = qt_sendShortcutOverrideEvent(receiver, 0, code, held, eventText);
                clicks.finish();
                if (taken)
                    return;
            }
        }
        QKeyEvent event(type, code, held, eventText);
        QSpontaneKeyEvent::setSpontaneous(&event);
        // Not sendEvent(), which takes the spontaneous mark off again, and a recording would
        // miss what the hook types.
        QCoreApplication::instance()->notify(receiver, &event);
    };
    static const struct
    {
        Qt::KeyboardModifier modifier;
        int key;
    } s_modifierKeys[] = {
        {Qt::ShiftModifier, Qt::Key_Shift},
        {Qt::ControlModifier, Qt::Key_Control},
        {Qt::AltModifier, Qt::Key_Alt},
        {Qt::MetaModifier, Qt::Key_Meta},
    };
    // A modifier key's event carries the modifiers held before it; QKeyEvent::modifiers()
    // adds or removes the key's own.
    Qt::KeyboardModifiers held;
    for (const auto &m : s_modifierKeys) {
        if (modifiers & m.modifier) {
            send(QEvent::KeyPress, m.key, held, QString());
            held |= m.modifier;
        }
    }
    send(QEvent::KeyPress, key, modifiers, text);
    send(QEvent::KeyRelease, key, modifiers, text);
    for (auto it = std::rbegin(s_modifierKeys); it != std::rend(s_modifierKeys); ++it) {
        if (modifiers & it->modifier) {
            send(QEvent::KeyRelease, it->key, held, QString());
            held &= ~it->modifier;
        }
    }
}

// The key a character is typed with; the text carries the character itself.
int keyForCharacter(QChar c, QString *text)
{
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
        *text = QStringLiteral("\r");
        return Qt::Key_Return;
    }
    if (c == QLatin1Char('\t')) {
        *text = QStringLiteral("\t");
        return Qt::Key_Tab;
    }
    *text = QString(c);
    return c.toUpper().unicode();
}

// The text a key produces, so that "<Space>" or "<Shift+A>" type what the key would.
QString textForKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return QString();
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return QStringLiteral("\r");
    if (key == Qt::Key_Tab)
        return QStringLiteral("\t");
    if (key >= Qt::Key_Space && key <= Qt::Key_ydiaeresis) {
        const QChar c(key);
        return QString((modifiers & Qt::ShiftModifier) ? c.toUpper() : c.toLower());
    }
    return QString();
}

// A user types into the window in front, and the shortcuts of a window (its actions', its
// buttons', a QML Shortcut) answer only while it is the focus window. Asking the window
// system is not enough: its answer comes later, and a compositor without a real seat
// (weston's headless backend) never activates a window at all. So the application is told
// at once, as the window system's activation tells it; an open popup keeps the keys, as it
// does for a user.
void activateForKeys(QWindow *window)
{
    if (!window || QGuiApplication::focusWindow() == window)
        return;
    window->requestActivate();
    if (QApplication::activePopupWidget() || window->type() == Qt::Popup)
        return;
    QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(window, Qt::ActiveWindowFocusReason);
}

void activateForKeys(QWidget *widget)
{
    QWidget *window = widget->window();
    if (QApplication::activeWindow() == window)
        return;
    if (QWindow *handle = window->windowHandle())
        activateForKeys(handle);
    else
        widget->activateWindow();
    // The widgets' own active window follows the focus window, unless they were told
    // otherwise meanwhile.
    if (QApplication::activeWindow() != window && !QApplication::activePopupWidget() && window->windowType() != Qt::Popup)
        QtCompat::setActiveWindow(window);
}

void giveFocus(const Target &target)
{
    if (target.item && target.window) {
        activateForKeys(target.window);
        target.toolkit->giveFocus(target.item);
    } else if (target.item && target.widget) {
        activateForKeys(target.widget);
        target.widget->setFocus(Qt::OtherFocusReason);
        target.toolkit->giveFocus(target.item);
    } else if (target.widget) {
        activateForKeys(target.widget);
        if (target.widget->focusPolicy() != Qt::NoFocus)
            target.widget->setFocus(Qt::OtherFocusReason);
    } else if (target.window) {
        activateForKeys(target.window);
    }
}

// Brings the item into view (expanding a tree's branches) and gives the point on the
// viewport to click.
bool itemPoint(QAbstractItemView *view, const QString &itemText, std::optional<QPoint> position, QPoint *point, QString *error)
{
    const QAbstractItemModel *model = view->model();
    const QModelIndex index = model ? ItemLookup::indexByText(model, QModelIndex(), itemText) : QModelIndex();
    if (!index.isValid()) {
        *error = QStringLiteral("%1 has no item '%2'").arg(describe(view), itemText);
        return false;
    }
    if (auto *tree = qobject_cast<QTreeView *>(view)) {
        for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
            tree->expand(parent);
    }
    view->scrollTo(index);
    const QRect rect = view->visualRect(index).intersected(view->viewport()->rect());
    if (rect.isEmpty()) {
        *error = QStringLiteral("The item '%1' of %2 cannot be shown").arg(itemText, describe(view));
        return false;
    }
    *point = position ? rect.topLeft() + *position : rect.center();
    if (!rect.contains(*point)) {
        *error = QStringLiteral("The point (%1, %2) is outside the item '%3', which is %4x%5")
                     .arg(position->x())
                     .arg(position->y())
                     .arg(itemText)
                     .arg(rect.width())
                     .arg(rect.height());
        return false;
    }
    return true;
}

// A menu entry's text as a tester reads it: no mnemonic ampersands, no shortcut part.
QString plainText(const QAction *action)
{
    const QString text = action->text();
    return withoutMnemonics(text.left(text.indexOf(QLatin1Char('\t')) >= 0 ? text.indexOf(QLatin1Char('\t')) : text.size()));
}

QAction *menuEntry(const QWidget *container, const QString &text)
{
    const QList<QAction *> actions = container->actions();
    for (QAction *action : actions) {
        if (!action->isSeparator() && action->isVisible() && plainText(action) == text)
            return action;
    }
    return nullptr;
}

QRect actionRect(QWidget *container, QAction *action)
{
    if (auto *bar = qobject_cast<QMenuBar *>(container))
        return bar->actionGeometry(action);
    if (auto *menu = qobject_cast<QMenu *>(container))
        return menu->actionGeometry(action);
    return QRect();
}

void openSubmenu(QWidget *container, QAction *action)
{
    if (auto *bar = qobject_cast<QMenuBar *>(container))
        bar->setActiveAction(action);
    else if (auto *menu = qobject_cast<QMenu *>(container))
        menu->setActiveAction(action);
}

PreparedInput activateMenuEntry(QWidget *root, const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('|'));
    QVector<QPointer<QAction>> entries;
    QWidget *container = root;
    for (int i = 0; i < parts.size(); ++i) {
        const QString part = parts.at(i).trimmed();
        QAction *action = container ? menuEntry(container, part) : nullptr;
        if (!action)
            return refuse(QStringLiteral("%1 has no entry '%2'").arg(describe(container ? container : root), part));
        if (!action->isEnabled())
            return refuse(QStringLiteral("The menu entry '%1' is disabled").arg(part));
        if (i + 1 < parts.size() && !action->menu())
            return refuse(QStringLiteral("The menu entry '%1' opens no submenu").arg(part));
        entries.append(action);
        container = action->menu();
    }
    QPointer<QWidget> start(root);
    return PreparedInput([start, entries] {
        QWidget *current = start;
        for (const QPointer<QAction> &action : entries) {
            if (!current || !action)
                return;
            if (!current->isVisible()) {
                qWarning("Pravik: the menu holding '%s' did not open", qPrintable(plainText(action)));
                return;
            }
            const QRect rect = actionRect(current, action);
            if (rect.isEmpty()) {
                qWarning("Pravik: the menu entry '%s' is not shown", qPrintable(plainText(action)));
                return;
            }
            QMenu *next = action->menu();
            Target menuTarget;
            menuTarget.widget = current;
            sendMouse(menuTarget, MouseAction::Click, rect.center(), Qt::NoModifier, Qt::LeftButton);
            // A menu bar title opens its menu on the press, but a menu opens a submenu only
            // after a hover delay. Opened by its parent, as a hover does, the submenu knows
            // what caused it: the final click then closes every menu of the path back to
            // the menu bar, as a user's does.
            if (next && !next->isVisible())
                openSubmenu(current, action);
            if (next && !next->isVisible())
                next->popup(current->mapToGlobal(rect.bottomLeft()));
            current = next;
        }
    });
}

} // namespace

PreparedInput mouseClick(QObject *target, std::optional<QPoint> position, int modifiers, int button)
{
    return mouseAction(target, position, modifiers, button, MouseAction::Click);
}

PreparedInput doubleClick(QObject *target, std::optional<QPoint> position, int modifiers, int button)
{
    return mouseAction(target, position, modifiers, button, MouseAction::DoubleClick);
}

PreparedInput mousePress(QObject *target, std::optional<QPoint> position, int modifiers, int button)
{
    return mouseAction(target, position, modifiers, button, MouseAction::Press);
}

PreparedInput mouseRelease(QObject *target, std::optional<QPoint> position, int modifiers, int button)
{
    return mouseAction(target, position, modifiers, button, MouseAction::Release);
}

PreparedInput clickButton(QObject *object)
{
    // Qt Quick has buttons only in its controls; a plain item made into a button (a
    // rectangle with a mouse area) takes a click at its centre as well.
    if (ToolkitSupport *toolkit = ToolkitSupport::forObject(object); toolkit && !qobject_cast<QWindow *>(object)) {
        // A disabled QQuickWidget passes no clicks on to its items.
        QWidget *host = toolkit->hostWidget(object);
        if (!object->property("enabled").toBool() || (host && !host->isEnabled()))
            return refuse(QStringLiteral("%1 is disabled").arg(describe(object)));
        return mouseClick(object, std::nullopt, Qt::NoModifier, Qt::LeftButton);
    }
    auto *button = qobject_cast<QAbstractButton *>(object);
    if (!button)
        return refuse(object ? QStringLiteral("%1 is not a button").arg(describe(object)) : QStringLiteral("No object given"));
    if (!button->isEnabled())
        return refuse(QStringLiteral("%1 is disabled").arg(describe(object)));
    return mouseClick(object, std::nullopt, Qt::NoModifier, Qt::LeftButton);
}

PreparedInput type(QObject *object, const QString &text)
{
    Target target;
    QString error;
    if (!resolve(object, &target, &error))
        return refuse(error);
    if ((target.widget && !target.widget->isEnabled()) || (target.item && !target.item->property("enabled").toBool()))
        return refuse(QStringLiteral("%1 is disabled").arg(describe(object)));
    const FunctionCallResult<QVector<KeyStroke>> strokes = KeySequenceParser::parse(text);
    if (strokes.failed())
        return refuse(strokes.errorText());
    const QVector<KeyStroke> steps = strokes.value();
    return PreparedInput([target, steps] {
        if (!target.alive())
            return;
        giveFocus(target);
        for (const KeyStroke &stroke : steps) {
            if (!target.alive())
                return;
            if (stroke.isKey()) {
                const auto modifiers = Qt::KeyboardModifiers(stroke.modifiers);
                sendKey(target, stroke.key, textForKey(stroke.key, modifiers), modifiers);
                continue;
            }
            for (const QChar c : stroke.text) {
                QString characterText;
                const int key = keyForCharacter(c, &characterText);
                sendKey(target, key, characterText, Qt::NoModifier);
            }
        }
    });
}

PreparedInput keyPress(QObject *object, const QString &keyName)
{
    Target target;
    QString error;
    if (!resolve(object, &target, &error))
        return refuse(error);
    int key = 0;
    int modifiers = 0;
    // "<Delete>" as type() writes it means the same as "Delete".
    const bool bracketed = keyName.size() > 2 && keyName.startsWith(QLatin1Char('<')) && keyName.endsWith(QLatin1Char('>'));
    if (!KeySequenceParser::parseKey(bracketed ? keyName.mid(1, keyName.size() - 2) : keyName, &key, &modifiers))
        return refuse(QStringLiteral("Unknown key '%1'").arg(keyName));
    return PreparedInput([target, key, modifiers] {
        if (!target.alive())
            return;
        giveFocus(target);
        const auto keyModifiers = Qt::KeyboardModifiers(modifiers);
        sendKey(target, key, textForKey(key, keyModifiers), keyModifiers);
    });
}

PreparedInput mouseDrag(QObject *object, QPoint start, int dx, int dy, int modifiers, int button)
{
    Target target;
    QPoint point;
    Qt::MouseButton mouseButton = Qt::NoButton;
    Qt::KeyboardModifiers keyModifiers;
    QString error;
    if (!resolve(object, &target, &error) || !checkedPosition(target, start, object, &point, &error)
        || !checkedButton(button, &mouseButton, &error) || !checkedModifiers(modifiers, &keyModifiers, &error))
        return refuse(error);
    const QPoint delta(dx, dy);
    return PreparedInput([target, point, delta, keyModifiers, mouseButton] {
        if (!target.alive())
            return;
        // The widget pressed on keeps the mouse until the release, as with a real grab.
        QPoint local = point;
        QPointer<QObject> receiver;
        if (target.widget)
            receiver = receiverAt(target.widget, point, &local);
        else
            receiver = target.window.data();
        sendMouseEvent(receiver, QEvent::MouseButtonPress, local, mouseButton, mouseButton, keyModifiers);
        for (int step = 1; step <= kDragSteps && receiver; ++step)
            sendMouseEvent(receiver, QEvent::MouseMove, local + delta * step / kDragSteps, Qt::NoButton, mouseButton, keyModifiers);
        if (receiver)
            sendMouseEvent(receiver, QEvent::MouseButtonRelease, local + delta, mouseButton, Qt::NoButton, keyModifiers);
    });
}

PreparedInput scroll(QObject *object, int dx, int dy, int modifiers)
{
    Target target;
    QPoint point;
    Qt::KeyboardModifiers keyModifiers;
    QString error;
    if (!resolve(object, &target, &error) || !checkedPosition(target, std::nullopt, object, &point, &error)
        || !checkedModifiers(modifiers, &keyModifiers, &error))
        return refuse(error);
    if (dx == 0 && dy == 0)
        return refuse(QStringLiteral("scroll needs a distance other than 0"));
    if (qAbs(dx) > kMaxWheelSteps || qAbs(dy) > kMaxWheelSteps)
        return refuse(QStringLiteral("scroll takes at most %1 wheel steps at a time").arg(kMaxWheelSteps));
    const QPoint angle(dx * kWheelStep, dy * kWheelStep);
    return PreparedInput([target, point, angle, keyModifiers] {
        QObject *receiver = nullptr;
        QPoint local = point;
        QPoint global = point;
        if (target.widget) {
            receiver = receiverAt(target.widget, point, &local);
            global = target.widget->mapToGlobal(point);
        } else if (target.window) {
            receiver = target.window;
            global = target.window->mapToGlobal(point);
        }
        if (!receiver)
            return;
        QWheelEvent wheel(local, global, QPoint(), angle, Qt::NoButton, keyModifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(receiver, &wheel);
    });
}

namespace {

// A Qt Quick view's item by its text, or a refusal that names the view.
QObject *drawnItem(QObject *view, const QString &itemText, QString *error)
{
    QObject *item = ItemLookup::madeItemByText(view, itemText);
    if (!item)
        *error = QStringLiteral("%1 has no item '%2'").arg(describe(view), itemText);
    return item;
}

// A combo box's entry, chosen as a user does: the popup opens, the pointer goes over the
// entry and clicks it, so that the combo emits activated() as well as its change (and a
// recording of the click names the combo and the entry).
PreparedInput chooseComboEntry(QComboBox *combo, const QString &itemText)
{
    Target target;
    QString error;
    if (!resolve(combo, &target, &error))
        return refuse(error);
    if (!combo->isEnabled())
        return refuse(QStringLiteral("%1 is disabled").arg(describe(combo)));
    const int row = combo->findText(itemText, Qt::MatchExactly);
    if (row < 0)
        return refuse(QStringLiteral("%1 has no item '%2'").arg(describe(combo), itemText));
    const QModelIndex entry = combo->model()->index(row, combo->modelColumn(), combo->rootModelIndex());
    if (!(entry.flags() & Qt::ItemIsEnabled) || !(entry.flags() & Qt::ItemIsSelectable))
        return refuse(QStringLiteral("The item '%1' of %2 is disabled").arg(itemText, describe(combo)));
    const QPointer<QComboBox> guarded(combo);
    const QPersistentModelIndex persistent(entry);
    return PreparedInput([guarded, persistent] {
        if (!guarded || !persistent.isValid())
            return;
        guarded->showPopup();
        QAbstractItemView *popup = guarded->view();
        if (!popup || !popup->isVisible())
            return;
        // A popup shown for the first time has laid out its entries for a width of its own
        // choosing, not yet for its own: they would reach beyond it, and a click on an
        // entry's centre would miss the popup.
        popup->doItemsLayout();
        popup->scrollTo(persistent);
        const QRect shown = popup->visualRect(persistent).intersected(popup->viewport()->rect());
        if (shown.isEmpty()) {
            qWarning("Pravik: the combo box's entry '%s' is not shown in its list", qPrintable(persistent.data().toString()));
            return;
        }
        // The popup follows the pointer, and takes the entry on a release after a press of
        // its own (the release of the click that opened it is not one).
        const QPoint point = shown.center();
        QPointer<QWidget> viewport = popup->viewport();
        sendMouseEvent(viewport, QEvent::MouseMove, point, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        if (viewport)
            sendMouseEvent(viewport, QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        if (viewport)
            sendMouseEvent(viewport, QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    });
}

// A Qt Quick combo box's entry, chosen as a user does: a click opens the list (unless it is
// open), a second one takes the entry.
PreparedInput chooseDrawnEntry(ToolkitSupport *toolkit, QObject *combo, const QString &itemText, const QStringList &entries)
{
    Target target;
    QString error;
    if (!resolve(combo, &target, &error))
        return refuse(error);
    if (!combo->property("enabled").toBool())
        return refuse(QStringLiteral("%1 is disabled").arg(describe(combo)));
    const int index = int(entries.indexOf(itemText));
    if (index < 0)
        return refuse(QStringLiteral("%1 has no item '%2'").arg(describe(combo), itemText));
    const QPointer<QObject> guarded(combo);
    return PreparedInput([toolkit, guarded, index, itemText] {
        const auto clickCentre = [](QObject *object) {
            Target at;
            QPoint point;
            QString problem;
            if (!resolve(object, &at, &problem) || !checkedPosition(at, std::nullopt, object, &point, &problem))
                return false;
            sendMouse(at, MouseAction::Click, point, Qt::NoModifier, Qt::LeftButton);
            return true;
        };
        if (!guarded)
            return;
        if (!toolkit->isListOpen(guarded))
            clickCentre(guarded);
        QObject *entry = guarded ? toolkit->shownEntry(guarded, index) : nullptr;
        if (!entry || !clickCentre(entry))
            qWarning("Pravik: the entry '%s' of the combo box's list could not be shown", qPrintable(itemText));
    });
}

} // namespace

PreparedInput clickTab(QObject *object, const QString &tabText)
{
    QObjectList drawnTabs;
    if (ToolkitSupport *toolkit = ToolkitSupport::forObject(object); toolkit && toolkit->tabsOf(object, &drawnTabs)) {
        for (QObject *tab : qAsConst(drawnTabs)) {
            if (withoutMnemonics(tab->property("text").toString()) != tabText || !tab->property("visible").toBool())
                continue;
            if (!tab->property("enabled").toBool())
                return refuse(QStringLiteral("The tab '%1' of %2 is disabled").arg(tabText, describe(object)));
            return mouseClick(tab, std::nullopt, Qt::NoModifier, Qt::LeftButton);
        }
        return refuse(QStringLiteral("%1 has no tab '%2'").arg(describe(object), tabText));
    }
    auto *tabWidget = qobject_cast<QTabWidget *>(object);
    QTabBar *bar = tabWidget ? tabWidget->tabBar() : qobject_cast<QTabBar *>(object);
    if (!bar)
        return refuse(object ? QStringLiteral("%1 is neither a tab widget nor a tab bar").arg(describe(object))
                             : QStringLiteral("No object given"));
    Target target;
    QString error;
    if (!resolve(bar, &target, &error))
        return refuse(error);
    int tab = -1;
    for (int i = 0; i < bar->count() && tab < 0; ++i) {
        if (withoutMnemonics(bar->tabText(i)) == tabText && bar->isTabVisible(i))
            tab = i;
    }
    if (tab < 0)
        return refuse(QStringLiteral("%1 has no tab '%2'").arg(describe(object), tabText));
    if (!bar->isTabEnabled(tab))
        return refuse(QStringLiteral("The tab '%1' of %2 is disabled").arg(tabText, describe(object)));
    const QRect shown = bar->tabRect(tab).intersected(bar->rect());
    if (shown.isEmpty())
        return refuse(QStringLiteral("The tab '%1' of %2 is scrolled out of sight").arg(tabText, describe(object)));
    return mouseClick(bar, shown.center(), Qt::NoModifier, Qt::LeftButton);
}

PreparedInput clickItem(QObject *object, const QString &itemText, std::optional<QPoint> position, int modifiers, int button)
{
    QStringList entries;
    if (ToolkitSupport *toolkit = ToolkitSupport::forObject(object); toolkit && !position && toolkit->entriesOf(object, &entries))
        return chooseDrawnEntry(toolkit, object, itemText, entries);
    if (ItemLookup::holdsItems(object) && ToolkitSupport::forObject(object)) {
        QString error;
        QObject *item = drawnItem(object, itemText, &error);
        return item ? mouseClick(item, position, modifiers, button) : refuse(error);
    }
    if (auto *combo = qobject_cast<QComboBox *>(object); combo && !position)
        return chooseComboEntry(combo, itemText);
    auto *view = qobject_cast<QAbstractItemView *>(object);
    if (!view)
        return refuse(object ? QStringLiteral("%1 is no item view").arg(describe(object)) : QStringLiteral("No object given"));
    Target target;
    QPoint point;
    QString error;
    if (!resolve(object, &target, &error) || !itemPoint(view, itemText, position, &point, &error))
        return refuse(error);
    return mouseClick(view->viewport(), point, modifiers, button);
}

PreparedInput activateItem(QObject *object, const QString &itemText)
{
    if (ItemLookup::holdsItems(object) && ToolkitSupport::forObject(object)) {
        QString error;
        QObject *item = drawnItem(object, itemText, &error);
        return item ? doubleClick(item, std::nullopt, Qt::NoModifier, Qt::LeftButton) : refuse(error);
    }
    if (auto *view = qobject_cast<QAbstractItemView *>(object)) {
        Target target;
        QPoint point;
        QString error;
        if (!resolve(object, &target, &error) || !itemPoint(view, itemText, std::nullopt, &point, &error))
            return refuse(error);
        return doubleClick(view->viewport(), point, Qt::NoModifier, Qt::LeftButton);
    }
    if (qobject_cast<QMenuBar *>(object) || qobject_cast<QMenu *>(object)) {
        auto *container = static_cast<QWidget *>(object);
        if (!container->isVisible())
            return refuse(QStringLiteral("%1 is not open").arg(describe(object)));
        return activateMenuEntry(container, itemText);
    }
    return refuse(object ? QStringLiteral("%1 is neither an item view nor a menu").arg(describe(object))
                         : QStringLiteral("No object given"));
}

PreparedInput closeWindow(QObject *object)
{
    Target target;
    QString error;
    if (!resolve(object, &target, &error))
        return refuse(error);
    return PreparedInput([target] {
        if (target.widget)
            target.widget->window()->close();
        else if (target.window)
            target.window->close();
    });
}

} // namespace Pravik::InputActions
