// The everyday API of Qt Quick items and windows that the meta-object system does not
// list, for the hook's bound methods (hook/qtbinding.h).

#include "hook/quick/quickbindings.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace Pravik {

namespace {

using namespace Binding;
using Args = QVariantList;

// The table's methods return items through object(), which wraps each as a QObject* variant, and
// objects() turns a list of child items into a QVariantList of such variants. A test can therefore
// pass any returned item back as an argument, as isAncestorOf does.
QtBindingTable itemTable()
{
    // The class name must match the meta-object's class name exactly, since methodsOf looks bound
    // methods up by that string.
    return {"QQuickItem",
            {
                method<QQuickItem>("QObject* window()", [](QQuickItem *i, const Args &) { return object(i->window()); }),
                method<QQuickItem>("QObject* parentItem()", [](QQuickItem *i, const Args &) { return object(i->parentItem()); }),
                method<QQuickItem>("QVariantList childItems()", [](QQuickItem *i, const Args &) { return objects(i->childItems()); }),
                method<QQuickItem>("QObject* scopedFocusItem()", [](QQuickItem *i, const Args &) { return object(i->scopedFocusItem()); }),
                method<QQuickItem>("bool isAncestorOf(QObject* child)", [](QQuickItem *i, const Args &a) { return i->isAncestorOf(qobject_cast<QQuickItem *>(a.at(0).value<QObject *>())); }),
                method<QQuickItem>("bool hasFocus()", [](QQuickItem *i, const Args &) { return i->hasFocus(); }),
                method<QQuickItem>("bool hasActiveFocus()", [](QQuickItem *i, const Args &) { return i->hasActiveFocus(); }),
                method<QQuickItem>("bool isFocusScope()", [](QQuickItem *i, const Args &) { return i->isFocusScope(); }),
                method<QQuickItem>("bool isVisible()", [](QQuickItem *i, const Args &) { return i->isVisible(); }),
                method<QQuickItem>("bool isEnabled()", [](QQuickItem *i, const Args &) { return i->isEnabled(); }),
                method<QQuickItem>("bool isUnderMouse()", [](QQuickItem *i, const Args &) { return i->isUnderMouse(); }),
                method<QQuickItem>("QPointF position()", [](QQuickItem *i, const Args &) { return i->position(); }),
                method<QQuickItem>("QSizeF size()", [](QQuickItem *i, const Args &) { return i->size(); }),
                method<QQuickItem>("QRectF boundingRect()", [](QQuickItem *i, const Args &) { return i->boundingRect(); }),
                method<QQuickItem>("QRectF clipRect()", [](QQuickItem *i, const Args &) { return i->clipRect(); }),
                method<QQuickItem>("QPointF mapToScene(double x, double y)", [](QQuickItem *i, const Args &a) { return i->mapToScene(QPointF(a.at(0).toDouble(), a.at(1).toDouble())); }),
                method<QQuickItem>("QPointF mapFromScene(double x, double y)", [](QQuickItem *i, const Args &a) { return i->mapFromScene(QPointF(a.at(0).toDouble(), a.at(1).toDouble())); }),
            }};
}

// Only three methods, each reading window state with no arguments. mouseGrabberItem comes back as
// an object variant like the item table's.
QtBindingTable windowTable()
{
    // These are found only under the exact name "QQuickWindow".
    return {"QQuickWindow",
            {
                method<QQuickWindow>("QObject* mouseGrabberItem()", [](QQuickWindow *w, const Args &) { return object(w->mouseGrabberItem()); }),
                method<QQuickWindow>("bool isSceneGraphInitialized()", [](QQuickWindow *w, const Args &) { return w->isSceneGraphInitialized(); }),
                method<QQuickWindow>("double effectiveDevicePixelRatio()", [](QQuickWindow *w, const Args &) { return w->effectiveDevicePixelRatio(); }),
            }};
}

} // namespace

// No method in either table is static, so all of them come through methodsOf and none through
// staticMethods.
std::vector<QtBindingTable> quickBindingTables()
{
    // Each call builds fresh tables with new lambdas, since nothing here keeps them between calls.
    return {itemTable(), windowTable()};
}

} // namespace Pravik
