#include "hook/eventrecording.h"

#include "hook/mnemonics.h"
#include "hook/toolkitsupport.h"
#include "hook/qtcompat.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

namespace Pravik {

namespace {

QString buttonName(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton:
        return QStringLiteral("right");
    case Qt::MiddleButton:
        return QStringLiteral("middle");
    default:
        return QStringLiteral("left");
    }
}

QString modifierNames(Qt::KeyboardModifiers modifiers)
{
    QStringList names;
    if (modifiers & Qt::ShiftModifier)
        names << QStringLiteral("Shift");
    if (modifiers & Qt::ControlModifier)
        names << QStringLiteral("Control");
    if (modifiers & Qt::AltModifier)
        names << QStringLiteral("Alt");
    if (modifiers & Qt::MetaModifier)
        names << QStringLiteral("Meta");
    return names.join(QLatin1Char('+'));
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

// Whether a Qt Quick item reacts to a click as a button does (Controls buttons, delegates,
// mouse areas): a clicked signal, whatever its arguments.
bool hasClickedSignal(const QObject *item)
{
    const QMetaObject *meta = item->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal && method.name() == "clicked")
            return true;
    }
    return false;
}

bool isAncestorOf(const QObject *ancestor, const QObject *object)
{
    for (const QObject *o = object ? object->parent() : nullptr; o; o = o->parent()) {
        if (o == ancestor)
            return true;
    }
    return false;
}

// The combo box a widget belongs to: the combo itself or a part of its popup, which Qt
// makes a child window of the combo.
QComboBox *comboOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *combo = qobject_cast<QComboBox *>(w))
            return combo;
    }
    return nullptr;
}

// The widget a script names a menu's entries through: the menu bar a menu hangs from,
// which stays while menus come and go, or the menu itself when it hangs from nothing.
QWidget *menuRoot(QMenu *menu)
{
    QWidget *root = menu;
    while (auto *asMenu = qobject_cast<QMenu *>(root)) {
        QWidget *next = nullptr;
        for (QWidget *owner : QtCompat::associatedWidgets(asMenu->menuAction())) {
            if (owner != root && (qobject_cast<QMenu *>(owner) || qobject_cast<QMenuBar *>(owner)))
                next = owner;
        }
        if (!next)
            break;
        root = next;
    }
    return root;
}

// The entry of an open menu that a key chooses, as QMenu takes it: Return or Enter (and
// Space where the style says so) trigger the highlighted entry, a letter the one entry whose
// mnemonic it is. Null for keys that only move through the menu, and for entries that open
// a submenu.
QAction *menuEntryChosenBy(QMenu *menu, const QKeyEvent *key)
{
    QAction *chosen = nullptr;
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        chosen = menu->activeAction();
        break;
    case Qt::Key_Space:
        if (menu->style()->styleHint(QStyle::SH_Menu_SpaceActivatesItem, nullptr, menu))
            chosen = menu->activeAction();
        break;
    default: {
        if ((modifiers != Qt::NoModifier && modifiers != Qt::AltModifier && modifiers != Qt::ShiftModifier)
            || key->text().size() != 1)
            return nullptr;
        const int letter = key->text().at(0).toUpper().unicode();
        int clashes = 0;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible() || menu->actionGeometry(action).isNull())
                continue;
            if ((QtCompat::combinedKey(QKeySequence::mnemonic(action->text()), 0) & 0xffff) == letter) {
                ++clashes;
                chosen = action;
            }
        }
        // A letter shared by several entries only moves between them.
        if (clashes != 1)
            return nullptr;
        break;
    }
    }
    return chosen && !chosen->menu() && !chosen->isSeparator() && chosen->isEnabled() ? chosen : nullptr;
}

// The arrow of a spin box at a point: Qt::Key_Up, Qt::Key_Down, or 0 for its text.
int spinArrowAt(const QAbstractSpinBox *spin, QPoint position)
{
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.rect = spin->rect();
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxFrame;
    option.buttonSymbols = spin->buttonSymbols();
    option.frame = spin->hasFrame();
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    switch (spin->style()->hitTestComplexControl(QStyle::CC_SpinBox, &option, position, spin)) {
    case QStyle::SC_SpinBoxUp:
        return Qt::Key_Up;
    case QStyle::SC_SpinBoxDown:
        return Qt::Key_Down;
    default:
        return 0;
    }
}

} // namespace

EventRecording::EventRecording(int applicationId, Namer nameOf, Sink sink)
    : m_applicationId(applicationId)
    , m_nameOf(std::move(nameOf))
    , m_sink(std::move(sink))
{
}

EventRecording::~EventRecording()
{
    setEnabled(false);
}

