/*
 * Finds application objects by real name, symbolic name or dotted objectName path, and provides
 * the tree, type and value helpers that searches share. A search lists every object reachable from
 * the top-level objects through childrenOf, leaving out internal objects and their subtrees.
 * candidates() then turns each nested name into a set of related objects and keeps the objects
 * that fit every property, and find() picks the requested occurrence. When nothing fits,
 * closestObjects() runs looser searches to suggest objects that do exist.
 */
#include "hook/objectfinder.h"

#include "hook/itemlookup.h"
#include "hook/objectaccess.h"
#include "hook/realname.h"
#include "hook/toolkitsupport.h"
#include "hook/viewitem.h"
#include "hook/qtcompat.h"

#include <QAbstractItemView>
#include <QDockWidget>
#include <QGroupBox>
#include <QHash>
#include <QMdiSubWindow>
#include <QMetaClassInfo>
#include <QMetaEnum>
#include <QSet>
#include <QTabWidget>
#include <QToolBar>
#include <QRegularExpression>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <functional>

namespace Pravik {

namespace {

// Dynamic property that hides an object from searches; markInternal sets it, and collect,
// findByPath and isInternal read it.
const char s_internalProperty[] = "_pravik_internal";

void collect(QObject *object, QObjectList *objects)
{
    // An internal object is left out together with its whole subtree, because its children are
    // never visited.
    if (object->property(s_internalProperty).toBool())
        return;
    objects->append(object);
    // The walk is depth-first with parents before their children; find's occurrence picks by this
    // order.
    const QObjectList children = ObjectFinder::childrenOf(object);
    for (QObject *child : children)
        collect(child, objects);
}

bool isRelationKey(const QString &key)
{
    // Keys whose value must be a nested object name, matched against the object's window or its
    // ancestors.
    return key == QLatin1String("window") || key == QLatin1String("container");
}

// The objects a nested name stands for: all that fit, or the one its occurrence picks.
struct Relations
{
    // Keyed by property key; for example, 'window' maps to the set of objects that its nested name
    // found.
    QHash<QString, QSet<QObject *>> objects;
    // The type names of each class met in one search: working them out (QML names,
    // namespaces) costs more than the rest of a match, and nothing is destroyed while a
    // search runs, so a class's meta-object stays what it was.
    mutable QHash<const QMetaObject *, QStringList> typeNames;
};

bool occurrenceOf(const ObjectName &name, int *occurrence, QString *error)
{
    *occurrence = 1;
    const ObjectName::Property *property = name.property(QStringLiteral("occurrence"));
    if (!property)
        return true;
    bool ok = false;
    const int value = property->value().toInt(&ok);
    // Rejects non-numbers, zero, negatives and any match mode other than Exact: 'occurrence=0'
    // fails, and 'occurrence=2' picks the second object that fits.
    if (!ok || value < 1 || property->mode() != ObjectName::MatchMode::Exact) {
        *error = QStringLiteral("Invalid occurrence '%1' in %2: a number from 1 on")
                     .arg(property->value(), name.toString());
        return false;
    }
    *occurrence = value;
    return true;
}

bool fits(QObject *object, const ObjectName &name, const Relations &relations)
{
    for (const ObjectName::Property &property : name.properties()) {
        const QString &key = property.key();
        // Occurrence is applied afterwards to the whole list by find, not to each object.
        if (key == QLatin1String("occurrence"))
            continue;
        if (key == QLatin1String("type")) {
            const QMetaObject *meta = object->metaObject();
            auto known = relations.typeNames.constFind(meta);
            // typeNames is worked out once per meta-object within a search and kept in the mutable
            // cache of relations.
            if (known == relations.typeNames.constEnd())
                known = relations.typeNames.insert(meta, ObjectFinder::typeNames(meta));
            const QStringList &names = known.value();
            // The type fits when any of the class's names matches: the full class name, the name
            // without its QML suffix, the QML name, or the name without its namespace.
            if (std::none_of(names.begin(), names.end(), [&property](const QString &type) { return property.matches(type); }))
                return false;
            continue;
        }
        if (key == QLatin1String("window")) {
            // windowOf returns null for a window itself, so a window never fits a window property.
            if (!relations.objects.value(key).contains(ObjectFinder::windowOf(object)))
                return false;
            continue;
        }
        if (key == QLatin1String("container")) {
            const QSet<QObject *> containers = relations.objects.value(key);
            bool inside = false;
            // Any ancestor reached through parentOf counts, not only the direct parent; the walk
            // stops at the first match.
            for (QObject *level = ObjectFinder::parentOf(object); level && !inside; level = ObjectFinder::parentOf(level))
                inside = containers.contains(level);
            if (!inside)
                return false;
            continue;
        }
        // 'name' reads objectName, and any other key reads the property of that name; an object
        // that lacks the property does not fit.
        const QVariant value = key == QLatin1String("name") ? QVariant(object->objectName())
                                                             : object->property(key.toLatin1().constData());
        if (!value.isValid())
            return false;
        if (property.kind() == ObjectName::ValueKind::Name) {
            // A nested-name value compares identity: the property must hold a QObject* that the
            // nested name found.
            QObject *related = value.value<QObject *>();
            if (!related || !relations.objects.value(key).contains(related))
                return false;
            continue;
        }
        // Text matching goes through valueText, so bools read as 'true' or 'false' and enums as
        // their integer value.
        if (!property.matches(ObjectFinder::valueText(value)))
            return false;
    }
    return true;
}

// How an object differs from the name that did not find it: its type and its values of the
// name's own properties, else what identifies it.
QString closeMatchText(const ObjectFinder &finder, QObject *object, const ObjectName &wanted)
{
    ObjectName shown;
    // The type always comes first, so that a different type is visible at a glance.
    shown.setProperty(ObjectName::Property::text(QStringLiteral("type"), ObjectFinder::typeName(object)));
    for (const ObjectName::Property &property : wanted.properties()) {
        const QString &key = property.key();
        // Only plain text properties are shown; relations and nested names would need a search of
        // their own.
        if (key == QLatin1String("type") || key == QLatin1String("occurrence") || isRelationKey(key)
            || property.kind() != ObjectName::ValueKind::Text)
            continue;
        const QString value = ObjectFinder::valueText(key == QLatin1String("name")
                                                          ? QVariant(object->objectName())
                                                          : object->property(key.toLatin1().constData()));
        if (!value.isEmpty())
            shown.setProperty(ObjectName::Property::text(key, value));
    }
    // Only the type was added, meaning the object has no value for any of the wanted text
    // properties, so the name RealName builds for it is shown instead.
    if (shown.properties().size() == 1)
        shown = RealName::nameWithoutOccurrence(finder, object, [](QObject *) { return ObjectName(); });
    // Relation keys are dropped, so each suggestion stays a single level.
    shown.removeProperty(QStringLiteral("window"));
    shown.removeProperty(QStringLiteral("container"));
    return shown.toString();
}

} // namespace

QString ObjectFinder::closestObjects(const ObjectName &name) const
{
    // At most three distinct texts per kind of suggestion.
    constexpr int shownPerKind = 3;
    const auto listed = [&](const ObjectName &looser, const std::function<bool(QObject *)> &wanted) {
        QStringList texts;
        QString ignored;
        // Errors from the looser search are dropped; a failing search simply lists nothing.
        for (QObject *object : candidates(looser, &ignored)) {
            if (!wanted(object))
                continue;
            const QString text = closeMatchText(*this, object, name);
            // Objects that would read the same are shown only once.
            if (!texts.contains(text))
                texts << text;
            if (texts.size() == shownPerKind)
                break;
        }
        return texts;
    };
    QStringList parts;
    const ObjectName::Property *type = name.property(QStringLiteral("type"));
    ObjectName withoutType = name;
    withoutType.removeProperty(QStringLiteral("type"));
    withoutType.removeProperty(QStringLiteral("occurrence"));
    // Objects of the wanted type alone are listed only when the name has properties besides its
    // type.
    if (type && name.properties().size() > 1) {
        ObjectName sameType;
        sameType.setProperty(*type);
        const QStringList same = listed(sameType, [](QObject *) { return true; });
        if (!same.isEmpty())
            parts << same.join(QStringLiteral(", ")) + QStringLiteral(" (the same type)");
    }
    // For example, with {type=QPushButton text=OK}, the first list shows up to three buttons of
    // any text, and this one shows up to three objects with text OK that are not QPushButtons, so
    // the two lists never overlap.
    if (!withoutType.isEmpty()) {
        const QStringList other = listed(withoutType, [&](QObject *object) {
            if (!type)
                return true;
            const QStringList names = typeNames(object->metaObject());
            return std::none_of(names.begin(), names.end(), [type](const QString &typeName) { return type->matches(typeName); });
        });
        if (!other.isEmpty())
            parts << other.join(QStringLiteral(", ")) + QStringLiteral(" (another type)");
    }
    // Empty when there is nothing to suggest; otherwise the text is appended after 'not found'.
    return parts.isEmpty() ? QString() : QStringLiteral("; the closest that exist: ") + parts.join(QStringLiteral("; "));
}

bool ObjectFinder::setObjectMap(const QString &text, QString *error)
{
    ObjectMap map;
    // The current map is replaced only when the new text loads, so a failed load keeps the old
    // map.
    if (!map.loadFromString(text, error))
        return false;
    m_map = map;
    return true;
}

FunctionCallResult<ObjectName> ObjectFinder::resolve(const QString &name) const
{
    return m_map.resolve(name.trimmed());
}

QObject *ObjectFinder::find(const QString &name, QString *error, Reason reason) const
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        *error = QStringLiteral("Empty object name");
        return nullptr;
    }
    // A name that is neither multi-property nor symbolic (symbolic names start with ':') is a
    // dotted objectName path such as 'main.okButton'.
    if (!ObjectName::isMultiPropertyName(trimmed) && !trimmed.startsWith(QLatin1Char(':')))
        return findByPath(trimmed, error);
    if (trimmed.startsWith(QLatin1Char(':')) && !m_map.contains(trimmed)) {
        *error = QStringLiteral("Symbolic name '%1' is not in the object map").arg(trimmed);
        return nullptr;
    }
    const QString real = trimmed.startsWith(QLatin1Char(':')) ? m_map.realName(trimmed) : trimmed;
    // A symbolic name that the map defines as a plain path is looked up as a path as well.
    if (!real.isEmpty() && !ObjectName::isMultiPropertyName(real) && !real.startsWith(QLatin1Char(':')))
        return findByPath(real, error);
    const FunctionCallResult<ObjectName> resolved = resolve(trimmed);
    if (resolved.failed()) {
        *error = resolved.errorText();
        return nullptr;
    }
    QString why;
    // For a symbolic name, the resolved real name follows the reason, for example 'not found (as
    // {...})'.
    QObject *object = find(resolved.value(), &why, reason);
    // Whoever shows the error names the object already: the reason says only what is new.
    if (!object)
        *error = trimmed.startsWith(QLatin1Char(':')) ? QStringLiteral("%1 (as %2)").arg(why, resolved.value().toString())
                                                      : why;
    return object;
}

