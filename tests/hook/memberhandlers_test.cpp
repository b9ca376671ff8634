/*
 * Exercises the member requests against a Testing::Gauge: getProperty, setProperty, invoke,
 * construct, canConvertTo and convertTo. The fixture registers the gauge in the context once per
 * test and keeps its id. Properties and methods are addressed by their meta-object indices, and
 * arguments are passed as ids of value objects made with createPrimitive. A refusal still answers
 * successfully but leaves its reason in the context's last error, while malformed argument lists
 * fail the call outright.
 */
#include "hooktestsupport.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

using Testing::Gauge;

class MemberHandlersTest : public Testing::HookFixture
{
protected:
    // gauge is declared before gaugeRef and gaugeId, so it is fully constructed when the body
    // registers it.
    MemberHandlersTest()
    {
        gaugeRef = context.reference(&gauge);
        gaugeId = idOf(gaugeRef);
    }
    // Returns the absolute index, inherited QObject properties included, or -1 for an unknown
    // name.
    static int propertyId(const char *name) { return Gauge::staticMetaObject.indexOfProperty(name); }
    static int methodId(const char *signature)
    {
        // indexOfMethod only matches normalised signatures, so spacing variants like
        // "describe(QString, int)" are normalised first.
        return Gauge::staticMetaObject.indexOfMethod(QMetaObject::normalizedSignature(signature).constData());
    }
    QVariant valueOf(const QVariant &reference)
    {
        return context.objects().find(idOf(reference)).value;
    }
    // Creates a value object of the given script type and returns only its id, ready to pass as an
    // argument.
    int primitive(const QString &type, const QVariant &v) { return idOf(value(QStringLiteral("createPrimitive"), {type, v})); }

    Gauge gauge;
    QVariant gaugeRef;
    int gaugeId = -1;
};

TEST_F(MemberHandlersTest, PropertiesReadAsValueObjectsOfTheirValueClass)
{
    gauge.setLevel(8);
    gauge.setProperty("label", QStringLiteral("fuel"));
    gauge.setProperty("mode", Gauge::Fast);
    struct Case
    {
        const char *property;
        QVariant expected;
        ClassRegistry::ValueKind kind;
    };
    const Case cases[] = {
        {"level", 8, ClassRegistry::IntegerValue},
        {"label", QStringLiteral("fuel"), ClassRegistry::StringValue},
        {"ratio", 2.0, ClassRegistry::DoubleValue},
        // An enumeration is its number to a script.
        {"mode", 9, ClassRegistry::IntegerValue},
        {"objectName", QString(), ClassRegistry::StringValue},
    };
    for (const Case &c : cases) {
        // getProperty takes the object id and the property index, not the property name.
        const QVariant reference = value(QStringLiteral("getProperty"), {gaugeId, propertyId(c.property)});
        // The value class follows the property's type, e.g. "ratio" as a double lands in the
        // DoubleValue class.
        EXPECT_EQ(classOf(reference), context.classes().valueClassId(c.kind)) << c.property;
        EXPECT_EQ(valueOf(reference), c.expected) << c.property;
        // The answer brings the value along, so that the runner needs no second request.
        ASSERT_EQ(reference.userType(), QMetaType::QVariantList) << c.property;
        // The second list element is the value itself, whereas the first identifies the value
        // object.
        EXPECT_EQ(reference.toList().value(1), c.expected) << c.property;
    }
}

TEST_F(MemberHandlersTest, AnObjectPropertyReadsAsAReferenceToTheObjectAndNullAsNoObject)
{
    // A null object property answers an invalid QVariant rather than a reference.
    EXPECT_FALSE(value(QStringLiteral("getProperty"), {gaugeId, propertyId("buddy")}).isValid());
    QObject buddy;
    gauge.setProperty("buddy", QVariant::fromValue(&buddy));
    const QVariant reference = value(QStringLiteral("getProperty"), {gaugeId, propertyId("buddy")});
    EXPECT_EQ(context.objects().object(idOf(reference)), &buddy);
    EXPECT_EQ(classOf(reference), context.classes().classId(&QObject::staticMetaObject));
    // An object reference is a plain string, unlike the list a value property answers.
    EXPECT_EQ(reference.userType(), QMetaType::QString);
}

