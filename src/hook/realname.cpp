#include "hook/realname.h"

#include "hook/objectfinder.h"
#include "hook/toolkitsupport.h"
#include "hook/viewitem.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QWidget>
#include <QWindow>

namespace Pravik::RealName {

namespace {

// A label a user reads and a test can rely on; editable texts change and are left out.
void addLabel(QObject *object, ObjectName *name)
{
    QString key;
    QString label;
    if (auto *item = qobject_cast<ViewItem *>(object)) {
        // An empty cell is told by its place.
        if (item->text().isEmpty()) {
            name->setProperty(ObjectName::Property::text(QStringLiteral("row"), QString::number(item->row())));
            name->setProperty(ObjectName::Property::text(QStringLiteral("column"), QString::number(item->column())));
            return;
        }
        key = QStringLiteral("text");
        label = item->text();
    } else if (auto *button = qobject_cast<QAbstractButton *>(object)) {
        key = QStringLiteral("text");
        label = button->text();
    } else if (auto *text = qobject_cast<QLabel *>(object)) {
        key = QStringLiteral("text");
        label = text->text();
    } else if (auto *action = qobject_cast<QAction *>(object)) {
        key = QStringLiteral("text");
        label = action->text();
    } else if (auto *group = qobject_cast<QGroupBox *>(object)) {
        key = QStringLiteral("title");
        label = group->title();
    } else if (auto *menu = qobject_cast<QMenu *>(object)) {
        key = QStringLiteral("title");
        label = menu->title();
    } else if (object->isWidgetType() && static_cast<QWidget *>(object)->isWindow()) {
        key = QStringLiteral("windowTitle");
        label = static_cast<QWidget *>(object)->windowTitle();
    } else if (auto *window = qobject_cast<QWindow *>(object)) {
        key = QStringLiteral("title");
        label = window->title();
    } else if (ToolkitSupport *toolkit = ToolkitSupport::forObject(object)) {
        key = QStringLiteral("text");
        label = toolkit->label(object);
    }
    if (!label.isEmpty())
        name->setProperty(ObjectName::Property::text(key, label));
}

} // namespace

ObjectName nameOf(const ObjectFinder &finder, QObject *object)
{
    ObjectName name;
    name.setProperty(ObjectName::Property::text(QStringLiteral("type"), ObjectFinder::typeName(object)));
    if (!object->objectName().isEmpty())
        name.setProperty(ObjectName::Property::text(QStringLiteral("objectName"), object->objectName()));
    else
        addLabel(object, &name);
    if (QObject *window = ObjectFinder::windowOf(object))
        name.setProperty(ObjectName::Property::name(QStringLiteral("window"), nameOf(finder, window)));
    if (QObject *container = ObjectFinder::containerOf(object))
        name.setProperty(ObjectName::Property::name(QStringLiteral("container"), nameOf(finder, container)));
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