QObject *ObjectFinder::find(const ObjectName &name, QString *error, Reason reason) const
{
    int occurrence = 1;
    if (!occurrenceOf(name, &occurrence, error))
        return nullptr;
    // candidates clears error first, so a non-empty error means the search itself failed, not that
    // nothing fits.
    const QObjectList found = candidates(name, error);
    if (!error->isEmpty())
        return nullptr;
    // For example, occurrence=3 with two fitting objects reports 'only 2 objects fit'; when
    // nothing fits, the result is 'not found', plus suggestions when WithClosest is asked for.
    if (found.size() < occurrence) {
        *error = found.isEmpty() ? QStringLiteral("not found") + (reason == Reason::WithClosest ? closestObjects(name) : QString())
                                 : QStringLiteral("not found: only %1 objects fit it apart from its occurrence")
                                       .arg(found.size());
        return nullptr;
    }
    // Occurrence is 1-based.
    return found.at(occurrence - 1);
}

ObjectFinder::Snapshot ObjectFinder::Snapshot::take()
{
    Snapshot snapshot;
    // byObjectName groups objects by non-empty objectName in walk order, so a search that names
    // one exactly can skip the full scan.
    snapshot.objects = allObjects();
    for (QObject *object : qAsConst(snapshot.objects)) {
        if (!object->objectName().isEmpty())
            snapshot.byObjectName[object->objectName()].append(object);
    }
    return snapshot;
}

