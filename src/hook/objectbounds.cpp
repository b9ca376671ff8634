/*
 * Works out an object's on-screen rectangle in global coordinates by trying, in order, widgets,
 * toolkit-handled objects, windows, item view cells and menu actions. It returns a null QRect when
 * no case applies or the object is not shown.
 */
#include "hook/objectbounds.h"

#include "hook/toolkitsupport.h"
#include "hook/viewitem.h"
#include "hook/qtcompat.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <QWindow>

namespace Pravik {

QRect globalBoundsOf(QObject *object)
{
    if (!object)
        return {};
    if (object->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(object);
        if (!widget->isVisible())
            return {};
        // The top-left comes from mapping the widget's origin to global coordinates; the size is
        // the widget's own.
        return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    }
    if (ToolkitSupport *toolkit = ToolkitSupport::forObject(object))
        return toolkit->globalBounds(object);
    if (auto *window = qobject_cast<QWindow *>(object))
        return window->geometry();
    if (auto *item = qobject_cast<ViewItem *>(object)) {
        if (!item->isValid())
            return {};
        QWidget *viewport = item->view()->viewport();
        const QRect local = item->view()->visualRect(item->index());
        // visualRect is in viewport coordinates, so the mapping goes through the viewport and not
        // the view itself; an invalid rect gives a null result.
        return local.isValid() ? QRect(viewport->mapToGlobal(local.topLeft()), local.size()) : QRect();
    }
    if (auto *action = qobject_cast<QAction *>(object)) {
        // The first associated menu or menu bar that is visible and gives the action a valid
        // geometry wins; any other kind of associated widget leaves local invalid and is passed
        // over.
        for (QWidget *widget : QtCompat::associatedWidgets(action)) {
            QRect local;
            if (auto *menu = qobject_cast<QMenu *>(widget))
                local = menu->actionGeometry(action);
            else if (auto *bar = qobject_cast<QMenuBar *>(widget))
                local = bar->actionGeometry(action);
            if (local.isValid() && widget->isVisible())
                return QRect(widget->mapToGlobal(local.topLeft()), local.size());
        }
    }
    return {};
}

} // namespace Pravik
