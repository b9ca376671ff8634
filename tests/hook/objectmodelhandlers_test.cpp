/*
 * Exercises the handlers the hook serves for a remote peer. Requests go through the fixture's
 * value and call helpers, and results come back as reference strings that idOf and classOf split
 * into an object id and a class id. The context's object registry and class registry are checked
 * directly against the handlers' answers, and its lastError records why a handler returned an
 * invalid result. The tests cover walking the object tree, announcing classes that appear after
 * the bulk read, value objects and their conversions, null and destroyed objects, comparing,
 * casting and releasing, object attributes, and the last error.
 */
#include "hooktestsupport.h"
#include "objectmodel/class.h"
#include "objectmodel/objectattribute.h"
#include "objectmodel/recordreader.h"
#include "objectmodel/typeregistry.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

using Testing::Gauge;

class ObjectModelHandlersTest : public Testing::HookFixture
{
};

TEST_F(ObjectModelHandlersTest, TheTopLevelAndChildrenAreReachableByIndexNameAndList)
{
    QWidget window;
    window.setObjectName(QStringLiteral("main"));
    auto *ok = new QPushButton(QStringLiteral("OK"), &window);
    ok->setObjectName(QStringLiteral("ok"));
    auto *label = new QLabel(&window);

    // Without arguments, objects lists the top-level objects; each reference is resolved back to
    // its object to find the window's reference.
    const QStringList top = value(QStringLiteral("objects")).toStringList();
    QVariant windowRef;
    for (const QString &reference : top) {
        if (context.objects().object(idOf(reference)) == &window)
            windowRef = reference;
    }
    ASSERT_TRUE(windowRef.isValid()) << "a top-level widget is a top-level object";
    // Parent id 0 here counts the same top-level objects as the argument-less objects list.
    EXPECT_EQ(value(QStringLiteral("numObjects"), {0}).toInt(), top.size());
    EXPECT_EQ(value(QStringLiteral("objectByName"), {0, QStringLiteral("main")}), windowRef);

    const int windowId = idOf(windowRef);
    const QStringList children = value(QStringLiteral("objects"), {windowId}).toStringList();
    ASSERT_EQ(value(QStringLiteral("numObjects"), {windowId}).toInt(), children.size());
    // Children are found by objectName within the parent given by its id.
    const QVariant okRef = value(QStringLiteral("objectByName"), {windowId, QStringLiteral("ok")});
    EXPECT_EQ(context.objects().object(idOf(okRef)), ok);
    EXPECT_EQ(classOf(okRef), context.classes().classId(&QPushButton::staticMetaObject));
    EXPECT_TRUE(children.contains(okRef.toString()));
    // The index is taken from window.children(), so objectByIndex is expected to follow Qt's own
    // order of children.
    EXPECT_EQ(context.objects().object(idOf(value(QStringLiteral("objectByIndex"), {windowId, int(window.children().indexOf(label))}))), label);
    EXPECT_EQ(value(QStringLiteral("parent"), {idOf(okRef)}), windowRef);
    EXPECT_EQ(value(QStringLiteral("objectName"), {idOf(okRef)}).toString(), QStringLiteral("ok"));
    // The qualified name joins the names of the object's ancestors and its own with dots.
    EXPECT_EQ(value(QStringLiteral("qualifiedObjectName"), {idOf(okRef)}).toString(), QStringLiteral("main.ok"));
    // The same object keeps its id.
    EXPECT_EQ(idOf(context.reference(ok)), idOf(okRef));

    // A failing lookup returns an invalid result and puts the reason, naming what was missing, in
    // the last error.
    EXPECT_FALSE(value(QStringLiteral("objectByName"), {windowId, QStringLiteral("missing")}).isValid());
    EXPECT_TRUE(context.lastError().contains(QLatin1String("missing")));
    EXPECT_FALSE(value(QStringLiteral("objectByIndex"), {windowId, 99}).isValid());
    EXPECT_TRUE(context.lastError().contains(QLatin1String("out of range")));
}

