#include "hook/realname.h"

#include "hook/objectdescriptors.h"
#include "hook/objectfinder.h"

namespace Pravik::RealName {

namespace {

// The properties the object's descriptor names, each with a value; false when none has one.
bool addValues(QObject *object, const QStringList &properties, ObjectName *name)
{
    bool added = false;
    for (const QString &property : properties) {
        // Objects and values without a text form (geometry, colours) have none.
        const QString value = ObjectFinder::valueText(object->property(property.toLatin1().constData()));
        if (value.isEmpty())
            continue;
        name->setProperty(ObjectName::Property::text(property, value));
        added = true;
    }
    return added;
}

// What identifies the object besides its type and place: its objectName, or the
// properties its descriptor lists (a button's text, a window's title).
void addIdentifiers(const ObjectDescriptors &descriptors, QObject *object, ObjectName *name)
{
    const ObjectDescriptors::Descriptor *descriptor = descriptors.descriptorFor(object);
    const bool objectNameFirst = !descriptor || descriptor->objectName == ObjectDescriptors::ObjectNameUse::Instead;
    if (objectNameFirst && !object->objectName().isEmpty()) {
        name->setProperty(ObjectName::Property::text(QStringLiteral("objectName"), object->objectName()));
        return;
    }
    if (descriptor && !addValues(object, descriptor->identifiers, name))
        addValues(object, descriptor->fallback, name);
}

} // namespace

ObjectName nameWithoutOccurrence(const ObjectFinder &finder, QObject *object,
                                 const std::function<ObjectName(QObject *)> &relativeName)
{
    ObjectName name;
    name.setProperty(ObjectName::Property::text(QStringLiteral("type"), ObjectFinder::typeName(object)));
    addIdentifiers(finder.descriptors(), object, &name);
    if (QObject *window = ObjectFinder::windowOf(object))
        name.setProperty(ObjectName::Property::name(QStringLiteral("window"), relativeName(window)));
    if (QObject *container = ObjectFinder::containerOf(object))
        name.setProperty(ObjectName::Property::name(QStringLiteral("container"), relativeName(container)));
    return name;
}

ObjectName nameOf(const ObjectFinder &finder, QObject *object)
{
    ObjectName name = nameWithoutOccurrence(finder, object, [&finder](QObject *relative) { return nameOf(finder, relative); });
    QString error;
    const QObjectList fitting = finder.candidates(name, &error);
    const int index = fitting.indexOf(object);
    if (fitting.size() > 1 && index >= 0)
        name.setProperty(ObjectName::Property::text(QStringLiteral("occurrence"), QString::number(index + 1)));
    return name;
}

QString of(const ObjectFinder &finder, QObject *object)
{
    return nameOf(finder, object).toString();
}

} // namespace Pravik::RealName