void EventRecording::setEnabled(bool enabled)
{
    if (enabled == m_enabled || !QCoreApplication::instance())
        return;
    m_enabled = enabled;
    if (enabled)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
    m_lastEvent = nullptr;
    m_lastReceiver = nullptr;
    m_afterDoubleClick = false;
    m_shortcutKeys.clear();
    m_shortcutReceiver = nullptr;
}

QString EventRecording::plainText(const QString &text)
{
    const QString plain = withoutMnemonics(text);
    // A menu entry's shortcut is no part of its name.
    const int tab = plain.indexOf(QLatin1Char('\t'));
    return tab >= 0 ? plain.left(tab) : plain;
}

QString EventRecording::typedText(int key, int modifiers, const QString &text)
{
    if (isModifierKey(key))
        return QString();
    const int commandModifiers = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool printable = !text.isEmpty() && text.at(0).isPrint();
    if (printable && commandModifiers == 0)
        return text;
    // Shift belongs to the key only where the key has no text of its own (Shift+Tab).
    const int keyModifiers = printable ? commandModifiers : (modifiers & int(Qt::KeyboardModifierMask));
    const QString name = QKeySequence(key | keyModifiers).toString(QKeySequence::PortableText);
    if (name.isEmpty())
        return QString();
    return QLatin1Char('<') + name + QLatin1Char('>');
}

QString EventRecording::menuPath(const QWidget *menu, const QString &entry)
{
    QStringList path{plainText(entry)};
    const QWidget *current = menu;
    // Up through the menus that opened this one, to the menu bar; a popup that hangs from
    // nothing is named by itself.
    while (const auto *asMenu = qobject_cast<const QMenu *>(current)) {
        const QAction *opener = asMenu->menuAction();
        const QWidget *parentMenu = nullptr;
        for (QWidget *widget : QtCompat::associatedWidgets(opener)) {
            if (widget != current && (qobject_cast<QMenu *>(widget) || qobject_cast<QMenuBar *>(widget))) {
                parentMenu = widget;
                break;
            }
        }
        if (!parentMenu)
            break;
        path.prepend(plainText(opener->text()));
        current = parentMenu;
    }
    return path.join(QLatin1Char('|'));
}

bool EventRecording::handedOn(QObject *receiver, QEvent *event)
{
    // Qt hands the same event on (key events), or a copy with the same time stamp (mouse
    // events), to the parents, one after the other.
    const ulong timestamp = static_cast<QInputEvent *>(event)->timestamp();
    const bool sameEvent = (event == m_lastEvent || (event->type() != QEvent::KeyPress && timestamp != 0))
                           && timestamp == m_lastTimestamp && int(event->type()) == m_lastType && m_lastReceiver
                           && isAncestorOf(receiver, m_lastReceiver);
    if (!sameEvent) {
        m_lastEvent = event;
        m_lastType = int(event->type());
        m_lastTimestamp = timestamp;
        m_lastReceiver = receiver;
    }
    return sameEvent;
}

QObject *EventRecording::keyTaker(ToolkitSupport *toolkit, QObject *surface)
{
    QObject *focus = toolkit->focusItem(surface);
    return focus ? focus : surface;
}

void EventRecording::shortcutOverride(QObject *typedInto, QEvent *event)
{
    if (handedOn(typedInto, event) || qobject_cast<QMenu *>(typedInto) || qobject_cast<QMenuBar *>(typedInto))
        return;
    const auto *key = static_cast<QKeyEvent *>(event);
    const QString text = typedText(key->key(), int(key->modifiers()), key->text());
    if (text.isEmpty())
        return;
    // A widget that draws Qt Quick items passes keys on to the item with the focus.
    if (typedInto->isWidgetType()) {
        if (ToolkitSupport *toolkit = ToolkitSupport::forHost(static_cast<QWidget *>(typedInto)))
            typedInto = keyTaker(toolkit, typedInto);
    }
    // A sequence of several keys (Ctrl+K, Ctrl+S) reaches its shortcut with the last one.
    if (m_shortcutReceiver != typedInto)
        m_shortcutKeys.clear();
    m_shortcutKeys += text;
    m_shortcutReceiver = typedInto;
}

