// Recording in a Qt Quick window: the user's clicks and keys are recorded on the items
// that took them, and the recorded calls replay through the hook's input functions.

#include "hook/quick/quickhookfixture.h"
#include "objectmodel/eventdata.h"
#include "objectmodel/recordreader.h"
#include "support/waituntil.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace Pravik::Testing {
namespace {

// A Controls button that counts its clicks, a text field, a plain rectangle that takes no
// clicks, a combo box and a tab bar.
const char kRecordingScene[] = R"(
import QtQuick 2.15
import QtQuick.Controls 2.15

ApplicationWindow {
    objectName: "form"
    width: 320; height: 400
    visible: true

    Button { objectName: "save"; property int clicks: 0; text: "Save"; onClicked: clicks += 1 }
    TextField { objectName: "name"; y: 60; width: 200 }
    Rectangle { objectName: "backdrop"; y: 140; width: 100; height: 60; color: "gray" }
    ComboBox { objectName: "fruit"; y: 210; width: 140; model: ["Apple", "Banana", "Cherry"] }
    TabBar {
        objectName: "pages"
        x: 160; y: 210; width: 160
        TabButton { objectName: "first"; text: "&First" }
        TabButton { objectName: "second"; text: "Second" }
    }
}
)";

class QuickRecording : public QuickHookFixture
{
protected:
    QuickRecording()
    {
        engine.loadData(QByteArray(kRecordingScene));
        window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        exposed = window && QTest::qWaitForWindowExposed(window);
    }

    void SetUp() override { ASSERT_TRUE(exposed) << "the scene did not load or show (qml-module-qtquick-controls2?)"; }
    void TearDown() override { context.runCleanups(); }

    QQuickItem *item(const char *objectName) const { return window->findChild<QQuickItem *>(QString::fromLatin1(objectName)); }
    // A user's click at a point of an item, delivered to its window as the window system does.
    void userClick(QQuickItem *target, QPointF local)
    {
        QTest::mouseClick(window, Qt::LeftButton, {}, target->mapToScene(local).toPoint());
    }
    // The item below root (in what is drawn, not in QObject children) of a class with a text.
    static QQuickItem *drawnItem(QQuickItem *root, const char *className, const char *text)
    {
        for (QQuickItem *child : root->childItems()) {
            if (child->inherits(className) && child->property("text").toString() == QLatin1String(text))
                return child;
            if (QQuickItem *inside = drawnItem(child, className, text))
                return inside;
        }
        return nullptr;
    }
    QStringList summary() const { return peer.recordedSummary(); }
    std::vector<EventData> events() const { return peer.recordedEvents(); }
    QObject *foundAgain(const EventData &event)
    {
        QString error;
        QObject *object = finder.find(event.objectName(), &error);
        EXPECT_NE(object, nullptr) << qPrintable(event.objectName()) << ": " << qPrintable(error);
        return object;
    }

    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
    bool exposed = false;
};

TEST_F(QuickRecording, ClicksAndKeysAreRecordedOnTheItemsThatTookThemAndReplay)
{
    ASSERT_TRUE(context.dispatcher().send(HookRequest{-1, QStringLiteral("setEventRecordingEnabled"), {true}}));
    userClick(item("save"), QPointF(5, 5));
    userClick(item("name"), QPointF(12, 7));
    QTest::keyClick(window, 'A');
    QTest::keyClick(window, 'l');
    QTest::keyClick(window, Qt::Key_Return);
    userClick(item("backdrop"), QPointF(20, 30));
    ASSERT_TRUE(context.dispatcher().send(HookRequest{-1, QStringLiteral("setEventRecordingEnabled"), {false}}));
    EXPECT_EQ(item("save")->property("clicks").toInt(), 1);

    const std::vector<EventData> all = events();
    // The rectangle takes no clicks: the click is the window's, at the window's point.
    const QPoint onWindow = item("backdrop")->mapToScene(QPointF(20, 30)).toPoint();
    EXPECT_EQ(summary(), (QStringList{"clickButton|", "mouseClick|button=left,x=12,y=7", "type|text=A", "type|text=l",
                                    "type|text=<Return>",
                                    QStringLiteral("mouseClick|button=left,x=%1,y=%2").arg(onWindow.x()).arg(onWindow.y())}));
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(foundAgain(all.at(0)), item("save"));
    EXPECT_EQ(foundAgain(all.at(1)), item("name")) << qPrintable(all.at(1).objectName());
    EXPECT_EQ(foundAgain(all.at(2)), item("name"));
    EXPECT_EQ(foundAgain(all.at(5)), window);

    // The recorded calls, replayed on the objects their names find.
    ASSERT_TRUE(global(QStringLiteral("clickButton"), {object(foundAgain(all.at(0)))})) << qPrintable(context.lastError());
    ASSERT_TRUE(global(QStringLiteral("type"), {object(foundAgain(all.at(2))), QStringLiteral("Bo")}))
        << qPrintable(context.lastError());
    EXPECT_EQ(item("save")->property("clicks").toInt(), 2);
    EXPECT_EQ(item("name")->property("text").toString(), QStringLiteral("AlBo"));
}

