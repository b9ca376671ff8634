#include "hook/spypicker.h"

#include "hook/highlighter.h"
#include "hook/objectbounds.h"
#include "hook/objectfinder.h"
#include "hook/qtcompat.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace Pravik {

namespace {

// The topmost child of object that covers the point, repeated down the tree.
QObject *innermostAt(QObject *object, const QPoint &globalPosition)
{
    for (;;) {
        QObject *inner = nullptr;
        const QObjectList children = ObjectFinder::childrenOf(object);
        // Later children are drawn over earlier ones.
        for (auto it = children.crbegin(); it != children.crend() && !inner; ++it) {
            QObject *child = *it;
            if (ObjectFinder::isInternal(child))
                continue;
            if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isVisible())
                continue;
            if (globalBoundsOf(child).contains(globalPosition))
                inner = child;
        }
        if (!inner)
            return object;
        object = inner;
    }
}

bool isMouseButtonEvent(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

} // namespace

SpyPicker::SpyPicker(Highlighter *highlighter, Picked picked)
    : m_highlighter(highlighter)
    , m_picked(std::move(picked))
{
}

SpyPicker::~SpyPicker()
{
    if (m_installed && qApp)
        qApp->removeEventFilter(this);
}

void SpyPicker::setPicking(bool on)
{
    m_picking = on;
    m_hovered = nullptr;
    if (!on)
        m_highlighter->clear();
    updateFilter();
}

void SpyPicker::setBlocking(bool on)
{
    m_blocking = on;
    updateFilter();
}

void SpyPicker::updateFilter()
{
    const bool wanted = m_picking || m_blocking;
    if (wanted == m_installed || !qApp)
        return;
    if (wanted)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    m_installed = wanted;
}

QObject *SpyPicker::objectAt(const QPoint &globalPosition)
{
    // The hook's own windows (the highlight frame) lie over the application: they are passed
    // by, so Qt's own top-level lookup, which would stop at them, is not used.
    QObject *start = nullptr;
    if (qobject_cast<QApplication *>(qApp)) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        // Later windows (dialogs, menus) are shown over earlier ones.
        for (auto it = windows.crbegin(); it != windows.crend() && !start; ++it) {
            QWidget *window = *it;
            if (window->isVisible() && !ObjectFinder::isInternal(window) && window->geometry().contains(globalPosition)) {
                QWidget *child = window->childAt(window->mapFromGlobal(globalPosition));
                start = child ? child : window;
            }
        }
    }
    if (!start) {
        const QWindowList windows = QGuiApplication::topLevelWindows();
        for (auto it = windows.crbegin(); it != windows.crend() && !start; ++it) {
            QWindow *window = *it;
            if (window->isVisible() && !ObjectFinder::isInternal(window) && !window->inherits("QWidgetWindow")
                && window->geometry().contains(globalPosition))
                start = window;
        }
    }
    return start ? innermostAt(start, globalPosition) : nullptr;
}

bool SpyPicker::eventFilter(QObject *, QEvent *event)
{
    // Input reaches a widget through its window: the first of the two that sees a click
    // takes it, so the widget never does.
    if (event->type() == QEvent::MouseMove && m_picking) {
        const QPoint at = QtCompat::globalPosition(static_cast<QMouseEvent *>(event));
        QObject *object = objectAt(at);
        if (object && object != m_hovered) {
            m_hovered = object;
            const QRect bounds = globalBoundsOf(object);
            if (!bounds.isNull())
                m_highlighter->show(bounds, s_hoverMilliseconds);
        }
        return false;
    }
    if (!isMouseButtonEvent(event))
        return false;
    if (m_picking && event->type() == QEvent::MouseButtonPress) {
        if (QObject *object = objectAt(QtCompat::globalPosition(static_cast<QMouseEvent *>(event))))
            m_picked(object);
        return true;
    }
    return m_picking || m_blocking;
}

} // namespace Pravik
