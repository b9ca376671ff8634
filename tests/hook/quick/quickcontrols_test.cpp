// Qt Quick Controls 2 in-process: controls by their QML names, popups that hold what they
// draw, and items behind an open modal popup that are not ready.

#include "hook/objectfinder.h"
#include "hook/quick/quickhookfixture.h"
#include "hook/realname.h"
#include "support/waituntil.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace Pravik::Testing {
namespace {

// An application window with a button that opens a modal popup, a drawer listing three
// item delegates and a check box inside the popup.
const char kControlsScene[] = R"(
import QtQuick 2.15
import QtQuick.Controls 2.15

ApplicationWindow {
    title: "Controls"
    width: 320; height: 240
    visible: true

    Button { objectName: "open"; text: "Open"; onClicked: popup.open() }

    Popup {
        id: popup
        objectName: "popup"
        modal: true
        x: 100; y: 60; width: 160; height: 120
        CheckBox { objectName: "inside"; text: "Inside" }
    }

    Drawer {
        id: drawer
        objectName: "drawer"
        width: 160; height: 240
        ListView {
            objectName: "pages"
            anchors.fill: parent
            model: ["One", "Two", "Three"]
            delegate: ItemDelegate { width: 160; text: modelData }
        }
    }
}
)";

class QuickControlsTest : public QuickHookFixture
{
protected:
    // The scene is loaded in the constructor, before SetUp, and the outcome is kept in exposed so
    // that SetUp can stop the test before any body dereferences window.
    QuickControlsTest()
    {
        engine.loadData(QByteArray(kControlsScene));
        // value(0) gives null when loading produced no root object, and qobject_cast gives null
        // when the root is not a window; either way window stays null.
        window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        // The short-circuit keeps qWaitForWindowExposed from being called with a null window.
        exposed = window && QTest::qWaitForWindowExposed(window);
    }

    void SetUp() override { ASSERT_TRUE(exposed) << "the scene did not load or show (qml-module-qtquick-controls2?)"; }

    // findChild searches QObject children recursively, so it reaches the popup's and drawer's
    // contents; it assumes SetUp passed, since window is dereferenced.
    QObject *named(const char *objectName) const { return window->findChild<QObject *>(QString::fromLatin1(objectName)); }

    // Declared before window, so the engine that owns the root object outlives the non-owning
    // window pointer during destruction.
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
    bool exposed = false;
};

TEST_F(QuickControlsTest, ControlsMatchTheirQmlNames)
{
    // Each query names a control by its QML type, such as 'Button' or 'Drawer', and must resolve
    // to the very object the scene created; on a mismatch the hook's last error is printed.
    EXPECT_EQ(found(QStringLiteral("{type='ApplicationWindow' title='Controls'}")), window) << qPrintable(context.lastError());
    EXPECT_EQ(found(QStringLiteral("{type='Button' text='Open'}")), named("open")) << qPrintable(context.lastError());
    EXPECT_EQ(found(QStringLiteral("{type='Popup'}")), named("popup")) << qPrintable(context.lastError());
    EXPECT_EQ(found(QStringLiteral("{type='Drawer'}")), named("drawer")) << qPrintable(context.lastError());
    EXPECT_EQ(found(QStringLiteral("{type='CheckBox' text='Inside'}")), named("inside")) << qPrintable(context.lastError());
    // The style's Button derives from Qt Quick Controls' button template, and is no Item.
    EXPECT_EQ(found(QStringLiteral("{type='QQuickButton'}")), nullptr);
    // The query type must be the control's own QML name; a base type's name with a matching text
    // finds nothing.
    EXPECT_EQ(found(QStringLiteral("{type='Item' text='Open'}")), nullptr);
}

TEST_F(QuickControlsTest, APopupHoldsWhatItDrawsOpenOrNot)
{
    QObject *drawer = named("drawer");
    QObject *pages = named("pages");
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(ObjectFinder::parentOf(pages), drawer);
    EXPECT_EQ(ObjectFinder::windowOf(pages), window);
    QMetaObject::invokeMethod(drawer, "open");
    // Opening animates the drawer, so the test waits for position to reach 1.0 before looking up
    // delegates laid out inside it.
    ASSERT_TRUE(waitUntil([&] { return drawer->property("position").toReal() >= 1.0; }));
    // The container clause limits the search to delegates under the drawer, even though the hook
    // reports the list view as their parent.
    QObject *two = found(QStringLiteral("{type='ItemDelegate' text='Two' container={type='Drawer'}}"));
    ASSERT_NE(two, nullptr) << qPrintable(context.lastError());
    EXPECT_EQ(ObjectFinder::parentOf(two), pages);
    EXPECT_TRUE(ObjectFinder::childrenOf(pages).contains(two));
    // The generated name nests containers from the delegate outward, with the list view shown by
    // its class name rather than its QML name.
    const QString name = RealName::of(finder, two);
    EXPECT_TRUE(name.startsWith(QLatin1String("{type='ItemDelegate' container={type='QQuickListView' container={type='Drawer' "
                                              "objectName='drawer'")))
        << qPrintable(name);
    // The generated real name must find the same object again.
    EXPECT_EQ(found(name), two) << qPrintable(name) << qPrintable(context.lastError());
    // What the overlay shows is visited once, below its popup.
    const QObjectList all = ObjectFinder::allObjects();
    // A count above 1 would mean the delegate is reached both through the overlay and through its
    // popup.
    EXPECT_EQ(all.count(two), 1);
    EXPECT_EQ(all.count(pages), 1);
}

TEST_F(QuickControlsTest, AnOpenModalPopupCoversWhatIsOutsideIt)
{
    QObject *open = named("open");
    QObject *inside = named("inside");
    EXPECT_EQ(ready(open), open) << qPrintable(context.lastError());
    QMetaObject::invokeMethod(named("popup"), "open");
    // open() starts a transition, so readiness is checked only once opened turns true.
    ASSERT_TRUE(waitUntil([&] { return named("popup")->property("opened").toBool(); }));
    EXPECT_EQ(ready(open), nullptr);
    EXPECT_TRUE(context.lastError().endsWith(QLatin1String("is not ready: A modal Popup covers the object")))
        << qPrintable(context.lastError());
    // The popup's own contents stay ready while it covers everything outside it.
    EXPECT_EQ(ready(inside), inside) << qPrintable(context.lastError());
    QMetaObject::invokeMethod(named("popup"), "close");
    // Waiting on visible rather than opened lets the close transition finish before the button is
    // checked again.
    ASSERT_TRUE(waitUntil([&] { return !named("popup")->property("visible").toBool(); }));
    EXPECT_EQ(ready(open), open) << qPrintable(context.lastError());
}

} // namespace
} // namespace Pravik::Testing
