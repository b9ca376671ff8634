/*
 * Tests TypeRegistry, which reads namespace records and then batches of class records into linked
 * Namespace and Class objects. Namespaces are read first because class records refer to namespace
 * ids. Within a class batch, a class may name a super class, member type or interface
 * implementation that appears later, so names are resolved only after the whole batch is read. A
 * batch that fails, whether truncated, corrupt or contradicting a known id, adds nothing. Missing
 * super classes only give warnings and are filled in when a later batch brings them. Sample builds
 * the test data in memory, and writeRecords serializes it.
 */
#include "objectmodel/class.h"
#include "objectmodel/constructor.h"
#include "objectmodel/enum.h"
#include "objectmodel/event.h"
#include "objectmodel/method.h"
#include "objectmodel/namespace.h"
#include "objectmodel/property.h"
#include "objectmodel/recordformat.h"
#include "objectmodel/typeregistry.h"

#include <QDataStream>

#include "qtprinters.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Pravik {
namespace {

// What a hook would write: namespaces, then classes whose super classes, member types and
// interface implementations come later in the batch.
class Sample
{
public:
    // Builds a root namespace with parent -1 and Widgets under it. It then builds four classes in
    // an order where QPushButton (id 11) comes before its super class QAbstractButton (12), before
    // that class's super QWidget (10), and before its interface implementation ClickAdapter (13)
    // in the root namespace. QPushButton carries members of every kind, which lets the first test
    // check that each is read once and has its types resolved.
    Sample()
    {
        m_namespaces.emplace_back(new Namespace(0, QString(), -1));
        m_namespaces.emplace_back(new Namespace(1, QStringLiteral("Widgets"), 0));
        Namespace *widgets = m_namespaces[1].get();
        Namespace *root = m_namespaces[0].get();

        auto *button = new Class(11, QStringLiteral("QPushButton"), widgets);
        button->setFlags(7);
        button->setSuperClassName(QStringLiteral("QAbstractButton"), 1);
        auto *window = new Method(nullptr, 1, QStringLiteral("window"), Method::Const);
        window->setReturnType(QStringLiteral("QWidget*"));
        button->addMethod(window);
        auto *click = new Method(nullptr, 2, QStringLiteral("animateClick"));
        click->addArgument(QStringLiteral("int"), QStringLiteral("msec"));
        button->addMethod(click);
        button->addProperty(new Property(nullptr, 1, QStringLiteral("text"), QStringLiteral("QString"),
                                         Property::Readable | Property::Writable));
        auto *shape = new Enum(nullptr, 1, QStringLiteral("Shape"));
        shape->addItem(QStringLiteral("Flat"), 0);
        shape->addItem(QStringLiteral("Raised"), 1);
        button->addEnum(shape);
        auto *clicked = new Event(nullptr, 1, QStringLiteral("clicked"));
        clicked->addArgument(QStringLiteral("bool"), QStringLiteral("checked"));
        button->addEvent(clicked);
        auto *constructor = new Constructor(button, 1);
        constructor->addArgument(QStringLiteral("QString"), QStringLiteral("text"));
        // The parent argument uses a qualified type name, which must resolve to QWidget in
        // Widgets.
        constructor->addArgument(QStringLiteral("Widgets::QWidget*"), QStringLiteral("parent"));
        button->addConstructor(constructor);
        button->addInterface(QStringLiteral("Clickable"), QStringLiteral("ClickAdapter"));
        m_classes.emplace_back(button);

        auto *abstractButton = new Class(12, QStringLiteral("QAbstractButton"), widgets);
        abstractButton->setSuperClassName(QStringLiteral("QWidget"), 1);
        m_classes.emplace_back(abstractButton);
        m_classes.emplace_back(new Class(10, QStringLiteral("QWidget"), widgets));
        m_classes.emplace_back(new Class(13, QStringLiteral("ClickAdapter"), root));
    }

