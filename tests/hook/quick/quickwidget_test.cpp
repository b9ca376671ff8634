// Qt Quick items shown by a QQuickWidget inside a widget window, through the dispatcher as
// the runner's requests arrive: finding, real names, readiness, bounds, highlighting,
// grabbing and input, which goes through the widget.

#include "hook/objectfinder.h"
#include "hook/realname.h"
#include "hook/screenrectangle.h"
#include "hook/toolkitsupport.h"
#include "hook/quick/quickhookfixture.h"
#include "objectmodel/recordreader.h"
#include "objectmodel/eventdata.h"
#include "support/quickwidgettestscene.h"

#include <QApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace Pravik::Testing {
namespace {

// The directory is declared before `host` and `quick`, so its path exists when the constructor
// builds the window, and it outlives both. `exposed` is checked in `SetUp` for the same reason as
// in `QuickTest`.
class QuickWidgetTest : public QuickHookFixture
{
protected:
    QuickWidgetTest()
    {
        quick = buildQuickWidgetTestWindow(&host, directory.path());
        host.show();
        // `rootObject` is null when the QML did not load, and in that case the exposure is never
        // awaited.
        exposed = quick->rootObject() && QTest::qWaitForWindowExposed(&host);
    }

    void SetUp() override { ASSERT_TRUE(exposed) << "the scene did not load or show"; }

    QQuickItem *item(const char *objectName) const
    {
        QQuickItem *root = quick->rootObject();
        // `findChild` searches only descendants, so the root is checked by name first. This lets
        // `item("root")` return the root itself.
        return root->objectName() == QLatin1String(objectName) ? root : root->findChild<QQuickItem *>(QString::fromLatin1(objectName));
    }
    QString text(const char *objectName) const { return item(objectName)->property("text").toString(); }

