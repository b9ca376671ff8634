/*
 * Checks that ClassRegistry turns Qt meta-objects into class records that the runner's own
 * TypeRegistry can read back. Each test builds a fresh registry and asks it for class ids through
 * classId. It then either queries the registry directly (ids, inheritance, instances, names) or
 * passes namespaceRecords and classRecords through ReadBack and inspects the TypeRegistry classes
 * that result. The registry's ids are the same ids the read-back side is searched by, so both
 * sides must agree on numbering.
 */
#include "hook/classregistry.h"

#include "hooktestsupport.h"
#include "objectmodel/class.h"
#include "objectmodel/enum.h"
#include "objectmodel/event.h"
#include "objectmodel/method.h"
#include "objectmodel/namespace.h"
#include "objectmodel/property.h"
#include "objectmodel/typeregistry.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace Pravik {
namespace {

using Testing::Gauge;

// Reads what the registry wrote with the runner's own reader.
struct ReadBack
{
    // The records are taken when the ReadBack is built, so it sees only the classes the registry
    // had been asked for before that point; later classId calls need a new ReadBack.
    explicit ReadBack(const ClassRegistry &registry)
    {
        QString error;
        // Namespaces are read before classes, the same order the pending-class test below uses,
        // and one error string serves both reads.
        namespacesOk = types.readNamespaces(registry.namespaceRecords(), &error);
        classesOk = types.readClasses(registry.classRecords(), nullptr, &error);
        errorText = error;
    }
    TypeRegistry types;
    bool namespacesOk = false;
    // The two reads report separately, so a test can assert on the class read alone, as the
    // value-class test does.
    bool classesOk = false;
    QString errorText;
};

TEST(ClassRegistryTest, RecordsOfAQObjectClassReadBackWithEveryMemberKind)
{
    ClassRegistry registry;
    // Only Gauge is asked for, yet the read-back class has a super class named QObject, so asking
    // for a class must also record its super classes.
    const int id = registry.classId(&Gauge::staticMetaObject);
    ReadBack read(registry);
    ASSERT_TRUE(read.namespacesOk && read.classesOk) << qPrintable(read.errorText);
    // Reader warnings do not fail a read, so they are checked on their own and printed one per
    // line.
    EXPECT_TRUE(read.types.warnings().isEmpty()) << qPrintable(read.types.warnings().join('\n'));

    // The id from the registry is the key in the read-back registry too.
    const Class *gauge = read.types.classById(id);
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->qualifiedName(), QStringLiteral("Pravik::Testing::Gauge"));
    ASSERT_NE(gauge->super(), nullptr);
    EXPECT_EQ(gauge->super()->name(), QStringLiteral("QObject"));
    EXPECT_TRUE(gauge->inherits(QStringLiteral("QObject")));

    const Property *level = gauge->findProperty(QStringLiteral("level"));
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(level->isReadable() && level->isWritable());
    EXPECT_EQ(level->type().name, QStringLiteral("int"));
    // The read-back id equals Qt's own property index, which counts inherited properties, so it is
    // an index over the whole class chain and not a position within Gauge.
    EXPECT_EQ(level->id(), Gauge::staticMetaObject.indexOfProperty("level"));
    const Property *ratio = gauge->findProperty(QStringLiteral("ratio"));
    ASSERT_NE(ratio, nullptr);
    EXPECT_FALSE(ratio->isWritable());
    // Inherited members are found through the super class.
    EXPECT_NE(gauge->findProperty(QStringLiteral("objectName")), nullptr);

    const QVector<Method *> describe = gauge->findMethods(QStringLiteral("describe"));
    ASSERT_EQ(describe.size(), 1);
    // toString gives the return type, the name and each parameter with its type and name.
    EXPECT_EQ(describe.first()->toString(), QStringLiteral("QString describe(QString prefix, int times)"));
    const QVector<Method *> reset = gauge->findMethods(QStringLiteral("reset"));
    ASSERT_EQ(reset.size(), 1);
    EXPECT_TRUE(reset.first()->hasFlag(Method::Slot));
    // Signals are events, not methods.
    EXPECT_TRUE(gauge->findMethods(QStringLiteral("levelChanged")).isEmpty());
    // Events have no lookup by name, so the loop scans them and needs levelChanged with exactly
    // one argument.
    bool hasEvent = false;
    for (const Event *event : gauge->events())
        hasEvent = hasEvent || (event->name() == QLatin1String("levelChanged") && event->arguments().size() == 1);
    EXPECT_TRUE(hasEvent);

    const Enum *mode = gauge->findEnum(QStringLiteral("Mode"));
    ASSERT_NE(mode, nullptr);
    bool ok = false;
    // value reports success through ok, which is checked next, so a failed lookup cannot pass just
    // because its result happens to match.
    EXPECT_EQ(mode->value(QStringLiteral("Fast"), &ok), 9);
    EXPECT_TRUE(ok);
    // The default argument makes moc write two constructors.
    EXPECT_EQ(gauge->constructors().size(), 2);
}

