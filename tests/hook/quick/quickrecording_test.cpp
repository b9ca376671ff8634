// Recording in a Qt Quick window: the user's clicks and keys are recorded on the items
// that took them, and the recorded calls replay through the hook's input functions.

#include "hook/quick/quickhookfixture.h"
#include "objectmodel/eventdata.h"
#include "objectmodel/recordreader.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace Pravik::Testing {
namespace {

// A Controls button that counts its clicks, a text field, and a plain rectangle that takes
// no clicks.
const char kRecordingScene[] = R"(
import QtQuick 2.15
import QtQuick.Controls 2.15

ApplicationWindow {
    objectName: "form"
    width: 320; height: 240
    visible: true

    Button { objectName: "save"; property int clicks: 0; text: "Save"; onClicked: clicks += 1 }
    TextField { objectName: "name"; y: 60; width: 200 }
    Rectangle { objectName: "backdrop"; y: 140; width: 100; height: 60; color: "gray" }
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
    std::vector<EventData> events() const
    {
        std::vector<EventData> all;
        for (const RecordingPeer::Sent &sent : peer.sent) {
            if (sent.name != QLatin1String("recordEvent"))
                continue;
            RecordReader reader(sent.args[0].toByteArray());
            EventData event;
            EXPECT_TRUE(event.readObject(reader)) << qPrintable(reader.errorText());
            all.push_back(event);
        }
        return all;
    }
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
    QStringList summary;
    for (const EventData &event : all) {
        QStringList values;
        for (auto it = event.arguments().cbegin(); it != event.arguments().cend(); ++it)
            values << it.key() + QLatin1Char('=') + it.value().toString();
        summary << event.eventName() + QLatin1Char('|') + values.join(QLatin1Char(','));
    }
    // The rectangle takes no clicks: the click is the window's, at the window's point.
    const QPoint onWindow = item("backdrop")->mapToScene(QPointF(20, 30)).toPoint();
    EXPECT_EQ(summary, (QStringList{"clickButton|", "mouseClick|button=left,x=12,y=7", "type|text=A", "type|text=l",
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

} // namespace
} // namespace Pravik::Testing
