#pragma once

// The few Qt APIs the hook uses whose Qt 5 and Qt 6 spellings differ, under one name, so that
// the hook builds from one source for either major version.

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QKeySequence>
#include <QList>
#include <QMetaType>
#include <QMouseEvent>
#include <QVariant>
#include <QWidget>

namespace Pravik::QtCompat {

inline QMetaType::TypeFlags typeFlags(int typeId)
{
    return QMetaType(typeId).flags();
}

inline const QMetaObject *metaObjectForType(int typeId)
{
    return QMetaType(typeId).metaObject();
}

// Empty for an unknown type id.
inline QByteArray typeName(int typeId)
{
    return QByteArray(QMetaType(typeId).name());
}

// QMetaType::UnknownType for a name no type is registered under.
inline int typeId(const char *typeName)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QMetaType::fromName(typeName).id();
#else
    return QMetaType::type(typeName);
#endif
}

// A value of the type typeId copied from data; null data makes the type's default value.
inline QVariant variantOf(int typeId, const void *data)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QVariant(QMetaType(typeId), data);
#else
    return QVariant(typeId, data);
#endif
}

// Converts value in place as Qt converts; false when Qt cannot.
inline bool convert(QVariant &value, int typeId)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return value.canConvert(QMetaType(typeId)) && value.convert(QMetaType(typeId));
#else
    return value.canConvert(typeId) && value.convert(typeId);
#endif
}

// The widgets that show the action (its menus, tool bars and buttons).
inline QList<QWidget *> associatedWidgets(const QAction *action)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QList<QWidget *> widgets;
    const QList<QObject *> objects = action->associatedObjects();
    for (QObject *object : objects) {
        if (auto *widget = qobject_cast<QWidget *>(object))
            widgets.append(widget);
    }
    return widgets;
#else
    return action->associatedWidgets();
#endif
}

// The key and modifiers of a sequence's index-th chord as one int.
inline int combinedKey(const QKeySequence &sequence, uint index)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return sequence[index].toCombined();
#else
    return sequence[index];
#endif
}

inline QPointF localPosition(const QMouseEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return event->position();
#else
    return event->localPos();
#endif
}

inline QPoint globalPosition(const QMouseEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return event->globalPosition().toPoint();
#else
    return event->globalPos();
#endif
}

// Makes window the application's active window now, whatever the window system says.
inline void setActiveWindow(QWidget *window)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(window);
    QT_WARNING_POP
}

} // namespace Pravik::QtCompat