TEST_F(MemberHandlersTest, SetPropertyConvertsTheValueOrRefusesWithALastError)
{
    struct Case
    {
        const char *name;
        const char *property;
        QString type;
        QVariant input;
        bool accepted;
        QVariant stored;
        const char *errorPart;
    };
    const Case cases[] = {
        {"int from int", "level", QStringLiteral("int"), 5, true, 5, ""},
        {"int from double", "level", QStringLiteral("double"), 6.0, true, 6, ""},
        {"int from numeric text", "level", QStringLiteral("char*"), QStringLiteral("7"), true, 7, ""},
        {"int from other text", "level", QStringLiteral("char*"), QStringLiteral("seven"), false, 7, "cannot take"},
        {"string from string", "label", QStringLiteral("char*"), QStringLiteral("oil"), true, QStringLiteral("oil"), ""},
        {"enum from int", "mode", QStringLiteral("int"), 3, true, int(Gauge::Slow), ""},
        {"read-only", "ratio", QStringLiteral("double"), 1.0, false, QVariant(), "read-only"},
    };
    for (const Case &c : cases) {
        // Cleared per case so each case sees only the error its own request caused.
        context.setLastError(QString());
        // e.g. the "char*" text "7" arrives as a string value object and must convert to the int
        // property, storing 7.
        const int valueId = primitive(c.type, c.input);
        const QVariant answer = value(QStringLiteral("setProperty"), {gaugeId, propertyId(c.property), valueId});
        ASSERT_EQ(answer.userType(), QMetaType::Bool) << c.name;
        EXPECT_EQ(answer.toBool(), c.accepted) << c.name;
        // Case order matters: "int from other text" expects 7 to remain from the previous case,
        // and read-only checks nothing stored.
        if (c.stored.isValid()) {
            const QVariant now = gauge.property(c.property);
            // The enum property reads back as its enum type, so int expectations are compared via
            // toInt().
            EXPECT_EQ(c.stored.userType() == QMetaType::Int ? QVariant(now.toInt()) : now, c.stored) << c.name;
        }
        // Acceptance and an empty last error must agree in both directions.
        EXPECT_EQ(c.accepted, context.lastError().isEmpty()) << c.name << ": " << qPrintable(context.lastError());
        // An empty errorPart is contained in any string, so accepted cases rely on the check
        // above.
        EXPECT_TRUE(context.lastError().contains(QLatin1String(c.errorPart))) << c.name;
    }
}

TEST_F(MemberHandlersTest, InvokeConvertsArgumentsAndReturnsTheResultAsAnObject)
{
    gauge.setLevel(3);
    // The second argument is a double value object passed to an int parameter, so invoke must
    // convert it.
    const QVariant text = value(QStringLiteral("invoke"), {gaugeId, methodId("describe(QString,int)"),
                                                           primitive(QStringLiteral("char*"), QStringLiteral("x")),
                                                           primitive(QStringLiteral("double"), 2.0)});
    EXPECT_EQ(valueOf(text), QVariant(QStringLiteral("x6")));

    // 1 << 40 = 1099511627776 exceeds int, so the result must land in the Int64Value class rather
    // than IntegerValue.
    const QVariant big = value(QStringLiteral("invoke"), {gaugeId, methodId("big()")});
    EXPECT_EQ(classOf(big), context.classes().valueClassId(ClassRegistry::Int64Value));
    EXPECT_EQ(valueOf(big).toLongLong(), Q_INT64_C(1) << 40);
    EXPECT_EQ(big.toList().value(1), QVariant(Q_INT64_C(1) << 40));

    // A slot without a result answers no object and an empty last error; its effect is there.
    EXPECT_EQ(value(QStringLiteral("invoke"), {gaugeId, methodId("reset()")}), QVariant(QVariantList{QString(), QString()}));
    // The cleared level shows reset() ran even though the answer carried no object.
    EXPECT_EQ(gauge.level(), 0);

    // Objects pass as objects, -1 as a null pointer.
    QObject buddy;
    gauge.setProperty("buddy", QVariant::fromValue(&buddy));
    const int buddyId = idOf(context.reference(&buddy));
    // An argument that is an object id passes the registered object itself.
    EXPECT_TRUE(valueOf(value(QStringLiteral("invoke"), {gaugeId, methodId("takesObject(QObject*)"), buddyId})).toBool());
    EXPECT_FALSE(valueOf(value(QStringLiteral("invoke"), {gaugeId, methodId("takesObject(QObject*)"), -1})).toBool());
}

TEST_F(MemberHandlersTest, AGadgetResultIsAnObjectOfItsClassWhosePropertiesRead)
{
    // Registers the Reading type with Qt's metatype system before invoke returns a Reading.
    qRegisterMetaType<Testing::Reading>();
    gauge.setLevel(4);
    const QVariant reading = value(QStringLiteral("invoke"), {gaugeId, methodId("reading()")});
    EXPECT_EQ(classOf(reading), context.classes().classId(&Testing::Reading::staticMetaObject));
    const int valueIndex = Testing::Reading::staticMetaObject.indexOfProperty("value");
    const int unitIndex = Testing::Reading::staticMetaObject.indexOfProperty("unit");
    EXPECT_EQ(valueOf(value(QStringLiteral("getProperty"), {idOf(reading), valueIndex})), QVariant(4));
    EXPECT_EQ(valueOf(value(QStringLiteral("getProperty"), {idOf(reading), unitIndex})), QVariant(QStringLiteral("bar")));
    // Property index 99 is out of range for Reading and answers an invalid QVariant instead of
    // failing.
    EXPECT_FALSE(value(QStringLiteral("getProperty"), {idOf(reading), 99}).isValid());
}