    QByteArray namespaces() const { return writeRecords(m_namespaces); }
    QByteArray classes() const { return writeRecords(m_classes); }
    // Serializes one class alone; the four records joined give exactly classes(), which the
    // truncation test relies on.
    QByteArray record(int index) const { return writeRecords(std::vector<const Class *>{m_classes[index].get()}); }

private:
    std::vector<std::unique_ptr<Namespace>> m_namespaces;
    std::vector<std::unique_ptr<Class>> m_classes;
};

// Writes a class record by hand with no members: id, name, namespace id, a zero field, the super
// class name, a 1, then six zero 32-bit fields, the second of which is the method count. The 1
// matches the value Sample passes with each super class name, and the missing-superclass warning
// names namespace 'Widgets', id 1. Sizes follow QDataStream's string format: 'Negative' takes 4 +
// 16 bytes, so that record is 64 bytes, and a null name takes 4, giving 48.
QByteArray classRecord(qint32 id, const QString &name, qint32 nameSpaceId, const QString &super = QString())
{
    Class cls(id, name);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    prepareRecordStream(out);
    out << id << name << nameSpaceId << qint32(0) << super << qint32(1);
    out << qint32(0) << qint32(0) << qint32(0) << qint32(0) << qint32(0) << qint32(0);
    return bytes;
}

class TypeRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        // Every test here starts with Sample's namespaces, so class records can refer to namespace
        // ids 0 and 1.
        ASSERT_TRUE(m_registry.readNamespaces(m_sample.namespaces(), &error)) << qPrintable(error);
    }

    Sample m_sample;
    TypeRegistry m_registry;
};

TEST_F(TypeRegistryTest, TwoPassesResolveNamesOfClassesThatComeLater)
{
    QVector<Class *> created;
    QString error;
    ASSERT_TRUE(m_registry.readClasses(m_sample.classes(), &created, &error)) << qPrintable(error);
    EXPECT_TRUE(m_registry.warnings().isEmpty()) << qPrintable(m_registry.warnings().join(QLatin1Char('\n')));
    // created follows the order of the records in the batch, so index 0 is QPushButton.
    ASSERT_EQ(created.size(), 4);

    Class *button = created[0];
    Class *widget = m_registry.resolveClass(QStringLiteral("Widgets::QWidget"));
    Class *adapter = m_registry.resolveClass(QStringLiteral("ClickAdapter"));
    ASSERT_TRUE(widget && adapter);
    EXPECT_EQ(button->qualifiedName(), QStringLiteral("Widgets::QPushButton"));
    EXPECT_EQ(button->flags(), 7);
    EXPECT_EQ(button->super(), m_registry.classById(12));
    EXPECT_EQ(button->super()->super(), widget);
    EXPECT_TRUE(button->inherits(widget));
    EXPECT_EQ(m_registry.namespaceByQualifiedName(QStringLiteral("Widgets"))->getClass(QStringLiteral("QPushButton")), button);

    // Members are kept once each, with their types found.
    ASSERT_EQ(button->methods().size(), 2);
    EXPECT_EQ(button->methods()[0]->returnType().cls, widget);
    EXPECT_EQ(button->methods()[0]->toString(), QStringLiteral("QWidget* window() const"));
    EXPECT_EQ(button->methods()[1]->arguments()[0].type.cls, nullptr); // int is no class
    ASSERT_EQ(button->enums().size(), 1);
    EXPECT_EQ(button->findEnum(QStringLiteral("Shape"))->value(QStringLiteral("Raised")), 1);
    ASSERT_EQ(button->properties().size(), 1);
    EXPECT_TRUE(button->findProperty(QStringLiteral("text"))->isWritable());
    ASSERT_EQ(button->events().size(), 1);
    EXPECT_EQ(button->events()[0]->toString(), QStringLiteral("clicked(bool checked)"));
    ASSERT_EQ(button->constructors().size(), 1);
    EXPECT_EQ(button->constructors()[0]->arguments()[1].type.cls, widget);
    ASSERT_EQ(button->interfaces().size(), 1);
    EXPECT_EQ(button->interfaces()[0].implementation, adapter);
    EXPECT_EQ(button->methods()[0]->owner(), button);

    // Written again, the classes give the same bytes.
    EXPECT_EQ(writeRecords(created), m_sample.classes());
}

TEST_F(TypeRegistryTest, KnownClassesInABatchAreSkippedWithoutShiftingTheOthers)
{
    // After this only QWidget, id 10, is known.
    ASSERT_TRUE(m_registry.readClasses(m_sample.record(2))); // QWidget
    // A batch that repeats QWidget before a new class: the new one must meet its own record.
    Class label(14, QStringLiteral("QLabel"), m_registry.namespaceById(1));
    label.setSuperClassName(QStringLiteral("QWidget"), 1);
    label.addProperty(new Property(nullptr, 1, QStringLiteral("text"), QStringLiteral("QString")));
    const QByteArray batch = m_sample.record(2) + writeRecords(std::vector<const Class *>{&label});

    QVector<Class *> created;
    QString error;
    // The repeated QWidget record is skipped, but its bytes still have to be read in full, or
    // QLabel's fields would be taken from the wrong offset.
    ASSERT_TRUE(m_registry.readClasses(batch, &created, &error)) << qPrintable(error);
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0]->name(), QStringLiteral("QLabel"));
    EXPECT_EQ(created[0]->super(), m_registry.classById(10));
    EXPECT_EQ(created[0]->properties().size(), 1);
    // QWidget plus QLabel: the repeated record did not add a second class.
    EXPECT_EQ(m_registry.classCount(), 2);
}

