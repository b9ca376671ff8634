/*
 * Tests ObjectRegistry on its own: how ids are handed out and found, what happens to an id when
 * its object dies or is released, and which objects are deleted on release or clear. It also
 * covers ids for value objects and the "id,classId" form of references.
 */
#include "hook/objectregistry.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

TEST(ObjectRegistryTest, IdsAreStablePositiveAndDieWithTheirObject)
{
    ObjectRegistry registry;
    auto *object = new QObject;
    const int id = registry.idFor(object);
    // Object ids are greater than GlobalObjectId, and asking again for the same object returns the
    // same id.
    EXPECT_GT(id, ObjectRegistry::GlobalObjectId);
    EXPECT_EQ(registry.idFor(object), id);
    EXPECT_EQ(registry.object(id), object);
    // A null object gets NoObjectId rather than an entry of its own.
    EXPECT_EQ(registry.idFor(nullptr), ObjectRegistry::NoObjectId);
    EXPECT_EQ(registry.find(ObjectRegistry::GlobalObjectId).kind, ObjectRegistry::Entry::Global);

    delete object;
    // Deleting the object leaves its entry marked Destroyed until release() removes it.
    EXPECT_EQ(registry.find(id).kind, ObjectRegistry::Entry::Destroyed);
    EXPECT_EQ(registry.object(id), nullptr);
    registry.release(id);
    EXPECT_EQ(registry.find(id).kind, ObjectRegistry::Entry::Unknown);
}

// What a test constructs goes with the test, unless the application took it over.
TEST(ObjectRegistryTest, AdoptedObjectsAreDeletedWhenDroppedUnlessTheyGotAParent)
{
    ObjectRegistry registry;
    QObject owner;
    QPointer<QObject> dropped = new QObject;
    QPointer<QObject> takenOver = new QObject;
    QPointer<QObject> leftAtClose = new QObject;
    QObject notAdopted;
    // Releasing an adopted object that has no parent deletes it; the QPointer becomes null.
    registry.release(registry.adopt(dropped));
    const int takenId = registry.adopt(takenOver);
    // Once the object has a parent, release() leaves it alive.
    takenOver->setParent(&owner);
    registry.release(takenId);
    registry.adopt(leftAtClose);
    // An object that was only given an id, not adopted, is not deleted by clear().
    registry.idFor(&notAdopted);
    EXPECT_TRUE(dropped.isNull());
    EXPECT_FALSE(takenOver.isNull());
    EXPECT_FALSE(leftAtClose.isNull());
    // clear() deletes any object still adopted and empties the registry.
    registry.clear();
    EXPECT_TRUE(leftAtClose.isNull());
    EXPECT_EQ(registry.count(), 0);
}

TEST(ObjectRegistryTest, ValuesHaveIdsOfTheirOwn)
{
    ObjectRegistry registry;
    const int a = registry.addValue(QStringLiteral("a"), 1);
    // The same value added twice gets two different ids.
    const int b = registry.addValue(QStringLiteral("a"), 1);
    EXPECT_NE(a, b);
    EXPECT_EQ(registry.find(a).kind, ObjectRegistry::Entry::Value);
    EXPECT_EQ(registry.find(a).classId, 1);
    EXPECT_EQ(registry.object(a), nullptr);
    registry.setValue(a, 5);
    EXPECT_EQ(registry.find(a).value, QVariant(5));
}

TEST(ObjectRegistryTest, ReferencesParseOnlyInTheirOwnForm)
{
    // The format is the object id, a comma, then the class id, both in decimal.
    EXPECT_EQ(ObjectRegistry::reference(12, 7), QStringLiteral("12,7"));
    const std::pair<const char *, bool> cases[] = {
        {"12,7", true}, {"0,1", true}, {",7", false}, {"12", false}, {"a,7", false}, {"12,x", false}, {"", false},
    };
    for (const auto &[text, valid] : cases) {
        int id = 0;
        int classId = 0;
        EXPECT_EQ(ObjectRegistry::parseReference(QString::fromLatin1(text), &id, &classId), valid) << text;
    }
}

} // namespace
} // namespace Pravik