TEST_F(MemberHandlersTest, InvokeRefusalsAnswerNoObjectAndSayWhy)
{
    // Registered and then deleted, so its id stays known but points at a destroyed object, for use
    // as target and as argument.
    QObject *doomed = new QObject;
    const int doomedId = idOf(context.reference(doomed));
    delete doomed;
    struct Case
    {
        const char *name;
        ArgumentList args;
        const char *errorPart;
    };
    const Case cases[] = {
        {"too few arguments", {gaugeId, methodId("describe(QString,int)"), primitive(QStringLiteral("char*"), QStringLiteral("x"))}, "takes 2 arguments"},
        {"unconvertible argument", {gaugeId, methodId("describe(QString,int)"), primitive(QStringLiteral("char*"), QStringLiteral("x")), primitive(QStringLiteral("char*"), QStringLiteral("many"))}, "cannot be converted"},
        {"unknown method id", {gaugeId, 100000}, "no method with id"},
        {"destroyed target", {doomedId, methodId("deleteLater()")}, "destroyed"},
        {"destroyed argument", {gaugeId, methodId("takesObject(QObject*)"), doomedId}, "destroyed"},
        {"unknown target", {424242, 0}, "Unknown object id"},
        {"static member", {-3, 0}, "static"},
    };
    for (const Case &c : cases) {
        context.setLastError(QString());
        const HookCallResult result = call(QStringLiteral("invoke"), c.args);
        // A refusal still counts as a successful call; only the last error and the answer carry
        // the reason.
        ASSERT_TRUE(result.succeeded()) << c.name << ": a refusal is no broken protocol";
        EXPECT_TRUE(context.lastError().contains(QLatin1String(c.errorPart))) << c.name << ": " << qPrintable(context.lastError());
        // The answer carries the reason, so the runner need not ask for it.
        EXPECT_EQ(result.value(), QVariant(QVariantList{QString(), context.lastError()})) << c.name;
    }
}

TEST_F(MemberHandlersTest, MalformedArgumentsFailTheCall)
{
    // Each list is malformed: a string where an object id belongs, a missing property index, a raw
    // string instead of a value id, and too few construct arguments.
    const std::pair<const char *, ArgumentList> cases[] = {
        {"invoke", {QStringLiteral("1"), 0}},
        {"getProperty", {gaugeId}},
        {"setProperty", {gaugeId, propertyId("level"), QStringLiteral("5")}},
        {"construct", {0}},
    };
    for (const auto &[name, args] : cases) {
        const HookCallResult result = call(QString::fromLatin1(name), args);
        EXPECT_TRUE(result.failed()) << name;
    }
}

TEST_F(MemberHandlersTest, ConstructMakesAnObjectOfAnInvokableConstructor)
{
    const int classId = context.classes().classId(&Gauge::staticMetaObject);
    // The result must be a real Gauge registered under the class id that was asked for.
    const QVariant reference = value(QStringLiteral("construct"), {0, classId, -1});
    QObject *created = context.objects().object(idOf(reference));
    ASSERT_NE(qobject_cast<Gauge *>(created), nullptr);
    EXPECT_EQ(classOf(reference), classId);
    // The guard becomes null once the created object is deleted.
    QPointer<QObject> guard(created);
    // An object the hook constructed is deleted when the runner reports dropping it.
    context.dispatcher().send(HookRequest{-1, QStringLiteral("remoteObjectDestroyed"), {idOf(reference)}});
    EXPECT_TRUE(guard.isNull()) << "the test's own object goes when the test drops it";
    // With 5 instead of 0 in the first place no constructor is found, so the answer is invalid and
    // the reason is in the last error.
    EXPECT_FALSE(value(QStringLiteral("construct"), {5, classId}).isValid());
    EXPECT_TRUE(context.lastError().contains(QLatin1String("no constructor")));
}

TEST_F(MemberHandlersTest, ConversionsFollowTheQObjectHierarchy)
{
    const int objectClass = context.classes().classId(&QObject::staticMetaObject);
    const int gaugeClass = context.classes().classId(&Gauge::staticMetaObject);
    const int stringClass = context.classes().valueClassId(ClassRegistry::StringValue);
    // canConvertTo judges classes only, so both upcast and downcast within the QObject hierarchy
    // are allowed, while a value class is not.
    EXPECT_TRUE(value(QStringLiteral("canConvertTo"), {gaugeClass, objectClass, false, false}).toBool());
    EXPECT_TRUE(value(QStringLiteral("canConvertTo"), {objectClass, gaugeClass, false, false}).toBool());
    EXPECT_FALSE(value(QStringLiteral("canConvertTo"), {gaugeClass, stringClass, false, false}).toBool());

    // Converting keeps the object id and only changes the class in the reference string.
    EXPECT_EQ(value(QStringLiteral("convertTo"), {gaugeClass, uint(gaugeId), objectClass, false}).toString(),
              ObjectRegistry::reference(gaugeId, objectClass));
    QObject plain;
    const int plainId = idOf(context.reference(&plain));
    // The class check would allow QObject to Gauge, but this object is not a Gauge, so the
    // conversion is refused.
    EXPECT_FALSE(value(QStringLiteral("convertTo"), {objectClass, uint(plainId), gaugeClass, false}).isValid());
    EXPECT_TRUE(context.lastError().contains(QLatin1String("cannot be converted")));
}

} // namespace
} // namespace Pravik
