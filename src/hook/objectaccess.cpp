/*
 * Resolves the ids that object-model requests carry into application objects or argument values
 * through the context's object registry, and lists the top-level objects a search starts from.
 * liveObject and argumentValue each switch on the registry entry's kind: a live object succeeds,
 * and every other kind gets its own error text. argumentValues applies argumentValue to each id in
 * order and stops at the first failure. childrenOf treats the global id as the parent of the
 * top-level objects and otherwise defers to ObjectFinder, so a Qt Quick item's drawn items count
 * as its children.
 */
#include "hook/objectaccess.h"

#include "hook/hookcontext.h"
#include "hook/objectfinder.h"
#include "hook/toolkitsupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace Pravik::ObjectAccess {

QObjectList topLevelObjects()
{
    QObjectList objects;
    // Only a QApplication has top-level widgets, so a process that is only a QGuiApplication skips
    // this block and lists windows alone.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        const QWidgetList widgets = QApplication::topLevelWidgets();
        for (QWidget *widget : widgets) {
            // Qt's own helpers (tool tips' and menus' shadows aside) have no place in a test.
            if (widget->windowType() == Qt::Desktop)
                continue;
            objects.append(widget);
        }
    }
    // A QApplication is also a QGuiApplication, so in a widget application both blocks run; the
    // filters below keep a widget's window from being listed a second time.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QWindowList windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows) {
            // A widget's window is reached through its widget.
            if (window->inherits("QWidgetWindow"))
                continue;
            // So is the window a QQuickWidget draws its items in, which is never shown.
            if (ToolkitSupport *toolkit = ToolkitSupport::forObject(window); toolkit && toolkit->hostWidget(window))
                continue;
            objects.append(window);
        }
    }
    return objects;
}

bool liveObject(HookContext &context, int id, QObject **object, QString *error)
{
    const ObjectRegistry::Entry entry = context.objects().find(id);
    switch (entry.kind) {
    case ObjectRegistry::Entry::Object:
        *object = entry.object;
        return true;
    case ObjectRegistry::Entry::Destroyed:
        *error = QStringLiteral("The object with id %1 has been destroyed in the application").arg(id);
        return false;
    case ObjectRegistry::Entry::Value:
        // A Value entry holding an invalid QVariant is reported as null rather than as a value.
        if (!entry.value.isValid()) {
            *error = QStringLiteral("The object with id %1 is null").arg(id);
            return false;
        }
        *error = QStringLiteral("The object with id %1 is a value, not an application object").arg(id);
        return false;
    case ObjectRegistry::Entry::Global:
        *error = QStringLiteral("The global object has no instance members");
        return false;
    case ObjectRegistry::Entry::Unknown:
        break;
    }
    *error = QStringLiteral("Unknown object id %1").arg(id);
    return false;
}

bool childrenOf(HookContext &context, int id, QObjectList *children, QString *error)
{
    if (id == ObjectRegistry::GlobalObjectId) {
        *children = topLevelObjects();
        return true;
    }
    QObject *object = nullptr;
    if (!liveObject(context, id, &object, error))
        return false;
    // What the user sees inside: for a Qt Quick item the items drawn in it (a view's
    // delegates among them), not only its QObject children.
    *children = ObjectFinder::childrenOf(object);
    return true;
}

bool argumentValue(HookContext &context, int id, QVariant *value, QString *error)
{
    // NoObjectId becomes a null QObject*, so a request can pass nullptr as an argument.
    if (id == ObjectRegistry::NoObjectId) {
        *value = QVariant::fromValue<QObject *>(nullptr);
        return true;
    }
    const ObjectRegistry::Entry entry = context.objects().find(id);
    switch (entry.kind) {
    case ObjectRegistry::Entry::Object:
        *value = QVariant::fromValue(entry.object);
        return true;
    case ObjectRegistry::Entry::Value:
        *value = entry.value.isValid() ? entry.value : QVariant::fromValue<QObject *>(nullptr);
        return true;
    case ObjectRegistry::Entry::Destroyed:
        *error = QStringLiteral("The object with id %1 has been destroyed in the application").arg(id);
        return false;
    case ObjectRegistry::Entry::Global:
        *error = QStringLiteral("The global object cannot be passed as an argument");
        return false;
    case ObjectRegistry::Entry::Unknown:
        break;
    }
    *error = QStringLiteral("Unknown object id %1").arg(id);
    return false;
}

bool argumentValues(HookContext &context, const QVector<int> &ids, QVector<QVariant> *values, QString *error)
{
    for (int id : ids) {
        QVariant value;
        if (!argumentValue(context, id, &value, error))
            return false;
        // On failure, values keeps whatever was appended for the earlier ids; error holds the text
        // of the failing id.
        values->append(value);
    }
    return true;
}

} // namespace Pravik::ObjectAccess
