#pragma once

#include "hook/objectdescriptors.h"
#include "objectmodel/objectmap.h"
#include "objectmodel/objectname.h"

#include <QObjectList>
#include <QStringList>
#include <QString>

class QWidget;

namespace Pravik {

class ItemLookup;

// Finds the application's objects by name: a multi-property real name, a symbolic name of
// the object map the runner sent, or a dotted path of object names ("main.okButton").
// Symbolic names inside a real name are resolved through the same map.
//
// A property matches as ObjectName says, with these keys read from the object's relations
// rather than its properties: "type" (any of typeNames),
// "window" (the top-level widget or window the object is shown in), "container" (any enclosing object), "occurrence" (which of the
// objects that fit everything else, counted from 1 in search order) and "name" (the
// objectName). Any other key reads the Qt property of that name; an object without it
// does not fit. Cells of item views are found too, after the other objects, when the
// name's container is their view.
class ObjectFinder
{
public:
    // Replaces the map; on a bad text the old map stays and false comes back with the reason.
    bool setObjectMap(const QString &text, QString *error);
    const ObjectMap &objectMap() const { return m_map; }
    // Which properties identify objects in the names the hook gives them; the built-in
    // defaults until set.
    void setDescriptors(const ObjectDescriptors &descriptors) { m_descriptors = descriptors; }
    const ObjectDescriptors &descriptors() const { return m_descriptors; }
    // Where the cells of item views come from; without it names find no cells.
    void setItemLookup(ItemLookup *items) { m_items = items; }

    // Whether the reason for a name that finds nothing names the closest objects that exist:
    // two more searches, which a wait's polls leave to the one answer a user sees.
    enum class Reason { WithClosest, Plain };
    // The one object a name stands for; null with the reason when there is none.
    QObject *find(const QString &name, QString *error, Reason reason = Reason::WithClosest) const;
    QObject *find(const ObjectName &name, QString *error, Reason reason = Reason::WithClosest) const;
    // The objects that fit every property of name but its occurrence, in search order.
    QObjectList candidates(const ObjectName &name, QString *error) const;
    // Every object a search visits, taken once for a caller that asks about many names while
    // nothing changes, with the objects by object name: most names the hook makes have one.
    struct Snapshot
    {
        QObjectList objects;
        QHash<QString, QObjectList> byObjectName;
        static Snapshot take();
    };
    // The same among the objects of a snapshot.
    QObjectList candidates(const ObjectName &name, QString *error, const Snapshot &snapshot) const;
    // For a name that finds nothing: "; the closest that exist: " and the objects of its type
    // with other properties, and those with its other properties and another type; empty
    // when there are none.
    QString closestObjects(const ObjectName &name) const;
    // The multi-property name a text stands for, symbolic names resolved.
    FunctionCallResult<ObjectName> resolve(const QString &name) const;

    // Every object a search visits, parents before their children, in creation order.
    static QObjectList allObjects();
    // What a search visits below an object: its children, or for a Qt Quick item or
    // window what is drawn inside it.
    static QObjectList childrenOf(QObject *object);
    // The window an object is shown in (a top-level widget, or the window a Qt Quick item
    // is drawn in), or null for a window itself and objects outside any window.
    static QObject *windowOf(QObject *object);
    // The class name as a test writes it: without the numbered suffix Qt gives types
    // declared in QML ("Card_QMLTYPE_12" is "Card").
    static QString typeName(QObject *object);
    // The same for a class name.
    static QString typeName(const char *className);
    // The name QML code gives the type ("Text" for QQuickText, "Button" for a Qt Quick
    // Controls button styled in QML); empty for classes that are no QML type.
    static QString qmlTypeName(const QMetaObject *metaObject);
    // Every name a "type" matches: the class name, typeName, qmlTypeName, and the name
    // without its namespace ("MainWin" for "Ns::MainWin").
    static QStringList typeNames(const QMetaObject *metaObject);
    // The closest enclosing object that groups others (a group box, tab widget, dock,
    // tool bar, item view, sub-window) below the object's window; null when there is none.
    static QObject *containerOf(QObject *object);
    // The object another is shown inside: its parent, a cell's view, a Qt Quick item's
    // parent item or window.
    static QObject *parentOf(QObject *object);
    static bool isContainer(QObject *object);
    // The text a property value is compared as: booleans as true/false, enumerations as
    // numbers.
    static QString valueText(const QVariant &value);

    // Marks an object that the hook itself shows (a highlight frame) so no search finds it.
    static void markInternal(QObject *object);
    static bool isInternal(QObject *object);

private:
    QObject *findByPath(const QString &path, QString *error) const;

    ObjectMap m_map;
    ObjectDescriptors m_descriptors = ObjectDescriptors::defaults();
    ItemLookup *m_items = nullptr;
};

} // namespace Pravik
