#include "hook/readiness.h"

#include "hook/objectbounds.h"
#include "hook/toolkitsupport.h"
#include "hook/viewitem.h"

#include <QApplication>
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

void Readiness::observe(QObject *object)
{
    if (object)
        m_seen.insert(object, Seen{object, globalBoundsOf(object)});
}

bool Readiness::isStable(QObject *object)
{
    const QRect now = globalBoundsOf(object);
    const auto seen = m_seen.constFind(object);
    const bool stable = seen != m_seen.constEnd() && seen->object == object && seen->bounds == now;
    // Drop the records of objects that have gone, so the table stays as small as the
    // set of live objects a test asked about.
    for (auto it = m_seen.begin(); it != m_seen.end();) {
        if (!it->object)
            it = m_seen.erase(it);
        else
            ++it;
    }
    m_seen.insert(object, Seen{object, now});
    return stable;
}

bool Readiness::isReady(QObject *object, QString *reason)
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
    if (!isStable(object)) {
        *reason = QStringLiteral("The object is still moving or was not seen before");
        return false;
    }
    return true;
}

} // namespace Pravik