QObjectList ObjectFinder::candidates(const ObjectName &name, QString *error) const
{
    // Without a snapshot the index is empty and every call scans all objects; a Snapshot taken
    // once can serve several calls instead.
    return candidates(name, error, Snapshot{allObjects(), {}});
}

QObjectList ObjectFinder::candidates(const ObjectName &name, QString *error, const Snapshot &snapshot) const
{
    const QObjectList &objects = snapshot.objects;
    // Cleared up front, so callers can tell failure from an empty result by the emptiness of
    // error.
    error->clear();
    if (name.isEmpty()) {
        *error = QStringLiteral("An object name needs at least one property");
        return {};
    }
    Relations relations;
    for (const ObjectName::Property &property : name.properties()) {
        const ObjectName *nested = property.nestedName();
        // Symbolic names must be resolved before a search; one still left here is an error.
        if (property.kind() == ObjectName::ValueKind::SymbolicName) {
            *error = QStringLiteral("Symbolic name '%1' in %2 was not resolved").arg(property.value(), name.toString());
            return {};
        }
        if (!nested) {
            if (isRelationKey(property.key())) {
                *error = QStringLiteral("'%1' in %2 needs an object name as its value")
                             .arg(property.key(), name.toString());
                return {};
            }
            continue;
        }
        int occurrence = 1;
        if (!occurrenceOf(*nested, &occurrence, error))
            return {};
        QString nestedError;
        // Each nested name is searched recursively against the same snapshot, so nested names may
        // themselves nest.
        const QObjectList related = candidates(*nested, &nestedError, snapshot);
        if (!nestedError.isEmpty()) {
            *error = nestedError;
            return {};
        }
        QSet<QObject *> set;
        // With an occurrence, the relation is just the chosen object; an occurrence past the end
        // leaves the set empty, and the whole search then finds nothing.
        if (nested->hasProperty(QStringLiteral("occurrence"))) {
            if (related.size() >= occurrence)
                set.insert(related.at(occurrence - 1));
        } else {
            for (QObject *object : related)
                set.insert(object);
        }
        // Nothing fits the nested name: nothing can fit the whole one.
        if (set.isEmpty())
            return {};
        relations.objects.insert(property.key(), set);
    }
    // Only objects of that object name can fit a name that gives one exactly.
    const ObjectName::Property *objectName = name.property(QStringLiteral("objectName"));
    if (!objectName)
        objectName = name.property(QStringLiteral("name"));
    // The index is used only when the snapshot has one and the name gives objectName (or name) as
    // exact text; wildcard or regular-expression names still scan every object.
    const bool indexed = !snapshot.byObjectName.isEmpty() && objectName
                         && objectName->kind() == ObjectName::ValueKind::Text
                         && objectName->mode() == ObjectName::MatchMode::Exact;
    QObjectList found;
    // The index only narrows the loop; fits still checks every property, the name included.
    for (QObject *object : indexed ? snapshot.byObjectName.value(objectName->value()) : objects) {
        if (fits(object, name, relations))
            found.append(object);
    }
    const ObjectName::Property *type = name.property(QStringLiteral("type"));
    const QSet<QObject *> containers = relations.objects.value(QStringLiteral("container"));
    // Item view cells are not in the object tree: when a container is given and the type allows a
    // ViewItem, m_items adds the fitting cells of each container among the objects.
    if (m_items && !containers.isEmpty()
        && (!type || type->matches(QString::fromLatin1(ViewItem::staticMetaObject.className())))) {
        for (QObject *object : objects) {
            if (containers.contains(object))
                found += m_items->items(object, [&](QObject *item) { return fits(item, name, relations); });
        }
    }
    return found;
}

