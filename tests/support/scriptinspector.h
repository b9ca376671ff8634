/*
 * An in-process inspector double for tests: tests build objects with makeButton() or hand
 * findObject() an answer through lookupAnswer, run the code under test, then assert on the lines
 * in calls and on the property table in values. Lookups, handler installs, member invocations and
 * property access each append one formatted line to calls. Property reads and writes go through
 * values, keyed by object id. Every result value is wrapped as a classless primitive.
 */
#pragma once

#include "objectmodel/class.h"
#include "objectmodel/constructor.h"
#include "objectmodel/method.h"
#include "objectmodel/namespace.h"
#include "objectmodel/property.h"

#include "support/neutralinspector.h"

#include <QHash>
#include <QStringList>

#include <memory>

namespace Pravik {

// An object model of two widget classes, served in-process: QWidget (property "enabled")
// and QPushButton below it (property "text", methods click() and setText(QString)).
// Property values live in a table; every member call is recorded as a line of text. What the
// model does not serve answers neutral values.
class ScriptInspector : public Testing::NeutralInspector
{
public:
    // The namespace and both classes are held by the unique_ptr members below; QWidget gets id 10
    // and QPushButton id 11.
    ScriptInspector()
        : root(new Namespace(1, QString()))
        , widget(new Class(10, QStringLiteral("QWidget"), root.get()))
        , button(new Class(11, QStringLiteral("QPushButton"), root.get()))
    {
        widget->addProperty(new Property(widget.get(), 1, QStringLiteral("enabled"), QStringLiteral("bool"),
                                         Property::Readable | Property::Writable));
        button->setSuperClass(widget.get());
        button->addProperty(new Property(button.get(), 2, QStringLiteral("text"), QStringLiteral("QString"),
                                         Property::Readable | Property::Writable));
        // "secret" is writable but not readable, unlike the other two properties.
        button->addProperty(new Property(button.get(), 3, QStringLiteral("secret"), QStringLiteral("QString"),
                                         Property::Writable));
        button->addMethod(new Method(button.get(), 1, QStringLiteral("click")));
        auto *setText = new Method(button.get(), 2, QStringLiteral("setText"));
        setText->addArgument(QStringLiteral("QString"), QStringLiteral("text"));
        button->addMethod(setText);
        // "add" takes two unnamed int arguments and returns int; invoke() answers it with their
        // sum.
        auto *add = new Method(button.get(), 3, QStringLiteral("add"));
        add->setReturnType(QStringLiteral("int"));
        add->addArgument(QStringLiteral("int"));
        add->addArgument(QStringLiteral("int"));
        button->addMethod(add);
    }

    // Seeds the table for id with text "OK" and enabled true, overwriting those two keys if the id
    // was used before; the object itself carries no value, so text() shows it as "#id".
    SharedPtr<Object> makeButton(qint32 id)
    {
        SharedPtr<Object> object(new Object(button.get(), id));
        values[id][QStringLiteral("text")] = QStringLiteral("OK");
        values[id][QStringLiteral("enabled")] = true;
        return object;
    }

    // One line per recorded call, for example "invoke click #5 ()" or "set text #5 Go".
    QStringList calls;
    // Keyed by instance id, with -1 for access without an instance.
    QHash<qint32, QVariantMap> values;
    // What both find methods return; while it is null they also set error.
    SharedPtr<Object> lookupAnswer;
    std::unique_ptr<Namespace> root;
    std::unique_ptr<Class> widget;
    std::unique_ptr<Class> button;

    // Renders an argument for the call log: a null pointer gives "null", a primitive with a valid
    // value gives that value as text (primitive(true) gives "true"), and anything else gives "#"
    // and its id, so button 7 gives "#7".
    static QString text(const SharedPtr<Object> &object)
    {
        if (!object)
            return QStringLiteral("null");
        if (object->value().isValid())
            return object->value().toString();
        return QStringLiteral("#%1").arg(object->id());
    }

