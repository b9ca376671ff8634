/*
 * Keeps, for each widget window, the rectangle whose pixels may have changed, learnt through an
 * application-wide event filter on widget paint, move and resize events. The constructor installs
 * the filter and the destructor removes it; note() grows the window's rectangle, reset() empties
 * them all, and changedArea() hands one out in device pixels.
 */
#include "hook/repainttracker.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace Pravik {

namespace {

bool hasChildWidgets(const QWidget *widget)
{
    for (const QObject *child : widget->children()) {
        if (child->isWidgetType())
            return true;
    }
    return false;
}

} // namespace

RepaintTracker::RepaintTracker(QObject *parent)
    : QObject(parent)
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

RepaintTracker::~RepaintTracker()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool RepaintTracker::changedArea(QWindow *window, QRect *area) const
{
    // A window that is not a widget window leaves area untouched.
    if (!window->inherits("QWidgetWindow"))
        return false;
    QRect changed = m_changed.value(window);
    const qreal ratio = window->devicePixelRatio();
    // Worked example at ratio 1.5: logical columns 1 to 2 become floor(1.5)=1 to ceil(3*1.5)-1=4,
    // so no partly covered device pixel is left out.
    if (!changed.isNull() && ratio != 1.0) {
        // Outward to whole device pixels.
        changed = QRect(QPoint(int(std::floor(changed.left() * ratio)), int(std::floor(changed.top() * ratio))),
                        QPoint(int(std::ceil((changed.right() + 1) * ratio)) - 1,
                               int(std::ceil((changed.bottom() + 1) * ratio)) - 1));
    }
    *area = changed.intersected(QRect(QPoint(), window->size() * ratio));
    return true;
}

bool RepaintTracker::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Always returns false, so every event still reaches its target.
    if ((type != QEvent::Paint && type != QEvent::Move && type != QEvent::Resize) || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (type == QEvent::Paint) {
        // A childless widget counts as wholly changed, since it may have scrolled its pixels and
        // painted only part of itself.
        note(widget, hasChildWidgets(widget) ? static_cast<QPaintEvent *>(event)->rect() : widget->rect());
    } else if (!widget->isWindow() && widget->isVisible()) {
        // Its pixels moved or were cut within its parent.
        note(widget->parentWidget(), widget->parentWidget()->rect());
    }
    return false;
}

void RepaintTracker::note(QWidget *widget, const QRect &rect)
{
    QWidget *window = widget->window();
    // A window not yet created has no pixels to compare.
    if (const QWindow *handle = window->windowHandle()) {
        // The first note for a window inserts a null rectangle, and uniting with it yields just
        // the new one.
        QRect &changed = m_changed[handle];
        changed = changed.united(QRect(widget->mapTo(window, rect.topLeft()), rect.size()));
    }
}

} // namespace Pravik
