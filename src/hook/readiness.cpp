#include "hook/readiness.h"

#include "hook/objectbounds.h"
#include "hook/toolkitsupport.h"
#include "hook/viewitem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWindow>

#include <limits>
#include <QWidget>
#include <QVariant>

namespace Pravik {

namespace {

bool isCovered(QWidget *widget)
{
    const QRect bounds = globalBoundsOf(widget);
    const QPoint centre = bounds.center();
    QWidget *window = widget->window();
    // Another top-level window over this one at the widget's centre (tool tips and the
    // like are no cover).
    QWidget *top = QApplication::topLevelAt(centre);
    if (top && top != window && !top->property("_pravik_internal").toBool()
        && !(top->windowType() == Qt::ToolTip || top->windowType() == Qt::SplashScreen))
        return true;
    QWidget *hit = window->childAt(window->mapFromGlobal(centre));
    return hit && hit != widget && !widget->isAncestorOf(hit);
}

} // namespace

Readiness::Readiness(Clock clock)
    : m_clock(std::move(clock))
{
    if (!m_clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_clock = [timer] { return timer->elapsed(); };
    }
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

Readiness::~Readiness()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool Readiness::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange: {
        // Only a place that changes while it is shown counts: the moves and resizes a widget
        // gets as it is shown (or while hidden) put it where it then appears, and a window
        // that has just come up with everything in place is ready at once.
        //
        // The window of a widget is the widget's business: it hears of the geometry the
        // window system confirms after the show (from the window's stale default), which
        // its widget already had, and passes real changes on to the widget.
        bool shown = false;
        if (watched->isWidgetType())
            shown = static_cast<QWidget *>(watched)->isVisible();
        else if (watched->isWindowType())
            shown = static_cast<QWindow *>(watched)->isVisible() && !watched->inherits("QWidgetWindow");
        if (!shown)
            break;
        const qint64 now = m_clock();
        // Only the last settle time matters; an address a new object takes over from a
        // gone one then costs that object one settle time at most.
        if (m_changed.size() > 4096) {
            for (auto it = m_changed.begin(); it != m_changed.end();)
                it = now - it.value() >= SettleMs ? m_changed.erase(it) : std::next(it);
        }
        m_changed.insert(watched, now);
        break;
    }
    default:
        break;
    }
    return false;
}

qint64 Readiness::lastWatchedChange(QObject *object) const
{
    // Watching starts with the application (the hook's start, in QCoreApplication's
    // constructor), before any widget or window can exist: what was never seen to change
    // has been still all along.
    qint64 last = std::numeric_limits<qint64>::min() / 2;
    QWidget *widget = nullptr;
    if (object->isWidgetType()) {
        widget = static_cast<QWidget *>(object);
    } else if (auto *item = qobject_cast<ViewItem *>(object)) {
        widget = item->view();
    } else if (ToolkitSupport *toolkit = ToolkitSupport::forObject(object)) {
        widget = toolkit->hostWidget(object);
        if (QWindow *window = toolkit->window(object))
            last = std::max(last, m_changed.value(window, last));
    }
    for (; widget; widget = widget->parentWidget())
        last = std::max(last, m_changed.value(widget, last));
    return last;
}

qint64 Readiness::sampledSince(QObject *object, qint64 now)
{
    const QRect bounds = globalBoundsOf(object);
    // Drop the records of objects that have gone, so the table stays as small as the set of
    // live objects a test asked about.
    for (auto it = m_seen.begin(); it != m_seen.end();)
        it = it->object ? std::next(it) : m_seen.erase(it);
    const auto seen = m_seen.constFind(object);
    if (seen != m_seen.constEnd() && seen->object == object && seen->bounds == bounds)
        return seen->since;
    m_seen.insert(object, Seen{object, bounds, now});
    return now;
}

bool Readiness::isShown(QObject *object, QString *reason) const
{
    QWidget *widget = nullptr;
    if (object->isWidgetType()) {
        widget = static_cast<QWidget *>(object);
    } else if (auto *item = qobject_cast<ViewItem *>(object)) {
        if (!item->isValid()) {
            *reason = QStringLiteral("The item is no longer in its view");
            return false;
        }
        widget = item->view();
    } else if (ToolkitSupport *toolkit = ToolkitSupport::forObject(object)) {
        if (!toolkit->isShowing(object, reason))
            return false;
    } else {
        // Actions and windows say it in properties of these names.
        const QVariant visible = object->property("visible");
        const QVariant enabled = object->property("enabled");
        if (visible.userType() == QMetaType::Bool && !visible.toBool()) {
            *reason = QStringLiteral("The object is hidden");
            return false;
        }
        if (enabled.userType() == QMetaType::Bool && !enabled.toBool()) {
            *reason = QStringLiteral("The object is disabled");
            return false;
        }
    }
    if (widget) {
        if (!widget->isVisible()) {
            *reason = QStringLiteral("The object is hidden");
            return false;
        }
        if (!widget->isEnabled()) {
            *reason = QStringLiteral("The object is disabled");
            return false;
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != widget->window() && !modal->isAncestorOf(widget)) {
            *reason = QStringLiteral("A modal window blocks the object");
            return false;
        }
        if (isCovered(widget)) {
            *reason = QStringLiteral("Another widget covers the object");
            return false;
        }
    }
    return true;
}

Readiness::Verdict Readiness::check(QObject *object, bool final)
{
    Verdict verdict;
    if (!isShown(object, &verdict.reason))
        return verdict;
    const qint64 now = m_clock();
    qint64 last = lastWatchedChange(object);
    // A widget's place changes only through the events watched; anything else (an item
    // scrolled in its view, a Qt Quick item moved by a binding) is compared with itself.
    if (!object->isWidgetType())
        last = std::max(last, sampledSince(object, now));
    const qint64 still = now - last;
    if (still >= SettleMs) {
        verdict.state = State::Ready;
    } else if (final) {
        verdict.reason = QStringLiteral("The object is still moving");
    } else {
        verdict.state = State::Settling;
        verdict.waitMs = int(SettleMs - still);
    }
    return verdict;
}

} // namespace Pravik