    SharedPtr<Object> findObject(const QString &realName) override
    {
        calls.append(QStringLiteral("findObject ") + realName);
        if (!lookupAnswer)
            error = QStringLiteral("No object matches %1").arg(realName);
        return lookupAnswer;
    }
    SharedPtr<Object> findObjectPlainly(const QString &realName) override
    {
        calls.append(QStringLiteral("findObjectPlainly ") + realName);
        if (!lookupAnswer)
            error = QStringLiteral("not found");
        return lookupAnswer;
    }
    int numClasses() override { return 2; }
    Class *classByName(const QString &name) override
    {
        return name == widget->name() ? widget.get() : name == button->name() ? button.get() : nullptr;
    }
    // Primitives have no class and id -1.
    SharedPtr<Object> primitive(const QVariant &value) { return SharedPtr<Object>(new Object(nullptr, -1, value)); }
    SharedPtr<Object> createStringListPrimitive(const QStringList &value) override { return primitive(value); }
    SharedPtr<Object> createStringPrimitive(const QString &value) override { return primitive(value); }
    SharedPtr<Object> createDoublePrimitive(double value) override { return primitive(value); }
    SharedPtr<Object> createBoolPrimitive(bool value) override { return primitive(value); }
    SharedPtr<Object> createLongPrimitive(int value) override { return primitive(value); }
    SharedPtr<Object> createInt64Primitive(qint64 value) override { return primitive(value); }
    SharedPtr<Object> createIntPrimitive(int value) override { return primitive(value); }
    bool installEventHandler(const SharedPtr<Object> &object, const QString &event, const QString &handler) override
    {
        calls.append(QStringLiteral("installEventHandler %1 %2 %3").arg(text(object), event, handler));
        return true;
    }
    // Only the global uninstall is recorded; the object and class uninstalls just succeed.
    bool uninstallEventHandler(const SharedPtr<Object> &, const QString &, const QString &) override { return true; }
    bool installClassEventHandler(const QString &cls, const QString &event, const QString &handler) override
    {
        calls.append(QStringLiteral("installClassEventHandler %1 %2 %3").arg(cls, event, handler));
        return true;
    }
    bool uninstallClassEventHandler(const QString &, const QString &, const QString &) override { return true; }
    bool installGlobalEventHandler(const QString &event, const QString &handler) override
    {
        calls.append(QStringLiteral("installGlobalEventHandler %1 %2").arg(event, handler));
        return true;
    }
    bool uninstallGlobalEventHandler(const QString &event, const QString &handler) override
    {
        calls.append(QStringLiteral("uninstallGlobalEventHandler %1 %2").arg(event, handler));
        return true;
    }

    // Calling setText on #7 with "Go" logs "invoke setText #7 (Go)" and stores "Go" as #7's text;
    // add with 2 and 3 logs "invoke add global (2,3)" when there is no instance and returns a
    // primitive of 5. Every other method returns null.
    SharedPtr<Object> invoke(const Method &method, Object *instance, const ObjectList &arguments) override
    {
        QStringList args;
        for (const SharedPtr<Object> &argument : arguments)
            args.append(text(argument));
        calls.append(QStringLiteral("invoke %1 %2 (%3)")
                         .arg(method.name(), instance ? QStringLiteral("#%1").arg(instance->id()) : QStringLiteral("global"),
                              args.join(QLatin1Char(','))));
        if (method.name() == QLatin1String("add"))
            return primitive(arguments.at(0)->toInteger() + arguments.at(1)->toInteger());
        if (method.name() == QLatin1String("setText") && instance)
            values[instance->id()][QStringLiteral("text")] = arguments.at(0)->toString();
        return nullptr;
    }
    // A key never set yields a primitive holding an invalid QVariant, which text() then shows as
    // "#-1".
    SharedPtr<Object> getProperty(const Property &property, Object *instance) override
    {
        calls.append(QStringLiteral("get %1 #%2").arg(property.name()).arg(instance ? instance->id() : -1));
        return primitive(values.value(instance ? instance->id() : -1).value(property.name()));
    }
    // A null value stores an invalid QVariant; the write is always reported as successful.
    bool setProperty(const Property &property, Object *instance, const SharedPtr<Object> &value) override
    {
        calls.append(QStringLiteral("set %1 #%2 %3").arg(property.name()).arg(instance ? instance->id() : -1).arg(text(value)));
        values[instance ? instance->id() : -1][property.name()] = value ? value->value() : QVariant();
        return true;
    }
};

} // namespace Pravik