    QTemporaryDir directory;
    QWidget host;
    QQuickWidget *quick = nullptr;
    bool exposed = false;
};

TEST_F(QuickWidgetTest, ItemsAreFoundOnceEachBelowTheWidgetWithUniqueNames)
{
    const QObjectList all = ObjectFinder::allObjects();
    QSet<QObject *> seen;
    QStringList names;
    int items = 0;
    for (QObject *object : all) {
        EXPECT_FALSE(seen.contains(object)) << "visited twice: " << qPrintable(RealName::of(finder, object));
        seen.insert(object);
        if (!qobject_cast<QQuickItem *>(object))
            continue;
        ++items;
        const QString name = RealName::of(finder, object);
        EXPECT_FALSE(names.contains(name)) << qPrintable(name);
        names.append(name);
        EXPECT_EQ(found(name), object) << qPrintable(name) << ": " << qPrintable(context.lastError());
    }
    // root, button, its label and mouse area, status, the input's frame, input, echo.
    EXPECT_EQ(items, 8);
    EXPECT_TRUE(seen.contains(item("root")));
    // The window the widget renders into is no window of the application to a test.
    EXPECT_FALSE(seen.contains(quick->quickWindow()));
    EXPECT_FALSE(seen.contains(quick->quickWindow()->contentItem()));
    // The root's parent as a test sees it is the `QQuickWidget`, not the hidden window.
    EXPECT_EQ(ObjectFinder::parentOf(item("root")), quick);

    // Named in the widget window that shows them.
    const QString shownIn = QStringLiteral("window=") + RealName::of(finder, &host);
    EXPECT_TRUE(RealName::of(finder, item("status")).contains(shownIn)) << qPrintable(RealName::of(finder, item("status")));
    EXPECT_EQ(found(QStringLiteral("host.quick.root.button")), item("button")) << qPrintable(context.lastError());
    // The host window is matched by its `windowTitle`, a widget property.
    EXPECT_EQ(found(QStringLiteral("{type='QQuickText' text='idle' window={windowTitle='Widget host'}}")),
              item("status"))
        << qPrintable(context.lastError());
}

TEST_F(QuickWidgetTest, ReadinessNeedsTheWidgetShown)
{
    QQuickItem *button = item("button");
    EXPECT_EQ(ready(button), button) << qPrintable(context.lastError());
    // Disabling the widget makes its items disabled too: readiness fails and the click is refused.
    // The status staying `idle` shows that no click got through.
    quick->setEnabled(false);
    EXPECT_EQ(ready(button), nullptr);
    EXPECT_TRUE(context.lastError().contains(QLatin1String("disabled"))) << qPrintable(context.lastError());
    EXPECT_FALSE(global(QStringLiteral("clickButton"), {object(button)}));
    EXPECT_TRUE(context.lastError().contains(QLatin1String("disabled"))) << qPrintable(context.lastError());
    EXPECT_EQ(text("status"), "idle");
    quick->setEnabled(true);
    // A hidden widget makes its items hidden for readiness, and not visible for input.
    quick->hide();
    EXPECT_EQ(ready(button), nullptr);
    EXPECT_TRUE(context.lastError().contains(QLatin1String("hidden"))) << qPrintable(context.lastError());
    EXPECT_FALSE(global(QStringLiteral("mouseClick"), {object(button)}));
    EXPECT_TRUE(context.lastError().contains(QLatin1String("not visible"))) << qPrintable(context.lastError());
    quick->show();
    EXPECT_EQ(ready(button), button) << qPrintable(context.lastError());

    // A QQuickWidget never shown has no window to render for yet; its items are still found
    // once, below it, and are not ready.
    QWidget unshown;
    // `unshown` owns the new widget and deletes it at the end of the test. Its root must be
    // enumerated once and parented to the widget, even though it has never been shown.
    auto *other = new QQuickWidget(quick->source(), &unshown);
    ASSERT_NE(other->rootObject(), nullptr);
    EXPECT_EQ(ObjectFinder::allObjects().count(other->rootObject()), 1);
    EXPECT_EQ(ObjectFinder::parentOf(other->rootObject()), other);
    EXPECT_EQ(ready(other->rootObject()), nullptr);
    EXPECT_TRUE(context.lastError().contains(QLatin1String("hidden"))) << qPrintable(context.lastError());
}

TEST_F(QuickWidgetTest, BoundsHighlightAndGrabUseTheWidgetsPlace)
{
    QQuickItem *button = item("button");
    // The item's offset (20, 10) is taken from the widget, which the next line shows sits at (7,
    // 34) inside the host. Using the window's position would give a wrong rectangle.
    const QRect expected(quick->mapToGlobal(QPoint(20, 10)), QSize(100, 30));
    // Below the label, inside the window's margins: not where the window is.
    ASSERT_EQ(quick->mapTo(&host, QPoint(0, 0)), QPoint(7, 34));
    const int id = context.objects().idFor(button);
    auto *bounds = qobject_cast<ScreenRectangle *>(objectOf(value(QStringLiteral("objectGlobalBounds"), {id})));
    ASSERT_NE(bounds, nullptr) << qPrintable(context.lastError());
    EXPECT_EQ(bounds->rect(), expected);

    const QString answer = value(QStringLiteral("highlightObject"), {id, 60000}).toString();
    EXPECT_EQ(answer, QStringLiteral("%1,%2,100,30").arg(expected.x()).arg(expected.y()));
    EXPECT_TRUE(context.dispatcher().send(HookRequest{-1, QStringLiteral("clearHighlight"), {}}));

    const QImage picture = value(QStringLiteral("grabObject"), {id}).value<QImage>();
    ASSERT_EQ(picture.size(), QSize(100, 30)) << qPrintable(context.lastError());
    EXPECT_EQ(QColor(picture.pixel(3, 3)), QColor(QStringLiteral("lightsteelblue")));

    quick->hide();
    EXPECT_FALSE(value(QStringLiteral("grabObject"), {id}).isValid());
    EXPECT_TRUE(context.lastError().contains(QLatin1String("not visible"))) << qPrintable(context.lastError());
}

TEST_F(QuickWidgetTest, ClicksAndTypingGoThroughTheWidget)
{
    EXPECT_TRUE(global(QStringLiteral("mouseClick"), {object(item("button"))})) << qPrintable(context.lastError());
    EXPECT_EQ(text("status"), "pressed 1");
    // (99, 29) is the last pixel of the 100×30 button, while x = 100 falls one pixel outside it.
    EXPECT_TRUE(global(QStringLiteral("mouseClick"), {object(item("button")), 99, 29})) << qPrintable(context.lastError());
    EXPECT_EQ(text("status"), "pressed 2");
    EXPECT_FALSE(global(QStringLiteral("mouseClick"), {object(item("button")), 100, 5}));
    EXPECT_TRUE(context.lastError().contains(QLatin1String("outside"))) << qPrintable(context.lastError());

    EXPECT_TRUE(global(QStringLiteral("type"), {object(item("input")), QStringLiteral("Helo<Backspace>lo")}))
        << qPrintable(context.lastError());
    EXPECT_EQ(text("input"), "Hello");
    EXPECT_EQ(text("echo"), "echo: Hello");
    // Typing gives the focus both to the widget and, inside its scene, to the input.
    EXPECT_TRUE(quick->hasFocus());
    EXPECT_TRUE(item("input")->hasActiveFocus());
}

// A user's input to the widget is recorded on the items it passes it on to.
TEST_F(QuickWidgetTest, RecordingNamesTheItemsBehindTheWidget)
{
    ASSERT_TRUE(context.dispatcher().send(HookRequest{-1, QStringLiteral("setEventRecordingEnabled"), {true}}));
    // The scene coordinates are passed as the widget's own coordinates, since the scene is drawn
    // at the widget's origin.
    QTest::mouseClick(quick, Qt::LeftButton, {}, item("button")->mapToScene(QPointF(5, 5)).toPoint());
    QTest::mouseClick(quick, Qt::LeftButton, {}, item("input")->mapToScene(QPointF(3, 4)).toPoint());
    QTest::keyClicks(quick, QStringLiteral("Hi"));
    context.runCleanups();
    EXPECT_EQ(text("status"), "pressed 1");

    QStringList recorded;
    QObjectList targets;
    for (const RecordingPeer::Sent &sent : peer.sent) {
        if (sent.name != QLatin1String("recordEvent"))
            continue;
        // Each `recordEvent` carries a serialised event. It is flattened to `name|key=value,...`,
        // and its object name is resolved back to an object.
        RecordReader reader(sent.args[0].toByteArray());
        EventData event;
        ASSERT_TRUE(event.readObject(reader)) << qPrintable(reader.errorText());
        QStringList values;
        for (auto it = event.arguments().cbegin(); it != event.arguments().cend(); ++it)
            values << it.key() + QLatin1Char('=') + it.value().toString();
        recorded << event.eventName() + QLatin1Char('|') + values.join(QLatin1Char(','));
        QString error;
        targets << finder.find(event.objectName(), &error);
    }
    // The button click is recorded as `clickButton`, the click on the input as `mouseClick` with
    // its offset (3, 4), and each typed key as a separate `type` event.
    EXPECT_EQ(recorded, (QStringList{"clickButton|", "mouseClick|button=left,x=3,y=4", "type|text=H", "type|text=i"}));
    ASSERT_EQ(targets.size(), 4);
    // The button's mouse area took the click.
    EXPECT_EQ(targets.at(0) ? targets.at(0)->parent() : nullptr, item("button"));
    EXPECT_EQ(targets.at(1), item("input"));
    EXPECT_EQ(targets.at(2), item("input"));
}

} // namespace
} // namespace Pravik::Testing