bool EventRecording::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_enabled)
        return QObject::eventFilter(watched, event);
    // The shortcut's own event comes from Qt, not the window system: what makes it the
    // user's is the key offered before it.
    if (event->type() == QEvent::Shortcut) {
        if (m_shortcutReceiver && !m_shortcutKeys.isEmpty()) {
            QObject *receiver = m_shortcutReceiver;
            QComboBox *combo = receiver->isWidgetType() ? comboOf(static_cast<QWidget *>(receiver)) : nullptr;
            record(combo ? combo : receiver, QStringLiteral("type"), {{QStringLiteral("text"), m_shortcutKeys}});
        }
        m_shortcutKeys.clear();
        m_shortcutReceiver = nullptr;
        return QObject::eventFilter(watched, event);
    }
    if (!event->spontaneous())
        return QObject::eventFilter(watched, event);
    if (!watched->isWidgetType()) {
        ToolkitSupport *toolkit = ToolkitSupport::forObject(watched);
        if (toolkit && event->type() == QEvent::ShortcutOverride)
            shortcutOverride(keyTaker(toolkit, watched), event);
        else if (toolkit)
            surfaceEvent(toolkit, watched, event);
        return QObject::eventFilter(watched, event);
    }
    auto *widget = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        shortcutOverride(widget, event);
        break;
    case QEvent::KeyPress: {
        // A widget takes the key: no shortcut did.
        m_shortcutKeys.clear();
        m_shortcutReceiver = nullptr;
        if (handedOn(widget, event))
            break;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keys that move through the menus (the menu bar's own, after Alt or its mnemonic,
        // and the open menus) count by the entry they choose, as a click on it does.
        if (auto *menu = qobject_cast<QMenu *>(widget)) {
            if (QAction *chosen = menuEntryChosenBy(menu, key))
                record(menuRoot(menu), QStringLiteral("activateItem"), {{QStringLiteral("item"), menuPath(menu, chosen->text())}});
            break;
        }
        if (qobject_cast<QMenuBar *>(widget))
            break;
        const QString text = typedText(key->key(), int(key->modifiers()), key->text());
        // A widget that draws Qt Quick items passes keys on to the item with the focus.
        if (ToolkitSupport *toolkit = ToolkitSupport::forHost(widget)) {
            surfaceEvent(toolkit, widget, event);
            break;
        }
        // Keys into a combo box's popup or its line edit choose or edit its entry: the combo
        // takes them alike when a script types into it.
        QComboBox *combo = comboOf(widget);
        if (!text.isEmpty())
            record(combo ? static_cast<QWidget *>(combo) : widget, QStringLiteral("type"), {{QStringLiteral("text"), text}});
        break;
    }
    case QEvent::MouseButtonDblClick: {
        if (handedOn(widget, event))
            break;
        auto *view = qobject_cast<QAbstractItemView *>(widget->parentWidget());
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (view && view->viewport() == widget) {
            const QModelIndex index = view->indexAt(mouse->pos());
            if (index.isValid()) {
                record(view, QStringLiteral("activateItem"),
                       {{QStringLiteral("item"), index.data(Qt::DisplayRole).toString()}});
                m_afterDoubleClick = true;
            }
        }
        break;
    }
    case QEvent::MouseButtonPress:
        // A press starts a click of its own; only a release that directly follows a double
        // click belongs to it.
        m_afterDoubleClick = false;
        break;
    case QEvent::MouseButtonRelease:
        if (!handedOn(widget, event))
            mouseReleased(widget, event);
        break;
    case QEvent::Close:
        // Popups (menus, a combo box's list) close as a side effect of a choice.
        if (widget->isWindow() && widget->windowType() != Qt::Popup)
            record(widget, QStringLiteral("closeWindow"));
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void EventRecording::mouseReleased(QWidget *widget, QEvent *event)
{
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (m_afterDoubleClick) {
        m_afterDoubleClick = false;
        return;
    }
    if (!widget->rect().contains(mouse->pos()))
        return;
    if (auto *menu = qobject_cast<QMenu *>(widget)) {
        QAction *action = menu->actionAt(mouse->pos());
        if (action && !action->menu() && !action->isSeparator() && action->isEnabled())
            record(menuRoot(menu), QStringLiteral("activateItem"), {{QStringLiteral("item"), menuPath(menu, action->text())}});
        return;
    }
    // The menu bar only opens menus: what counts is the entry chosen in them.
    if (qobject_cast<QMenuBar *>(widget))
        return;
    // A combo box counts by the entry chosen in its popup, named through the combo; the
    // clicks that open the popup or scroll it are no choice.
    if (QComboBox *combo = comboOf(widget)) {
        QAbstractItemView *popup = combo->view();
        if (popup && popup->viewport() == widget) {
            const QModelIndex index = popup->indexAt(mouse->pos());
            if (index.isValid() && (index.flags() & Qt::ItemIsEnabled))
                record(combo, QStringLiteral("clickItem"), {{QStringLiteral("item"), index.data(Qt::DisplayRole).toString()}});
            return;
        }
        if (!combo->isEditable() || widget != combo->lineEdit())
            return;
    }
    if (ToolkitSupport *toolkit = ToolkitSupport::forHost(widget)) {
        surfaceEvent(toolkit, widget, event);
        return;
    }
    if (mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier) {
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            if (button->isEnabled())
                record(button, QStringLiteral("clickButton"));
            return;
        }
        if (auto *bar = qobject_cast<QTabBar *>(widget)) {
            const int tab = bar->tabAt(mouse->pos());
            if (tab >= 0) {
                // A tab widget's bar is named through the tab widget, which scripts know.
                auto *tabWidget = qobject_cast<QTabWidget *>(bar->parentWidget());
                QObject *owner = tabWidget && tabWidget->tabBar() == bar ? static_cast<QObject *>(tabWidget) : bar;
                record(owner, QStringLiteral("clickTab"), {{QStringLiteral("tab"), plainText(bar->tabText(tab))}});
                return;
            }
        }
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget)) {
            // An arrow steps the value as the arrow key does, which replays without a
            // position and merges with the typing around it.
            if (const int key = spinArrowAt(spin, mouse->pos())) {
                record(spin, QStringLiteral("type"), {{QStringLiteral("text"), typedText(key, 0, QString())}});
                return;
            }
        }
        auto *view = qobject_cast<QAbstractItemView *>(widget->parentWidget());
        if (view && view->viewport() == widget) {
            const QModelIndex index = view->indexAt(mouse->pos());
            const QString text = index.data(Qt::DisplayRole).toString();
            if (index.isValid() && !text.isEmpty()) {
                record(view, QStringLiteral("clickItem"), {{QStringLiteral("item"), text}});
                return;
            }
        }
    }
    QVariantMap arguments{{QStringLiteral("x"), mouse->pos().x()},
                          {QStringLiteral("y"), mouse->pos().y()},
                          {QStringLiteral("button"), buttonName(mouse->button())}};
    const QString modifiers = modifierNames(mouse->modifiers());
    if (!modifiers.isEmpty())
        arguments.insert(QStringLiteral("modifiers"), modifiers);
    record(widget, QStringLiteral("mouseClick"), arguments);
}

