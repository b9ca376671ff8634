// Ownership of the element tree and the usage rules that the store's records rely on.

#include "shared/uiabstraction/elementstore.h"
#include "shared/uiabstraction/uielement.h"

#include "support/messagecapture.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>

namespace Pravik::UIAbstraction {
namespace {

using Testing::MessageCapture;

// registered and before set up the element before the call under test, set is the value passed to
// that call, and warns and increases are the expected warning and signal.
struct UsageCase
{
    const char *name;
    bool registered;
    int before;
    int set;
    bool warns;
    bool increases;
};

class SetUsage : public testing::TestWithParam<UsageCase>
{
};

TEST_P(SetUsage, StoresTheValueAndSignalsOnlyAnIncrease)
{
    const UsageCase &c = GetParam();
    UIElement element;
    element.className = QStringLiteral("QCheckBox");
    element.setText(QStringLiteral("Wrap"));
    const UIEvent toggled(QStringLiteral("toggled"));
    if (c.registered) {
        element.registerEvent(toggled);
        // before applies only to registered events. Unregistered cases start with no entry for
        // toggled.
        element.setUsage(toggled, c.before);
    }
    QSignalSpy increased(&element, &UIElement::usageIncreased);
    MessageCapture capture;
    element.setUsage(toggled, c.set);
    // The -1 default tells a missing entry apart from 0. Every case stores set, including
    // unregistered ones and a set of 0.
    EXPECT_EQ(element.usage().value(toggled, -1), c.set);
    EXPECT_EQ(increased.count(), c.increases ? 1 : 0);
    // The warning names the element's standard type, class and text, and then the event.
    EXPECT_EQ(Testing::logged(QStringLiteral(
                  "Unregistered event occured on { standardType='unknown', concreteType='QCheckBox', text='Wrap' }: "
                  "'toggled'")),
              c.warns);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetUsage,
    testing::Values(UsageCase{"UnregisteredWarnsThenCounts", false, 0, 1, true, true},
                    UsageCase{"UnregisteredZeroIsNoIncrease", false, 0, 0, true, false},
                    UsageCase{"RegisteredIncrease", true, 0, 4, false, true},
                    UsageCase{"LoweringStoresTheLowerValueQuietly", true, 5, 2, false, false},
                    UsageCase{"SameValueIsNoIncrease", true, 3, 3, false, false}),
    [](const testing::TestParamInfo<UsageCase> &row) { return std::string(row.param.name); });

TEST(UIElement, RegisteringAgainKeepsTheUsage)
{
    UIElement element;
    const UIEvent clicked(QStringLiteral("clicked"));
    QSignalSpy registered(&element, &UIElement::eventRegistered);
    element.registerEvent(clicked);
    // After the increment the usage is 1. Registering again leaves it at 1 and does not emit
    // eventRegistered a second time.
    element.incrementUsage(clicked);
    element.registerEvent(clicked);
    EXPECT_EQ(element.usage().value(clicked), 1);
    EXPECT_EQ(registered.count(), 1);
}

TEST(UIElement, WithoutAnIdGetsAUuid)
{
    // Each element built without an id gets a new one, in the braced form.
    EXPECT_NE(UIElement().id(), UIElement().id());
    EXPECT_TRUE(UIElement().id().startsWith(QLatin1Char('{')));
}

TEST(UIElement, DeletingAChildTakesItOutOfItsParentAndDeletingAParentItsSubtree)
{
    auto *parent = new UIElement;
    auto *child = new UIElement;
    auto *grandChild = new UIElement;
    parent->appendChild(child);
    child->appendChild(grandChild);
    EXPECT_TRUE(grandChild->isSelfOrAncestor(parent));
    EXPECT_FALSE(parent->isSelfOrAncestor(grandChild));
    QPointer<UIElement> watched(grandChild);
    // Deleting the child removes it from parent's children and takes the grandchild with it, which
    // the QPointer shows by turning null.
    delete child;
    EXPECT_TRUE(parent->children().isEmpty());
    EXPECT_TRUE(watched.isNull());
    // parent is empty by now and is deleted only so the test leaks nothing.
    delete parent;
}

TEST(ElementStore, DeleteRootsDeletesEveryListedElementOnce)
{
    ElementStore store;
    auto *root = new UIElement(QStringLiteral("r"));
    auto *listedChild = new UIElement(QStringLiteral("c"));
    auto *otherRoot = new UIElement(QStringLiteral("o"));
    // listedChild is appended first and only becomes root's child later. roots() still leaves it
    // out, so roots depend on the current parents, not on the order of appending.
    store.append(listedChild);
    store.append(root);
    store.append(otherRoot);
    root->appendChild(listedChild);
    EXPECT_EQ(store.roots(), (QList<const UIElement *>{root, otherRoot}));
    QPointer<UIElement> a(root), b(listedChild), c(otherRoot);
    // listedChild goes with its root, yet it is also listed in the store, so it must not be
    // deleted a second time. otherRoot is deleted on its own.
    store.deleteRoots();
    EXPECT_TRUE(a.isNull() && b.isNull() && c.isNull());
    // The store ends up empty and no longer finds c by its id.
    EXPECT_TRUE(store.elements().isEmpty());
    EXPECT_FALSE(store.contains(QStringLiteral("c")));
}

} // namespace
} // namespace Pravik::UIAbstraction