TEST_F(ObjectModelHandlersTest, ClassesFirstSeenAfterTheBulkReadAreAnnouncedBeforeUse)
{
    QWidget window;
    // A separate TypeRegistry plays the peer: it is filled from the bulk reads and then from the
    // announcements, just as a peer would be.
    TypeRegistry types;
    QString error;
    ASSERT_TRUE(types.readNamespaces(value(QStringLiteral("allNamespaces")).toByteArray(), &error)) << qPrintable(error);
    ASSERT_TRUE(types.readClasses(value(QStringLiteral("allClasses")).toByteArray(), nullptr, &error)) << qPrintable(error);
    EXPECT_EQ(types.classCount(), value(QStringLiteral("numClasses")).toInt());
    // QWidget appears in the bulk read because an object of that class, window, already exists.
    EXPECT_NE(types.resolveClass(QStringLiteral("QWidget")), nullptr) << "classes of existing objects are in the bulk read";
    context.announcePendingClasses();
    // Announcing with nothing new sends no message.
    EXPECT_TRUE(peer.sent.empty());

    Gauge gauge;
    // Gauge's class is first seen here, after the bulk read, so referencing it leaves the class
    // pending until the next announcement.
    const QVariant reference = context.reference(&gauge);
    context.announcePendingClasses();
    ASSERT_FALSE(peer.sent.empty());
    bool announced = false;
    // Each message is replayed into the peer-side registry in the order it was sent, and each one
    // carries the application id as its first argument.
    for (const auto &sent : peer.sent) {
        if (sent.name == QLatin1String("registerNamespace")) {
            EXPECT_EQ(sent.args.at(0).toInt(), peer.applicationId());
            ASSERT_TRUE(types.readNamespaces(sent.args.at(1).toByteArray(), &error)) << qPrintable(error);
        } else if (sent.name == QLatin1String("registerClasses")) {
            EXPECT_EQ(sent.args.at(0).toInt(), peer.applicationId());
            ASSERT_TRUE(types.readClasses(sent.args.at(1).toByteArray(), nullptr, &error)) << qPrintable(error);
            announced = true;
        }
    }
    EXPECT_TRUE(announced);
    // The class id taken from the earlier reference now resolves on the peer side to the fully
    // qualified name.
    ASSERT_NE(types.classById(classOf(reference)), nullptr);
    EXPECT_EQ(types.classById(classOf(reference))->qualifiedName(), QStringLiteral("Pravik::Testing::Gauge"));
}