TEST_F(TypeRegistryTest, InconsistentBatchesAreRejectedWhole)
{
    ASSERT_TRUE(m_registry.readClasses(m_sample.record(2)));
    struct Case
    {
        QByteArray bytes;
        QString error;
    };
    // The first case puts a valid class before the conflict, so the check on Fine proves the whole
    // batch is dropped, not just the bad record. Offsets point just past the offending field: the
    // id ends at byte 4 of the 64-byte record, and the null name at byte 8 of 48.
    const std::vector<Case> cases = {
        {classRecord(20, QStringLiteral("Fine"), 1) + classRecord(10, QStringLiteral("NotQWidget"), 1),
         QStringLiteral("Class 'NotQWidget' with id 10 is already known as 'QWidget'")},
        {classRecord(-3, QStringLiteral("Negative"), 1), QStringLiteral("Corrupt class record: negative class id -3 (at byte 4 of 64)")},
        {classRecord(22, QString(), 1), QStringLiteral("Corrupt class record: class 22 has no name (at byte 8 of 48)")},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(m_registry.readClasses(c.bytes, nullptr, &error));
        EXPECT_EQ(error, c.error);
        // A failed batch leaves only the QWidget read before the loop.
        EXPECT_EQ(m_registry.classCount(), 1);
        EXPECT_FALSE(m_registry.resolveClass(QStringLiteral("Fine")));
    }
}

TEST_F(TypeRegistryTest, ANameWithASecondIdIsTakenAndNamesFindTheFirst)
{
    ASSERT_TRUE(m_registry.readClasses(m_sample.record(2)));
    QVector<Class *> created;
    QString error;
    ASSERT_TRUE(m_registry.readClasses(classRecord(21, QStringLiteral("QWidget"), 1) + classRecord(22, QStringLiteral("Fine"), 1),
                                       &created, &error))
        << qPrintable(error);
    EXPECT_EQ(created.size(), 2);
    // Unlike a clashing id, a known name under a new id is accepted: both ids stay reachable by
    // id, and lookups by name return the first.
    EXPECT_EQ(m_registry.warnings(), QStringList{"Class 'Widgets::QWidget' comes with two ids, 10 and 21: names find id 10"});
    ASSERT_NE(m_registry.classById(21), nullptr);
    EXPECT_EQ(m_registry.classById(21)->qualifiedName(), QStringLiteral("Widgets::QWidget"));
    EXPECT_EQ(m_registry.resolveClass(QStringLiteral("Widgets::QWidget")), m_registry.classById(10));
    EXPECT_NE(m_registry.resolveClass(QStringLiteral("Fine")), nullptr);
}

TEST_F(TypeRegistryTest, MissingSuperClassesAndImplementationsAreWarnings)
{
    QString error;
    ASSERT_TRUE(m_registry.readClasses(classRecord(30, QStringLiteral("Orphan"), 1, QStringLiteral("Nowhere")), nullptr, &error))
        << qPrintable(error);
    ASSERT_EQ(m_registry.warnings().size(), 1);
    EXPECT_EQ(m_registry.warnings()[0], QStringLiteral("Missing superclass Nowhere in namespace 'Widgets' for class Orphan (id 30)"));
    // A later batch that brings the super class completes the hierarchy.
    ASSERT_TRUE(m_registry.readClasses(classRecord(31, QStringLiteral("Nowhere"), 1)));
    EXPECT_EQ(m_registry.classById(30)->super(), m_registry.classById(31));
}