TEST(ClassRegistryTest, CopiesOfAMetaObjectAreOneClassAndOnlyTheCompiledOneIsKept)
{
    // Qt Quick gives every object of a type declared in QML a copy of the type's
    // meta-object, which goes with the object.
    const auto copy = std::make_unique<QMetaObject>(Gauge::staticMetaObject);
    // The copy is registered before the compiled meta-object, so this covers the case where the
    // first meta-object seen for a class is one that can go away.
    ClassRegistry registry;
    const int id = registry.classId(copy.get());
    // The compiled meta-object seen later gets the copy's id, and so does a second copy at yet
    // another address.
    EXPECT_EQ(registry.classId(&Gauge::staticMetaObject), id);
    EXPECT_EQ(registry.classId(std::make_unique<QMetaObject>(Gauge::staticMetaObject).get()), id);
    // Because a copy came first, no meta-object is kept for the class even after the compiled one
    // was seen; compiledFirst below shows that the compiled one is kept when it is seen first.
    EXPECT_EQ(registry.metaObject(id), nullptr);
    const int qobject = registry.classId(&QObject::staticMetaObject);
    // QObject was first seen through its compiled meta-object, so that pointer is kept.
    EXPECT_EQ(registry.metaObject(qobject), &QObject::staticMetaObject);
    ClassRegistry compiledFirst;
    EXPECT_EQ(compiledFirst.metaObject(compiledFirst.classId(&Gauge::staticMetaObject)), &Gauge::staticMetaObject);
    // Inheritance is one-way: Gauge inherits QObject, never the reverse.
    EXPECT_TRUE(registry.inherits(id, qobject));
    EXPECT_FALSE(registry.inherits(qobject, id));
    Testing::Gauge gauge;
    // isInstance works on a live Gauge even though the registry holds no meta-object for this id.
    EXPECT_TRUE(registry.isInstance(&gauge, id));
    EXPECT_TRUE(registry.isInstance(&gauge, qobject));
    QObject plain;
    EXPECT_FALSE(registry.isInstance(&plain, id));
    ReadBack read(registry);
    ASSERT_TRUE(read.namespacesOk && read.classesOk) << qPrintable(read.errorText);
    // The counts match, so the copies added no extra classes and every class the registry knows
    // reads back.
    EXPECT_EQ(read.types.classCount(), registry.classCount());
}

TEST(ClassRegistryTest, ValueClassesCarryTheirKindInTheLowFlagBits)
{
    ClassRegistry registry;
    // No class is asked for: a new registry's records already hold the value classes.
    ReadBack read(registry);
    ASSERT_TRUE(read.classesOk) << qPrintable(read.errorText);
    // Each ValueKind is paired with the class name it must read back as.
    const std::pair<ClassRegistry::ValueKind, const char *> kinds[] = {
        {ClassRegistry::StringValue, "QString"}, {ClassRegistry::IntegerValue, "int"},
        {ClassRegistry::Int64Value, "qlonglong"}, {ClassRegistry::DoubleValue, "double"},
        {ClassRegistry::BooleanValue, "bool"},
    };
    for (const auto &[kind, name] : kinds) {
        const Class *cls = read.types.classById(registry.valueClassId(kind));
        ASSERT_NE(cls, nullptr) << name;
        EXPECT_EQ(cls->name(), QLatin1String(name));
        // Masking with 0xf keeps the low four bits of the flags, which must equal the kind's
        // number.
        EXPECT_EQ(cls->flags() & 0xf, int(kind)) << name;
    }
}

TEST(ClassRegistryTest, AClassSeenAfterTheBulkReadIsPendingWithItsNewSuperClasses)
{
    ClassRegistry registry;
    // QObject is recorded before announcing is turned on, standing for what the runner's bulk read
    // already carried.
    registry.classId(&QObject::staticMetaObject);
    // From here on, each class seen for the first time is queued for takePendingClasses.
    registry.setAnnouncing(true);
    const int button = registry.classId(&QPushButton::staticMetaObject);
    EXPECT_EQ(registry.classId(&QPushButton::staticMetaObject), button) << "an id is given once";
    // Taking the pending classes empties the queue, which is why the second take below is empty.
    const QVector<int> pending = registry.takePendingClasses();
    // QWidget, QAbstractButton and QPushButton, not QObject again.
    ASSERT_GE(pending.size(), 3);
    // Super classes are queued before the class that needs them, so the button comes last.
    EXPECT_EQ(pending.last(), button);
    EXPECT_FALSE(pending.contains(registry.classId(&QObject::staticMetaObject)));
    EXPECT_TRUE(registry.takePendingClasses().isEmpty());

    // The announcement alone is readable after the bulk read of what came before.
    ClassRegistry before;
    before.classId(&QObject::staticMetaObject);
    TypeRegistry types;
    QString error;
    ASSERT_TRUE(types.readNamespaces(registry.namespaceRecords(), &error)) << qPrintable(error);
    ASSERT_TRUE(types.readClasses(before.classRecords(), nullptr, &error)) << qPrintable(error);
    // classRecords with a list writes only those classes; the read succeeds because their super
    // class QObject is already known from the bulk read.
    ASSERT_TRUE(types.readClasses(registry.classRecords(pending), nullptr, &error)) << qPrintable(error);
    ASSERT_NE(types.classById(button), nullptr);
    EXPECT_TRUE(types.classById(button)->inherits(QStringLiteral("QObject")));
}

TEST(ClassRegistryTest, NamesResolveQualifiedOrPlainWhenUnique)
{
    ClassRegistry registry;
    const int gauge = registry.classId(&Gauge::staticMetaObject);
    EXPECT_EQ(registry.classIdByName(QStringLiteral("Pravik::Testing::Gauge")), gauge);
    // A plain name resolves only because one class of that name is registered.
    EXPECT_EQ(registry.classIdByName(QStringLiteral("Gauge")), gauge);
    // An unknown name gives -1, not an exception or a new id.
    EXPECT_EQ(registry.classIdByName(QStringLiteral("NoSuchClass")), -1);
    // Asking twice for the class of the same type name gives the same id.
    EXPECT_EQ(registry.typeClassId(QStringLiteral("QRect")), registry.typeClassId(QStringLiteral("QRect")));
}

} // namespace
} // namespace Pravik