void EventRecording::surfaceEvent(ToolkitSupport *toolkit, QObject *surface, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        // An item takes the key: no shortcut did.
        m_shortcutKeys.clear();
        m_shortcutReceiver = nullptr;
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = typedText(key->key(), int(key->modifiers()), key->text());
        QObject *focus = toolkit->focusItem(surface);
        if (!text.isEmpty())
            record(focus ? focus : surface, QStringLiteral("type"), {{QStringLiteral("text"), text}});
        break;
    }
    case QEvent::MouseButtonPress:
        m_afterDoubleClick = false;
        break;
    case QEvent::MouseButtonDblClick:
        // The items take a double click as a second click, which the release after it records.
        break;
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        QPointF local;
        QObject *item = toolkit->clickTakerAt(surface, QtCompat::localPosition(mouse), &local);
        const bool plainClick = mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier;
        if (item && plainClick) {
            // Controls that a script names a choice of by text, as it does with widgets.
            const ToolkitSupport::Choice choice = toolkit->choiceOf(item);
            switch (choice.kind) {
            case ToolkitSupport::Choice::Kind::Opener:
                // A combo box counts by the entry chosen in its list.
                return;
            case ToolkitSupport::Choice::Kind::Entry:
                record(choice.owner, QStringLiteral("clickItem"), {{QStringLiteral("item"), choice.text}});
                return;
            case ToolkitSupport::Choice::Kind::Tab:
                record(choice.owner, QStringLiteral("clickTab"), {{QStringLiteral("tab"), choice.text}});
                return;
            case ToolkitSupport::Choice::Kind::None:
                break;
            }
        }
        if (item && plainClick && hasClickedSignal(item)) {
            record(item, QStringLiteral("clickButton"));
            break;
        }
        QObject *target = item ? item : surface;
        const QPoint position = item ? local.toPoint() : mouse->pos();
        QVariantMap arguments{{QStringLiteral("x"), position.x()},
                              {QStringLiteral("y"), position.y()},
                              {QStringLiteral("button"), buttonName(mouse->button())}};
        const QString modifiers = modifierNames(mouse->modifiers());
        if (!modifiers.isEmpty())
            arguments.insert(QStringLiteral("modifiers"), modifiers);
        record(target, QStringLiteral("mouseClick"), arguments);
        break;
    }
    case QEvent::Close:
        if (surface->isWindowType())
            record(surface, QStringLiteral("closeWindow"));
        break;
    default:
        break;
    }
}

void EventRecording::record(QObject *object, const QString &eventName, const QVariantMap &arguments)
{
    const QString name = m_nameOf(object);
    if (name.isEmpty())
        return;
    m_sink(EventData(EventData::Type::UserEvent, m_applicationId, name, eventName, arguments));
}

} // namespace Pravik