TEST_F(TypeRegistryTest, TruncatedClassDataFailsAtEveryCutInsideARecord)
{
    const QByteArray bytes = m_sample.classes();
    // boundaries holds the end offset of each of the four records, running totals starting at 0.
    QVector<int> boundaries{0};
    for (int i = 0; i < 4; ++i)
        boundaries.append(boundaries.last() + m_sample.record(i).size());
    ASSERT_EQ(boundaries.last(), bytes.size());

    // Cuts every length from 1 to one short of the whole. A cut at a record boundary must load
    // exactly the records before it; any other cut must fail and load none.
    for (int length = 1; length < bytes.size(); ++length) {
        TypeRegistry registry;
        ASSERT_TRUE(registry.readNamespaces(m_sample.namespaces()));
        QString error;
        const bool read = registry.readClasses(bytes.left(length), nullptr, &error);
        // indexOf gives the number of whole records when the length is a boundary, for example 1
        // just after the first record.
        const int complete = boundaries.indexOf(length);
        if (complete >= 0) {
            EXPECT_TRUE(read) << length << qPrintable(error);
            EXPECT_EQ(registry.classCount(), complete);
        } else {
            EXPECT_FALSE(read) << length;
            EXPECT_TRUE(error.startsWith(QStringLiteral("Truncated record: ")) || error.startsWith(QStringLiteral("Corrupt")))
                << qPrintable(error);
            EXPECT_EQ(registry.classCount(), 0);
        }
    }
}

TEST_F(TypeRegistryTest, AbsurdMemberCountsAreRejectedBeforeAllocating)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    prepareRecordStream(out);
    // The record is 56 bytes. Id 4, 'Huge' 4 + 8, then namespace id, a zero field, a null super
    // name and the 1 take 16, giving 32. Six 32-bit values follow and take 24. The method count,
    // the second of these, ends at byte 40 with 16 bytes left, so 1073741824 methods are rejected
    // before anything is allocated.
    out << qint32(40) << QStringLiteral("Huge") << qint32(1) << qint32(0) << QString() << qint32(1);
    out << qint32(0) << qint32(0x40000000) << qint32(0x40000000) << qint32(0) << qint32(0);
    out << qint32(0);
    QString error;
    EXPECT_FALSE(m_registry.readClasses(bytes, nullptr, &error));
    EXPECT_EQ(error, QStringLiteral("Corrupt record: method count of 1073741824 does not fit in the 16 bytes left (at byte 40 of 56)"));
}

TEST(TypeRegistry, NamespaceRecordsMustFormATree)
{
    // Takes the list by value so each case can move its own list in.
    auto records = [](std::vector<std::unique_ptr<Namespace>> namespaces) { return writeRecords(namespaces); };
    struct Case
    {
        QByteArray bytes;
        QString error;
    };
    std::vector<Case> cases;
    {
        std::vector<std::unique_ptr<Namespace>> list;
        list.emplace_back(new Namespace(1, QStringLiteral("A"), 7));
        cases.push_back({records(std::move(list)), QStringLiteral("Namespace 'A' (id 1) names an unknown parent id 7")});
    }
    {
        std::vector<std::unique_ptr<Namespace>> list;
        list.emplace_back(new Namespace(1, QStringLiteral("A"), 2));
        list.emplace_back(new Namespace(2, QStringLiteral("B"), 1));
        cases.push_back({records(std::move(list)), QStringLiteral("Namespace 'A' (id 1) is its own ancestor")});
    }
    {
        std::vector<std::unique_ptr<Namespace>> list;
        list.emplace_back(new Namespace(1, QStringLiteral("A"), -1));
        list.emplace_back(new Namespace(1, QStringLiteral("B"), -1));
        cases.push_back({records(std::move(list)), QStringLiteral("Namespace id 1 names both 'A' and 'B'")});
    }
    // Too short to hold a namespace name after the id; the error points at byte 4 of 6.
    cases.push_back({QByteArray("\0\0\0\1\0\0", 6), QStringLiteral("Truncated record: namespace name is missing (at byte 4 of 6)")});
    for (const Case &c : cases) {
        TypeRegistry registry;
        QString error;
        EXPECT_FALSE(registry.readNamespaces(c.bytes, &error));
        EXPECT_EQ(error, c.error);
        // Each bad batch is rejected whole: no namespace is kept, not even from records that were
        // fine on their own.
        EXPECT_EQ(registry.namespaceCount(), 0);
    }

    TypeRegistry registry;
    std::vector<std::unique_ptr<Namespace>> list;
    list.emplace_back(new Namespace(2, QStringLiteral("Inner"), 1)); // its parent comes later
    list.emplace_back(new Namespace(1, QStringLiteral("Outer"), -1));
    // A parent later in the same batch is accepted, and the qualified name is built from the
    // finished tree.
    ASSERT_TRUE(registry.readNamespaces(records(std::move(list))));
    EXPECT_EQ(registry.namespaceById(2)->qualifiedName(), QStringLiteral("Outer::Inner"));
    EXPECT_EQ(registry.namespaceByQualifiedName(QStringLiteral("Outer::Inner")), registry.namespaceById(2));
}

} // namespace
} // namespace Pravik
