#pragma once

// What the Qt Quick tests ask of the hook, whatever shows the scene (a QQuickWindow or a
// QQuickWidget): objects by reply and by real name, readiness, global input functions.

#include "hook/globalclass.h"
#include "hook/objectfinder.h"
#include "hook/hooktestsupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace Pravik::Testing {

class QuickHookFixture : public HookFixture
{
protected:
    QObject *objectOf(const QVariant &answer) { return context.objects().object(idOf(answer)); }
    QObject *found(const QString &name) { return objectOf(value(QStringLiteral("objectFind"), {name})); }
    // objectReady asked twice, so that the second sighting can compare places.
    QObject *ready(QObject *object)
    {
        const int id = context.objects().idFor(object);
        value(QStringLiteral("objectReady2"), {id});
        return objectOf(value(QStringLiteral("objectReady2"), {id}));
    }

    // Calls a global function as the runner does and lets the queued events go out; true
    // when the hook took the call.
    bool global(const QString &name, const QVariantList &arguments)
    {
        int form = -1;
        for (int id = 0; id < globals.formCount(); ++id) {
            if (globals.form(id).name == name && globals.form(id).kinds.size() == arguments.size())
                form = id;
        }
        EXPECT_GE(form, 0) << qPrintable(name);
        ArgumentList message{0, form};
        for (const QVariant &argument : arguments) {
            if (argument.userType() == QMetaType::QObjectStar) {
                message << idOf(context.reference(argument.value<QObject *>()));
            } else {
                const QString type = argument.userType() == QMetaType::QString ? QStringLiteral("char*") : QStringLiteral("int");
                message << idOf(value(QStringLiteral("createPrimitive"), {type, argument}));
            }
        }
        value(QStringLiteral("invoke"), message);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCoreApplication::processEvents();
        return context.lastError().isEmpty();
    }
    static QVariant object(QObject *o) { return QVariant::fromValue(o); }

    ObjectFinder finder;
    GlobalClass globals;
};

} // namespace Pravik::Testing