QObject *ObjectFinder::findByPath(const QString &path, QString *error) const
{
    // For example, 'main.ok' finds the top-level object named 'main', then the child named 'ok'
    // among childrenOf(main).
    const QStringList parts = path.split(QLatin1Char('.'));
    QObjectList level = ObjectAccess::topLevelObjects();
    QObject *current = nullptr;
    for (int depth = 0; depth < parts.size(); ++depth) {
        const QString &part = parts.at(depth);
        current = nullptr;
        for (QObject *object : level) {
            // Among siblings with the same objectName, the first one wins; internal objects are
            // never matched.
            if (object->objectName() == part && !object->property(s_internalProperty).toBool()) {
                current = object;
                break;
            }
        }
        // The error names the prefix that was found: 'nothing named 'ok' inside 'main''.
        if (!current) {
            *error = depth == 0 ? QStringLiteral("not found: no top-level object named '%1'").arg(part)
                                : QStringLiteral("not found: nothing named '%1' inside '%2'")
                                      .arg(part, QStringList(parts.mid(0, depth)).join(QLatin1Char('.')));
            return nullptr;
        }
        level = childrenOf(current);
    }
    return current;
}

bool ObjectFinder::isInternal(QObject *object)
{
    return object->property(s_internalProperty).toBool();
}