TEST_F(QuickRecording, AKeyThatOnlyAShortcutTakesIsRecordedOnTheItemWithTheFocus)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\nShortcut { sequence: \"Ctrl+K\"; property int fired: 0; onActivated: fired++ }",
                      QUrl());
    std::unique_ptr<QObject> shortcut(component.create());
    ASSERT_TRUE(shortcut) << qPrintable(component.errorString());
    shortcut->setParent(window->contentItem());
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    item("name")->forceActiveFocus();
    ASSERT_TRUE(context.dispatcher().send(HookRequest{-1, QStringLiteral("setEventRecordingEnabled"), {true}}));
    QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(window, 'x');
    ASSERT_TRUE(context.dispatcher().send(HookRequest{-1, QStringLiteral("setEventRecordingEnabled"), {false}}));
    EXPECT_EQ(shortcut->property("fired").toInt(), 1);
    EXPECT_EQ(summary(), (QStringList{"type|text=<Ctrl+K>", "type|text=x"}));
    ASSERT_EQ(events().size(), 2u);
    EXPECT_EQ(foundAgain(events().at(0)), item("name"));
}

TEST_F(QuickRecording, AComboBoxChoiceAndATabAreRecordedByTheirTextsAndReplay)
{
    QQuickItem *combo = item("fruit");
    QQuickItem *bar = item("pages");
    ASSERT_TRUE(context.dispatcher().send(HookRequest{-1, QStringLiteral("setEventRecordingEnabled"), {true}}));
    // The click that opens the list is no choice; the entry clicked in it is.
    userClick(combo, QPointF(20, 10));
    auto *popup = combo->property("popup").value<QObject *>();
    ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }));
    QQuickItem *banana = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        banana = drawnItem(window->contentItem(), "QQuickItemDelegate", "Banana");
        return banana && banana->height() > 0;
    }));
    userClick(banana, QPointF(10, 10));
    ASSERT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); }));
    userClick(item("second"), QPointF(5, 5));
    userClick(item("first"), QPointF(5, 5));
    // The list is no modal popup: a click outside it closes it and goes on to what lies below.
    QMetaObject::invokeMethod(popup, "open");
    ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }));
    userClick(item("save"), QPointF(5, 5));
    ASSERT_TRUE(context.dispatcher().send(HookRequest{-1, QStringLiteral("setEventRecordingEnabled"), {false}}));
    EXPECT_EQ(combo->property("currentText").toString(), QStringLiteral("Banana"));
    EXPECT_EQ(item("save")->property("clicks").toInt(), 1);
    EXPECT_EQ(summary(), (QStringList{"clickItem|item=Banana", "clickTab|tab=Second", "clickTab|tab=First", "clickButton|"}));
    const std::vector<EventData> all = events();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(foundAgain(all.at(0)), combo);
    EXPECT_EQ(foundAgain(all.at(1)), bar);

    // Replayed as a user does it: the list opens and the entry is clicked, the tab is clicked;
    // a choice in a list that is open already takes one click.
    ASSERT_TRUE(global(QStringLiteral("clickItem"), {object(combo), QStringLiteral("Cherry")})) << qPrintable(context.lastError());
    EXPECT_EQ(combo->property("currentText").toString(), QStringLiteral("Cherry"));
    ASSERT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); }));
    QMetaObject::invokeMethod(popup, "open");
    ASSERT_TRUE(global(QStringLiteral("clickItem"), {object(combo), QStringLiteral("Apple")})) << qPrintable(context.lastError());
    EXPECT_EQ(combo->property("currentText").toString(), QStringLiteral("Apple"));
    ASSERT_TRUE(global(QStringLiteral("clickTab"), {object(bar), QStringLiteral("Second")})) << qPrintable(context.lastError());
    EXPECT_EQ(bar->property("currentIndex").toInt(), 1);
    // A mnemonic's '&' is no part of the tab's name.
    ASSERT_TRUE(global(QStringLiteral("clickTab"), {object(bar), QStringLiteral("First")})) << qPrintable(context.lastError());
    EXPECT_EQ(bar->property("currentIndex").toInt(), 0);

    // What is not there is refused, naming it.
    EXPECT_FALSE(global(QStringLiteral("clickItem"), {object(combo), QStringLiteral("Durian")}));
    EXPECT_TRUE(context.lastError().contains(QLatin1String("has no item 'Durian'"))) << qPrintable(context.lastError());
    EXPECT_FALSE(global(QStringLiteral("clickTab"), {object(bar), QStringLiteral("Third")}));
    EXPECT_TRUE(context.lastError().contains(QLatin1String("has no tab 'Third'"))) << qPrintable(context.lastError());
    EXPECT_FALSE(global(QStringLiteral("clickTab"), {object(combo), QStringLiteral("First")}));
    EXPECT_TRUE(context.lastError().contains(QLatin1String("is neither a tab widget nor a tab bar")))
        << qPrintable(context.lastError());
}

} // namespace
} // namespace Pravik::Testing