TEST_F(ObjectModelHandlersTest, PrimitivesHoldTheirValueAndConvert)
{
    struct Case
    {
        const char *type;
        QVariant input;
        ClassRegistry::ValueKind kind;
        const char *text;
        int integer;
        double number;
        bool flag;
    };
    // Each row gives a type name, an input, the expected value class, and the expected string,
    // int, double and bool conversions. The int64 input is 2^33 = 8589934592.
    const Case cases[] = {
        {"char*", QStringLiteral("42"), ClassRegistry::StringValue, "42", 42, 42.0, true},
        {"int", 7, ClassRegistry::IntegerValue, "7", 7, 7.0, true},
        {"long", 0, ClassRegistry::IntegerValue, "0", 0, 0.0, false},
        {"int64", qlonglong(1) << 33, ClassRegistry::Int64Value, "8589934592", 0, 8589934592.0, true},
        // To an integer a double rounds, as Qt converts.
        {"double", 2.5, ClassRegistry::DoubleValue, "2.5", 3, 2.5, true},
        {"bool", true, ClassRegistry::BooleanValue, "true", 1, 1.0, true},
    };
    for (const Case &c : cases) {
        const QVariant reference = value(QStringLiteral("createPrimitive"), {QString::fromLatin1(c.type), c.input});
        const int id = idOf(reference);
        EXPECT_EQ(classOf(reference), context.classes().valueClassId(c.kind)) << c.type;
        EXPECT_EQ(value(QStringLiteral("objectToString"), {id}).toString(), QLatin1String(c.text)) << c.type;
        // The integer conversion is skipped for int64 because 8589934592 does not fit an int.
        if (c.kind != ClassRegistry::Int64Value) {
            EXPECT_EQ(value(QStringLiteral("objectToInteger"), {id}).toInt(), c.integer) << c.type;
        }
        EXPECT_DOUBLE_EQ(value(QStringLiteral("objectToDouble"), {id}).toDouble(), c.number) << c.type;
        // A zero value converts to false, as in the "long" row.
        EXPECT_EQ(value(QStringLiteral("objectToBoolean"), {id}).toBool(), c.flag) << c.type;
        EXPECT_FALSE(value(QStringLiteral("objectIsNull"), {id}).toBool()) << c.type;
    }
    // A leading "[" makes a list of the element type; the value object then stores the whole
    // QStringList.
    const QVariant list = value(QStringLiteral("createPrimitive"), {QStringLiteral("[char*"), QStringList{QStringLiteral("a"), QStringLiteral("b")}});
    EXPECT_EQ(context.objects().find(idOf(list)).value.toStringList(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // "float" is not accepted as a primitive type.
    EXPECT_TRUE(call(QStringLiteral("createPrimitive"), {QStringLiteral("float"), 1.0}).failed());
    // An input whose type does not match the named type is refused; it is not converted.
    EXPECT_TRUE(call(QStringLiteral("createPrimitive"), {QStringLiteral("int"), QStringLiteral("1")}).failed());
}

TEST_F(ObjectModelHandlersTest, ValueObjectsTakeNewValues)
{
    const int id = idOf(value(QStringLiteral("createPrimitive"), {QStringLiteral("int"), 1}));
    value(QStringLiteral("objectFromInteger"), {id, 12});
    EXPECT_EQ(value(QStringLiteral("objectToInteger"), {id}).toInt(), 12);
    // An int value object accepts a string, and it then reports that string.
    value(QStringLiteral("objectFromString"), {id, QStringLiteral("twelve")});
    EXPECT_EQ(value(QStringLiteral("objectToString"), {id}).toString(), QStringLiteral("twelve"));

    QObject object;
    const int objectId = idOf(context.reference(&object));
    // A QObject reference is not a value object, so the request is refused. Its return value goes
    // unchecked, and only the last error is read.
    value(QStringLiteral("objectFromInteger"), {objectId, 3});
    EXPECT_TRUE(context.lastError().contains(QLatin1String("no value object")));
}

TEST_F(ObjectModelHandlersTest, NullVoidAndDestroyedObjects)
{
    // A null object still carries the class that was named, here QObject's class id.
    const QVariant null = value(QStringLiteral("createNull"), {QStringLiteral("QObject")});
    EXPECT_EQ(classOf(null), context.classes().classIdByName(QStringLiteral("QObject")));
    EXPECT_TRUE(value(QStringLiteral("objectIsNull"), {idOf(null)}).toBool());
    const QVariant voidObject = value(QStringLiteral("getVoidObject"));
    EXPECT_EQ(classOf(voidObject), context.classes().voidClassId());
    // An unknown class name gives an invalid result.
    EXPECT_FALSE(value(QStringLiteral("createNull"), {QStringLiteral("NoSuchClass")}).isValid());

    auto *doomed = new QObject;
    const int id = idOf(context.reference(doomed));
    EXPECT_FALSE(value(QStringLiteral("objectIsNull"), {id}).toBool());
    delete doomed;
    // After the object is deleted, its id stays registered and reports null.
    EXPECT_TRUE(value(QStringLiteral("objectIsNull"), {id}).toBool());
    // Asking a destroyed object for its parent fails, and the last error says the object was
    // destroyed.
    EXPECT_FALSE(value(QStringLiteral("parent"), {id}).isValid());
    EXPECT_TRUE(context.lastError().contains(QLatin1String("destroyed")));

    // A new object at the freed address is a new object.
    auto *next = new QObject;
    // Ids are not tied to addresses, so an object allocated where doomed used to be still gets a
    // new id.
    EXPECT_NE(idOf(context.reference(next)), id);
    delete next;
}

TEST_F(ObjectModelHandlersTest, CompareCastAndRelease)
{
    Gauge gauge;
    const int gaugeId = idOf(context.reference(&gauge));
    const int a = idOf(value(QStringLiteral("createPrimitive"), {QStringLiteral("char*"), QStringLiteral("x")}));
    const int b = idOf(value(QStringLiteral("createPrimitive"), {QStringLiteral("char*"), QStringLiteral("x")}));
    const int c = idOf(value(QStringLiteral("createPrimitive"), {QStringLiteral("char*"), QStringLiteral("y")}));
    // Value objects compare by value: a and b both hold "x".
    EXPECT_TRUE(value(QStringLiteral("objectCompare"), {a, b}).toBool());
    EXPECT_FALSE(value(QStringLiteral("objectCompare"), {a, c}).toBool());
    // Objects compare by identity, and an object never equals a value.
    EXPECT_TRUE(value(QStringLiteral("objectCompare"), {gaugeId, gaugeId}).toBool());
    EXPECT_FALSE(value(QStringLiteral("objectCompare"), {gaugeId, a}).toBool());

    const int gaugeClass = context.classes().classId(&Gauge::staticMetaObject);
    // Casting to a base class returns the object's own class id, Gauge's. Casting to a class it
    // does not derive from returns -1.
    EXPECT_EQ(value(QStringLiteral("objectCastTo"), {gaugeId, context.classes().classId(&QObject::staticMetaObject)}).toInt(), gaugeClass);
    EXPECT_EQ(value(QStringLiteral("objectCastTo"), {gaugeId, context.classes().classId(&QWidget::staticMetaObject)}).toInt(), -1);

    // A remoteObjectDestroyed message from the peer releases the id, and the registry then no
    // longer knows that id.
    context.dispatcher().send(HookRequest{-1, QStringLiteral("remoteObjectDestroyed"), {gaugeId}});
    EXPECT_EQ(context.objects().find(gaugeId).kind, ObjectRegistry::Entry::Unknown);
    // Referencing the same object again afterwards assigns it a new id.
    EXPECT_NE(idOf(context.reference(&gauge)), gaugeId) << "a released id is not handed out again";
}

TEST_F(ObjectModelHandlersTest, ObjectAttributesDescribeHowAnObjectIsHeld)
{
    QObject object;
    const int objectId = idOf(context.reference(&object));
    const int nullId = idOf(value(QStringLiteral("createNull"), {QStringLiteral("QObject")}));
    const int intId = idOf(value(QStringLiteral("createPrimitive"), {QStringLiteral("int"), 3}));
    // Each tuple gives an object id, the flag expected in its attribute, and the type name it
    // should report.
    const std::tuple<int, quint32, const char *> cases[] = {
        {objectId, ObjectAttribute::Pointer, "QObject*"},
        {nullId, ObjectAttribute::Null, "QObject"},
        {intId, ObjectAttribute::Primitive, "int"},
    };
    for (const auto &[id, flag, typeName] : cases) {
        // The attribute comes back as bytes, which are read with the same RecordReader and
        // ObjectAttribute a peer would use.
        RecordReader reader(value(QStringLiteral("getObjectAttribute"), {id}).toByteArray());
        ObjectAttribute attribute;
        ASSERT_TRUE(attribute.readObject(reader)) << typeName;
        EXPECT_TRUE(attribute.flags() & flag) << typeName;
        EXPECT_EQ(attribute.typeName(), QLatin1String(typeName));
    }
}

TEST_F(ObjectModelHandlersTest, LastErrorIsSetAndRead)
{
    value(QStringLiteral("setError"), {QStringLiteral("boom")});
    EXPECT_EQ(value(QStringLiteral("getLastError")).toString(), QStringLiteral("boom"));
    // setError refuses an argument that is not a string.
    EXPECT_TRUE(call(QStringLiteral("setError"), {1}).failed());
    // The runner clears the error one way; a malformed message leaves it alone.
    EXPECT_TRUE(context.dispatcher().send(HookRequest{-1, QStringLiteral("setError"), {QString()}}));
    EXPECT_EQ(value(QStringLiteral("getLastError")).toString(), QString());
    context.dispatcher().send(HookRequest{-1, QStringLiteral("setError"), {QStringLiteral("again")}});
    // This malformed setError, with an int argument, changes nothing, so the error is still
    // "again".
    context.dispatcher().send(HookRequest{-1, QStringLiteral("setError"), {1}});
    EXPECT_EQ(value(QStringLiteral("getLastError")).toString(), QStringLiteral("again"));
}

} // namespace
} // namespace Pravik