QObjectList ObjectFinder::allObjects()
{
    QObjectList objects;
    // Top-level widgets come before top-level windows, which fixes the order occurrences count in.
    for (QObject *top : ObjectAccess::topLevelObjects())
        collect(top, &objects);
    return objects;
}

QObjectList ObjectFinder::childrenOf(QObject *object)
{
    // A widget hosting toolkit content lists the toolkit's children first; then come objects the
    // toolkit handles; anything else gives its plain QObject children.
    if (ToolkitSupport *toolkit = ToolkitSupport::forHost(object))
        return toolkit->children(object);
    if (ToolkitSupport *toolkit = ToolkitSupport::forObject(object))
        return toolkit->children(object);
    return object->children();
}

QObject *ObjectFinder::parentOf(QObject *object)
{
    // A cell's parent is its container, not a QObject parent.
    if (auto *item = qobject_cast<ViewItem *>(object))
        return item->container();
    if (ToolkitSupport *toolkit = ToolkitSupport::forObject(object))
        return toolkit->parent(object);
    return object->parent();
}

QObject *ObjectFinder::windowOf(QObject *object)
{
    QObject *level = object;
    // A widget's window is its top-level widget; anything else is in the window (a Qt
    // Quick window, say) it is drawn in.
    while (level && !level->isWidgetType() && !qobject_cast<QWindow *>(level))
        level = parentOf(level);
    // Null when neither a widget nor a window is met on the way up.
    if (!level)
        return nullptr;
    QObject *window = level->isWidgetType() ? static_cast<QWidget *>(level)->window() : level;
    // A window itself has no window: for a dialog the result is null, and for a button in it the
    // result is the dialog.
    return window == object ? nullptr : window;
}

QString ObjectFinder::typeName(QObject *object)
{
    return typeName(object->metaObject()->className());
}

QString ObjectFinder::typeName(const char *className)
{
    // Types declared in QML get a class name with a numbered suffix that changes with the
    // order documents load: "Card_QMLTYPE_12", "QQuickRectangle_QML_3", and
    // "ApplicationWindow_QMLTYPE_10_QML_14" for a document whose root item is a type
    // declared in QML itself.
    static const QRegularExpression s_qmlSuffix(QStringLiteral("(_QML(TYPE)?_\\d+)+$"));
    // Qt 6 gives a QML document that imports an older version of Qt Quick a subclass that
    // keeps the old behaviour, named for the version that changed it: "QQuickPre64TextInput"
    // is a QQuickTextInput.
    static const QRegularExpression s_olderImport(QStringLiteral("^QQuickPre\\d+"));
    QString name = QString::fromLatin1(className);
    // Searches compare every object's type: the expressions only run where they can match.
    if (std::strstr(className, "_QML"))
        name.remove(s_qmlSuffix);
    if (std::strncmp(className, "QQuickPre", 9) == 0)
        name.replace(s_olderImport, QStringLiteral("QQuick"));
    return name;
}

