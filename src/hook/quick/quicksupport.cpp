// Qt Quick items for the hook: their visual tree, places, readiness and pictures. Built as
// a library of its own that the hook loads only into applications that use Qt Quick.

#include "hook/toolkitsupport.h"

#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickWindow>
#include <QScreen>
#include <QVariant>

namespace Pravik {

namespace {

class QuickSupport final : public ToolkitSupport
{
public:
    bool handles(QObject *object) const override
    {
        return qobject_cast<QQuickItem *>(object) || qobject_cast<QQuickWindow *>(object);
    }

    QObjectList children(QObject *object) const override
    {
        QObjectList result;
        QQuickItem *root = nullptr;
        if (auto *window = qobject_cast<QQuickWindow *>(object))
            root = window->contentItem();
        else
            root = qobject_cast<QQuickItem *>(object);
        if (root) {
            const QList<QQuickItem *> items = root->childItems();
            for (QQuickItem *item : items)
                result.append(item);
        }
        // Plain objects (timers, models, connections) stay where QML declared them; items
        // declared here but drawn elsewhere are visited there, and the window's content
        // item is the window itself to a test.
        for (QObject *child : object->children()) {
            auto *item = qobject_cast<QQuickItem *>(child);
            if (item && (item->parentItem() || item == root))
                continue;
            if (!result.contains(child))
                result.append(child);
        }
        return result;
    }

    QObject *parent(QObject *object) const override
    {
        auto *item = qobject_cast<QQuickItem *>(object);
        if (!item)
            return object->parent();
        QQuickItem *parentItem = item->parentItem();
        if (!parentItem)
            return object->parent();
        if (item->window() && parentItem == item->window()->contentItem())
            return item->window();
        return parentItem;
    }

    QWindow *window(QObject *object) const override
    {
        if (auto *window = qobject_cast<QQuickWindow *>(object))
            return window;
        auto *item = qobject_cast<QQuickItem *>(object);
        return item ? item->window() : nullptr;
    }

    QRect windowBounds(QObject *object) const override
    {
        if (auto *window = qobject_cast<QQuickWindow *>(object))
            return window->isVisible() ? QRect(QPoint(0, 0), window->size()) : QRect();
        auto *item = qobject_cast<QQuickItem *>(object);
        if (!item || !item->window() || !item->isVisible())
            return QRect();
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    }

    QPointF mapToWindow(QObject *object, QPointF local) const override
    {
        auto *item = qobject_cast<QQuickItem *>(object);
        return item ? item->mapToScene(local) : local;
    }

    QString unsupported(QObject *object) const override
    {
        // A QQuickWidget draws its items in a window that is never shown, through a render
        // control that names the widget's own window.
        QQuickWindow *shownIn = qobject_cast<QQuickWindow *>(window(object));
        if (shownIn && !shownIn->isVisible() && QQuickRenderControl::renderWindowFor(shownIn))
            return QStringLiteral("The object is drawn by a QQuickWidget (or another render control), whose items the "
                                  "hook does not reach yet; test the QQuickWidget itself");
        return QString();
    }

    bool isShowing(QObject *object, QString *reason) const override
    {
        *reason = unsupported(object);
        if (!reason->isEmpty())
            return false;
        QQuickWindow *shownIn = qobject_cast<QQuickWindow *>(window(object));
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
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
        }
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
        return object->inherits("QQuickFlickable") || object->inherits("QQuickPathView");
    }

    void giveFocus(QObject *object) const override
    {
        if (auto *item = qobject_cast<QQuickItem *>(object))
            item->forceActiveFocus(Qt::OtherFocusReason);
    }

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
