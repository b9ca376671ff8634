// Qt Quick items that lie scrolled away in flickables and views: actions scroll them into
// view first, and a view's items looked up by text or row are made by positioning the view.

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

// A window with a flickable column of thirty buttons ("b0" to "b29", 40 high each, and a
// hidden one at the end) and a drawer listing sixty item delegates ("Entry 0" to "Entry 59")
// that say which was clicked in the window's "chosen".
const char kScrollingScene[] = R"(
import QtQuick 2.15
import QtQuick.Controls 2.15

ApplicationWindow {
    id: root
    property string chosen
    width: 320; height: 240
    visible: true

    Flickable {
        objectName: "sheet"
        anchors.fill: parent
        clip: true
        contentHeight: column.height
        Column {
            id: column
            Repeater {
                model: 30
                Button { objectName: "b" + index; height: 40; text: "Button " + index; onClicked: root.chosen = text }
            }
            Button { objectName: "gone"; text: "Gone"; visible: false }
        }
    }

    Drawer {
        objectName: "drawer"
        width: 200; height: 240
        ListView {
            objectName: "pages"
            anchors.fill: parent
            clip: true
            model: 60
            delegate: ItemDelegate { width: 200; height: 40; text: "Entry " + index; onClicked: root.chosen = text }
        }
    }
}
)";

class QuickScrollingTest : public QuickHookFixture
{
protected:
    QuickScrollingTest()
    {
        engine.loadData(QByteArray(kScrollingScene));
        window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        exposed = window && QTest::qWaitForWindowExposed(window);
    }

    void SetUp() override { ASSERT_TRUE(exposed) << "the scene did not load or show (qml-module-qtquick-controls2?)"; }

    // Through the drawn items too: what a Repeater or a view makes has no QObject parent there.
    QObject *named(const char *objectName) const
    {
        const QString name = QString::fromLatin1(objectName);
        if (QObject *found = window->findChild<QObject *>(name))
            return found;
        QList<QQuickItem *> levels{window->contentItem()};
        while (!levels.isEmpty()) {
            QQuickItem *level = levels.takeFirst();
            if (level->objectName() == name)
                return level;
            levels += level->childItems();
        }
        return nullptr;
    }
    QString chosen() const { return window->property("chosen").toString(); }
    void openDrawer()
    {
        QObject *drawer = named("drawer");
        QMetaObject::invokeMethod(drawer, "open");
        ASSERT_TRUE(waitUntil([&] { return drawer->property("position").toReal() >= 1.0; }));
    }
    // An item lookup as the runner repeats it until the item is ready.
    QObject *item(const QString &request, const ArgumentList &args)
    {
        value(request, args);
        return objectOf(value(request, args));
    }

    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
    bool exposed = false;
};

TEST_F(QuickScrollingTest, ActionsScrollTheirItemIntoViewAndAHiddenItemStaysHidden)
{
    QObject *last = named("b29");
    ASSERT_NE(last, nullptr);
    ASSERT_TRUE(global(QStringLiteral("clickButton"), {object(last)})) << qPrintable(context.lastError());
    EXPECT_EQ(chosen(), "Button 29");
    EXPECT_GT(named("sheet")->property("contentY").toReal(), 0);
    // Back up again for the first one.
    ASSERT_TRUE(global(QStringLiteral("mouseClick"), {object(named("b0"))})) << qPrintable(context.lastError());
    EXPECT_EQ(chosen(), "Button 0");
    EXPECT_EQ(named("sheet")->property("contentY").toReal(), 0);

    // A delegate the list has made below its view.
    openDrawer();
    QQuickItem *below = nullptr;
    QMetaObject::invokeMethod(named("pages"), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, below), Q_ARG(int, 8));
    ASSERT_NE(below, nullptr) << "the list made no delegate below its view";
    ASSERT_TRUE(global(QStringLiteral("mouseClick"), {object(below)})) << qPrintable(context.lastError());
    EXPECT_EQ(chosen(), "Entry 8");

    EXPECT_FALSE(global(QStringLiteral("clickButton"), {object(named("gone"))}));
    EXPECT_TRUE(context.lastError().contains(QLatin1String("not visible"))) << qPrintable(context.lastError());
}

TEST_F(QuickScrollingTest, ItemsOfAViewAreFoundByTextAndRowWhereTheViewHasNotMadeThemYet)
{
    openDrawer();
    QObject *pages = named("pages");
    const QString list = RealName::of(finder, pages);
    QObject *byText = item(QStringLiteral("getObjectItemIfReady"), {list, QStringLiteral("Entry 50")});
    ASSERT_NE(byText, nullptr) << qPrintable(context.lastError());
    EXPECT_EQ(byText->property("text").toString(), "Entry 50");
    ASSERT_TRUE(global(QStringLiteral("mouseClick"), {object(byText)})) << qPrintable(context.lastError());
    EXPECT_EQ(chosen(), "Entry 50");

    pages->setProperty("contentY", 0);
    QObject *byRow = item(QStringLiteral("getObjectItemByRowColIfReady"), {list, 57, 0});
    ASSERT_NE(byRow, nullptr) << qPrintable(context.lastError());
    EXPECT_EQ(byRow->property("text").toString(), "Entry 57");

    // A text no row shows leaves the view where it was.
    pages->setProperty("contentY", 0);
    EXPECT_EQ(item(QStringLiteral("getObjectItemIfReady"), {list, QStringLiteral("Entry 99")}), nullptr);
    EXPECT_TRUE(context.lastError().contains(QLatin1String("No item 'Entry 99'"))) << qPrintable(context.lastError());
    EXPECT_EQ(pages->property("contentY").toReal(), 0);
}

} // namespace
} // namespace Pravik::Testing