QString ObjectFinder::qmlTypeName(const QMetaObject *metaObject)
{
    static const QRegularExpression s_extension(QStringLiteral("_QML_\\d+$"));
    static const QRegularExpression s_declared(QStringLiteral("_QMLTYPE_\\d+$"));
    // An item given properties of its own in QML is of its base's type.
    while (metaObject && std::strstr(metaObject->className(), "_QML_")
           && QString::fromLatin1(metaObject->className()).contains(s_extension))
        metaObject = metaObject->superClass();
    if (!metaObject)
        return QString();
    QString name = QString::fromLatin1(metaObject->className());
    // For example, 'Card_QMLTYPE_12' returns 'Card'.
    if (name.contains(s_declared))
        return name.remove(s_declared);
    // Qt Quick's own C++ types say their QML name where they declare it...
    for (int i = metaObject->classInfoCount() - 1; i >= metaObject->classInfoOffset(); --i) {
        const QMetaClassInfo info = metaObject->classInfo(i);
        if (qstrcmp(info.name(), "QML.Element") != 0)
            continue;
        const QString element = QString::fromLatin1(info.value());
        // 'auto' means the C++ class name is also the QML name.
        if (element == QLatin1String("auto"))
            return name;
        // 'anonymous' is passed over, which leaves the remaining infos and then the prefix rule.
        if (element != QLatin1String("anonymous"))
            return element;
    }
    // ... the others (Qt Quick Controls' templates: QQuickButton, QQuickDrawer) do not, and
    // are their QML name after "QQuick".
    if (name == QLatin1String("QQuickWindowQmlImpl"))
        return QStringLiteral("Window");
    // 'QQuickButton' gives 'Button'; a class named exactly 'QQuick', or one without the prefix,
    // has no QML name.
    if (name.startsWith(QLatin1String("QQuick")) && name.size() > 6)
        return name.mid(6);
    return QString();
}

QStringList ObjectFinder::typeNames(const QMetaObject *metaObject)
{
    // Every object of a search meets this: worked out once per class.
    struct Names
    {
        QByteArray className;
        QStringList names;
    };
    // Keyed by the meta-object's data pointer and kept for the life of the process.
    static QHash<const uint *, Names> s_known;
    const auto known = s_known.constFind(metaObject->d.data);
    // The stored class name must match as well, so an entry answers only for the class it was made
    // for.
    if (known != s_known.constEnd() && known->className == metaObject->className())
        return known->names;
    const QString className = QString::fromLatin1(metaObject->className());
    // The full class name comes first, followed by each distinct non-empty alternative; for
    // example, 'ns::Widget' without QML class info gives 'ns::Widget' and 'Widget'.
    QStringList names{className};
    const auto add = [&names](const QString &name) {
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    };
    add(typeName(metaObject->className()));
    add(qmlTypeName(metaObject));
    const int separator = className.lastIndexOf(QLatin1String("::"));
    if (separator >= 0)
        add(className.mid(separator + 2));
    s_known.insert(metaObject->d.data, Names{QByteArray(metaObject->className()), names});
    return names;
}

bool ObjectFinder::isContainer(QObject *object)
{
    // A toolkit decides for its own objects; widgets fall through to the fixed list below.
    if (ToolkitSupport *toolkit = ToolkitSupport::forObject(object))
        return toolkit->isContainer(object);
    return qobject_cast<QGroupBox *>(object) || qobject_cast<QTabWidget *>(object)
        || qobject_cast<QDockWidget *>(object) || qobject_cast<QToolBar *>(object)
        || qobject_cast<QAbstractItemView *>(object) || qobject_cast<QMdiSubWindow *>(object);
}

QObject *ObjectFinder::containerOf(QObject *object)
{
    QObject *window = windowOf(object);
    // Climbs parents up to, but not including, the window, and returns the nearest container, so a
    // window is never its own content's container.
    for (QObject *level = parentOf(object); level && level != window; level = parentOf(level)) {
        if (isContainer(level))
            return level;
    }
    return nullptr;
}

QString ObjectFinder::valueText(const QVariant &value)
{
    if (value.userType() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Enums read as their integer value, not their key name.
    if (QtCompat::typeFlags(value.userType()) & QMetaType::IsEnumeration)
        return QString::number(value.toInt());
    return value.toString();
}

void ObjectFinder::markInternal(QObject *object)
{
    // Set on the object itself; from then on, searches skip it and everything below it.
    object->setProperty(s_internalProperty, true);
}

} // namespace Pravik
