// Qt Quick items through the dispatcher, as the runner's requests arrive: real names,
// finding, readiness, bounds, highlighting, grabbing and input on the scene of
// quicktestscene.h.

#include "hook/coveragecollector.h"
#include "hook/objectfinder.h"
#include "hook/readiness.h"
#include "hook/realname.h"
#include "hook/screenrectangle.h"
#include "hook/toolkitsupport.h"
#include "hook/quick/quickhookfixture.h"
#include "support/quicktestscene.h"
#include "shared/uiabstraction/recordreader.h"
#include "shared/uiabstraction/streamtype.h"
#include "shared/uiabstraction/uielement.h"
#include "support/stderrcapture.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace Pravik::Testing {
namespace {

class QuickTest : public QuickHookFixture
{
protected:
    QuickTest()
    {
        engine.loadData(quickTestScene());
        // `value(0)` gives nullptr when the engine made no root object, and `qobject_cast` gives
        // nullptr when the root is no `QQuickWindow`. In either case `exposed` stays false and
        // `qWaitForWindowExposed` is never called on a null window.
        window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        exposed = window && QTest::qWaitForWindowExposed(window);
    }

    // The constructor cannot stop a test with a fatal assertion, so it keeps the outcome in
    // `exposed`. `SetUp` checks it, and a scene that failed to load or show fails the test before
    // its body runs.
    void SetUp() override { ASSERT_TRUE(exposed) << "the scene did not load or show"; }

    // `findChild` searches every descendant of the window by objectName and returns nullptr when
    // none matches. `text()` dereferences the result unchecked, so it must only be given an
    // objectName the scene really has.
    QQuickItem *item(const char *objectName) const
    {
        return window->findChild<QQuickItem *>(QString::fromLatin1(objectName));
    }
    // The items of the window whose text is text, in search order.
    QObjectList withText(const QString &text) const
    {
        QObjectList found;
        // The scan covers every object the finder enumerates, not only the children of this
        // window, so texts in the separate details window count too. `inherits` compares class
        // names along the hierarchy, so QML subclasses of Text match as well.
        for (QObject *object : ObjectFinder::allObjects()) {
            if (object->inherits("QQuickText") && object->property("text").toString() == text)
                found.append(object);
        }
        return found;
    }
    QString text(const char *objectName) const { return item(objectName)->property("text").toString(); }


    // The engine owns the root objects it loaded. `window` is a non-owning pointer into them,
    // valid only while the engine lives.
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
    bool exposed = false;
};

TEST_F(QuickTest, ItemsAreSearchedOnceEachAndHaveUniqueNamesThatFindThemAgain)
{
    // Each object must appear once in the enumeration. Each Quick item must get the same real name
    // on a second call, a name no other item has, and a name that the fixture's `found` resolves
    // back to that very item.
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
        EXPECT_EQ(RealName::of(finder, object), name);
        EXPECT_FALSE(names.contains(name)) << qPrintable(name);
        names.append(name);
        // On failure, `context.lastError()` explains why the name did not lead back to the object.
        EXPECT_EQ(found(name), object) << qPrintable(name) << ": " << qPrintable(context.lastError());
    }
    // Every drawn item, the delegates of the list and the repeater among them; the
    // window's own content item is the window to a test.
    EXPECT_GE(items, 14);
    // The content item is left out of the enumeration altogether, not merely skipped by the item
    // check above.
    EXPECT_FALSE(seen.contains(window->contentItem()));
    // The delegate is reached through the list view only, so its text is counted exactly once.
    EXPECT_EQ(withText(QStringLiteral("Banana")).size(), 1);
    // Enumerating Quick items must have loaded the Quick support plugin.
    EXPECT_TRUE(ToolkitSupport::isQuickPluginLoaded());
}

TEST_F(QuickTest, NamesUseReadableTypesLabelsWindowsAndContainers)
{
    QQuickItem *button = item("button");
    // A type with properties declared in QML has a numbered class of its own.
    EXPECT_TRUE(QByteArray(button->metaObject()->className()).startsWith("QQuickRectangle_QML_"));
    // Every item of the main window ends its name with this window part. `%1` below substitutes
    // it, and for a delegate it is substituted twice: once inside the container and once at the
    // outer level.
    const QString shownIn = QStringLiteral("window={type='QQuickWindowQmlImpl' objectName='main'}");
    // The numbered QML class reported above is named by its readable base type `QQuickRectangle`,
    // so the name survives a change to the QML file.
    EXPECT_EQ(RealName::of(finder, button), QStringLiteral("{type='QQuickRectangle' objectName='button' %1}").arg(shownIn));
    EXPECT_EQ(RealName::of(finder, withText(QStringLiteral("Press")).value(0)),
              QStringLiteral("{type='QQuickText' text='Press' %1}").arg(shownIn));
    EXPECT_EQ(RealName::of(finder, withText(QStringLiteral("Banana")).value(0)),
              QStringLiteral("{type='QQuickText' container={type='QQuickListView' objectName='fruits' %1} text='Banana' %1}")
                  .arg(shownIn));
    // A text input's text changes as the test types: it is no part of the name.
    QQuickItem *input = item("input");
    // The text is changed before the name is taken. Then the objectName is cleared, leaving
    // nothing else to name the input by, and text must still not be used.
    input->setProperty("text", QStringLiteral("typed"));
    EXPECT_EQ(RealName::nameOf(finder, input).value(QStringLiteral("objectName")), "input");
    input->setObjectName(QString());
    EXPECT_FALSE(RealName::nameOf(finder, input).hasProperty(QStringLiteral("text")));
    // A window declared inside another is a window of its own.
    QQuickItem *details = item("detailsText");
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(RealName::of(finder, details),
              "{type='QQuickText' objectName='detailsText' window={type='QQuickWindowQmlImpl' objectName='details'}}");
    EXPECT_EQ(found(RealName::of(finder, details)), details) << qPrintable(context.lastError());
    // Two items show `Same`. The second is told apart by `occurrence='2'`, which `QuickMatchTest`
    // also uses to find it.
    const QObjectList same = withText(QStringLiteral("Same"));
    ASSERT_EQ(same.size(), 2);
    EXPECT_EQ(RealName::nameOf(finder, same.at(1)).value(QStringLiteral("occurrence")), "2");
}

// One row of the name-matching table. `label` becomes the test's name suffix through the lambda of
// `INSTANTIATE_TEST_SUITE_P`, and `name` is passed to `found`.
struct QuickMatchCase
{
    const char *label;
    const char *name;
    const char *expected; // objectName or text of the item found; "" for none
};

class QuickMatchTest : public QuickTest, public ::testing::WithParamInterface<QuickMatchCase>
{
};

TEST_P(QuickMatchTest, FindsTheItemTheNameMeans)
{
    QObject *object = found(QString::fromUtf8(GetParam().name));
    // An empty `expected` string is recognised by its first character. Such a case passes only if
    // nothing is found and an error is reported.
    if (*GetParam().expected == '\0') {
        EXPECT_EQ(object, nullptr);
        EXPECT_FALSE(context.lastError().isEmpty());
        return;
    }
    ASSERT_NE(object, nullptr) << qPrintable(context.lastError());
    // An item is identified by its objectName, or by its text when it has none, so `expected` can
    // hold either. For example, `buttonArea` is matched by objectName, while the `Cherry` delegate
    // is matched by its text.
    const QString label = object->objectName().isEmpty() ? object->property("text").toString() : object->objectName();
    EXPECT_EQ(label, GetParam().expected);
}

// The cases cover Qt class names, QML type names, a window by title, a container, an occurrence, a
// property value and a dotted path. `NotInThatContainer` and `AQmlNameIsNoBaseClass` must find
// nothing: `Item` is a base of `Rectangle` but does not match it.
INSTANTIATE_TEST_SUITE_P(
    Names, QuickMatchTest,
    ::testing::Values(
        QuickMatchCase{"ReadableType", "{type='QQuickRectangle' objectName='button'}", "button"},
        QuickMatchCase{"ClassNameAsQtGivesIt", "{type?='QQuickRectangle_QML_*' objectName='button'}", "button"},
        QuickMatchCase{"WindowByTitle", "{type='QQuickText' text='Press' window={type='QQuickWindowQmlImpl' title='Quick test'}}",
                       "Press"},
        QuickMatchCase{"DelegateInItsList", "{type='QQuickText' text='Cherry' container={type='QQuickListView'}}", "Cherry"},
        QuickMatchCase{"SecondOfARepeater", "{type='QQuickText' text='Same' occurrence='2'}", "Same"},
        QuickMatchCase{"ByAProperty", "{type='QQuickMouseArea' pressed='false'}", "buttonArea"},
        QuickMatchCase{"PathThroughTheDrawnItems", "main.column.button", "button"},
        QuickMatchCase{"NotInThatContainer", "{type='QQuickText' text='Same' container={type='QQuickListView'}}", ""},
        QuickMatchCase{"QmlNameOfAnItemWithPropertiesOfItsOwn", "{type='Rectangle' objectName='button'}", "button"},
        QuickMatchCase{"QmlNames", "{type='Text' text='Cherry' container={type='ListView' objectName='fruits'}}", "Cherry"},
        QuickMatchCase{"QmlNameOfAWindow", "{type='Text' text='Press' window={type='Window' title='Quick test'}}", "Press"},
        QuickMatchCase{"QmlNameOfAMouseArea", "{type='MouseArea' pressed='false'}", "buttonArea"},
        QuickMatchCase{"AQmlNameIsNoBaseClass", "{type='Item' objectName='button'}", ""}),
    [](const ::testing::TestParamInfo<QuickMatchCase> &param) { return std::string(param.param.label); });

TEST_F(QuickTest, AViewHoldsItsDelegatesAndTheyNameItAsTheirParent)
{
    QQuickItem *list = item("fruits");
    ASSERT_NE(list, nullptr);
    QStringList texts;
    // The delegates must be children of the view in model order. `parentOf` must return the list
    // view itself for each delegate.
    for (QObject *child : ObjectFinder::childrenOf(list)) {
        if (child->inherits("QQuickText")) {
            texts << child->property("text").toString();
            EXPECT_EQ(ObjectFinder::parentOf(child), list);
        }
    }
    EXPECT_EQ(texts, QStringList({"Apple", "Banana", "Cherry"}));
}

TEST_F(QuickTest, SymbolicNamesFindItems)
{
    // The object map defines `:Main` by title. `:Status` refers to `:Main` as its window, so
    // resolving `:Status` resolves `:Main` first.
    ASSERT_TRUE(context.dispatcher().send(
        HookRequest{-1, QStringLiteral("setObjectMap"),
                    {QStringLiteral(":Main = {type='QQuickWindowQmlImpl' title='Quick test'}\n"
                                    ":Status = {type='QQuickText' objectName='status' window=':Main'}\n")}}));
    EXPECT_EQ(found(QStringLiteral(":Status")), item("status"));
}

TEST_F(QuickTest, ItemsOfAListAreLookedUpByTextAndByRow)
{
    const QString list = RealName::of(finder, item("fruits"));
    // The request is sent twice and only the second answer is turned into an object.
    const auto lookup = [&](const QString &request, const ArgumentList &args) {
        value(request, args);
        return objectOf(value(request, args));
    };
    QObject *banana = withText(QStringLiteral("Banana")).value(0);
    EXPECT_EQ(lookup(QStringLiteral("getObjectItemIfReady"), {list, QStringLiteral("Banana")}), banana)
        << qPrintable(context.lastError());
    // Rows follow the model order `Apple`, `Banana`, `Cherry`, so row 1, column 0 is `Banana`, the
    // same delegate found by text above.
    EXPECT_EQ(lookup(QStringLiteral("getObjectItemByRowColIfReady"), {list, 1, 0}), banana) << qPrintable(context.lastError());

    // Each refusal must name its cause. Row 3 is past the last of rows 0 to 2, and column 1 is
    // past the only column 0, so both out-of-range cases report the list's size as 3 rows and 1
    // column.
    const struct
    {
        ArgumentList args;
        const char *reason;
    } refusals[] = {
        {{list, QStringLiteral("Durian")}, "No item 'Durian'"},
        {{list, 3, 0}, "3 rows and 1 column"},
        {{list, 0, 1}, "3 rows and 1 column"},
    };
    for (const auto &r : refusals) {
        // The argument count chooses the request: two arguments (list and text) for the lookup by
        // text, three (list, row and column) for the lookup by row and column.
        const QString request = r.args.size() == 2 ? QStringLiteral("getObjectItemIfReady") : QStringLiteral("getObjectItemByRowColIfReady");
        EXPECT_EQ(lookup(request, r.args), nullptr);
        EXPECT_TRUE(context.lastError().contains(QLatin1String(r.reason))) << qPrintable(context.lastError());
    }
    // A column lays its items out but is no view.
    EXPECT_EQ(lookup(QStringLiteral("getObjectItemIfReady"), {RealName::of(finder, item("column")), QStringLiteral("Same")}), nullptr);
    EXPECT_TRUE(context.lastError().contains(QLatin1String("holds no items"))) << qPrintable(context.lastError());

    // clickItem and activateItem reach the delegate with that text.
    EXPECT_TRUE(global(QStringLiteral("clickItem"), {object(item("fruits")), QStringLiteral("Cherry")}))
        << qPrintable(context.lastError());
    EXPECT_EQ(text("status"), "chose Cherry");
    EXPECT_TRUE(global(QStringLiteral("activateItem"), {object(item("fruits")), QStringLiteral("Apple")}));
    EXPECT_EQ(text("status"), "opened Apple");
    // Scrolled out of the list, which clips it: the list scrolls it back first.
    item("fruits")->setProperty("contentY", 40);
    EXPECT_TRUE(global(QStringLiteral("clickItem"), {object(item("fruits")), QStringLiteral("Apple")}))
        << qPrintable(context.lastError());
    EXPECT_EQ(text("status"), "chose Apple");
    EXPECT_EQ(item("fruits")->property("contentY").toReal(), 0);
    // An unknown text fails the click, and the error names the missing item.
    EXPECT_FALSE(global(QStringLiteral("clickItem"), {object(item("fruits")), QStringLiteral("Durian")}));
    EXPECT_TRUE(context.lastError().contains(QLatin1String("has no item 'Durian'"))) << qPrintable(context.lastError());
}

TEST_F(QuickTest, ReadinessNeedsAVisibleEnabledOpaqueStillItem)
{
    QQuickItem *button = item("button");
    EXPECT_EQ(ready(button), button) << qPrintable(context.lastError());
    // Each case sets one property, expects readiness to fail with its reason, then restores the
    // value, so the next case starts from a ready button. The opacity case acts on the column, not
    // on the button.
    const struct
    {
        const char *property;
        QVariant value;
        QVariant restore;
        QQuickItem *on;
        const char *reason;
    } cases[] = {
        {"visible", false, true, button, "hidden"},
        {"enabled", false, true, button, "disabled"},
        // A transparent parent hides its children as well.
        {"opacity", 0.0, 1.0, item("column"), "opacity 0"},
    };
    for (const auto &c : cases) {
        c.on->setProperty(c.property, c.value);
        EXPECT_EQ(ready(button), nullptr) << c.property;
        EXPECT_TRUE(context.lastError().contains(QLatin1String(c.reason))) << qPrintable(context.lastError());
        c.on->setProperty(c.property, c.restore);
    }
    EXPECT_EQ(ready(button), button) << qPrintable(context.lastError());
    // Moved just before the request and still after: the answer waits out the settle time.
    button->setX(button->x() + 5);
    // `objectReady2` takes the numeric id from the fixture's object table rather than a name.
    const int id = context.objects().idFor(button);
    EXPECT_EQ(objectOf(value(QStringLiteral("objectReady2"), {id})), button) << qPrintable(context.lastError());
    // A hidden window makes every item in it not ready.
    window->hide();
    EXPECT_EQ(ready(button), nullptr);
}

// No event tells that an item moved: its place is compared with itself across the settle
// time, on a clock the test moves by hand.
TEST_F(QuickTest, AnItemThatGoesOnMovingIsNotReadyUntilItStops)
{
    qint64 now = 1000;
    // The clock lambda reads `now` by reference, so each `check` sees the time as the test last
    // set it.
    Readiness readiness([&now] { return now; });
    QQuickItem *button = item("button");
    now += 100;
    // At the first check there is no earlier place to compare with, so the item is settling even
    // though it is still.
    EXPECT_EQ(readiness.check(button).state, Readiness::State::Settling) << "first sighting";
    // Only after a full `SettleMs` with no change in place does the item count as ready.
    now += Readiness::SettleMs;
    EXPECT_EQ(readiness.check(button, true).state, Readiness::State::Ready);
    // Each step moves the button by 3 px between checks, so every check sees a place different
    // from the previous one and the reason reports movement.
    for (int step = 0; step < 5; ++step) {
        button->setX(button->x() + 3);
        now += 10;
        EXPECT_EQ(readiness.check(button).state, Readiness::State::Settling) << "step " << step;
        EXPECT_EQ(readiness.check(button, true).reason, QStringLiteral("The object is still moving"));
    }
    // Its window moving takes it along.
    now += Readiness::SettleMs;
    EXPECT_EQ(readiness.check(button).state, Readiness::State::Ready);
    // The button's own x is unchanged, but its place on screen moves by 7 px with the window,
    // which is enough to reset settling.
    window->setPosition(window->position() + QPoint(7, 0));
    EXPECT_EQ(readiness.check(button).state, Readiness::State::Settling);
    now += Readiness::SettleMs;
    EXPECT_EQ(readiness.check(button, true).state, Readiness::State::Ready);
}

TEST_F(QuickTest, BoundsHighlightAndGrabUseTheItemsPlace)
{
    QQuickItem *button = item("button");
    // The window is at (40, 30), the column at (10, 10) in it, the button first in the column.
    const QRect expected(window->mapToGlobal(QPoint(10, 10)), QSize(120, 40));
    ASSERT_EQ(window->position(), QPoint(40, 30));
    const int id = context.objects().idFor(button);
    auto *bounds = qobject_cast<ScreenRectangle *>(objectOf(value(QStringLiteral("objectGlobalBounds"), {id})));
    ASSERT_NE(bounds, nullptr) << qPrintable(context.lastError());
    EXPECT_EQ(bounds->rect(), expected);

    // The answer is the highlighted rectangle as `x,y,width,height`, for example `50,40,120,40`.
    const QString answer = value(QStringLiteral("highlightObject"), {id, 60000}).toString();
    EXPECT_EQ(answer, QStringLiteral("%1,%2,%3,%4").arg(expected.x()).arg(expected.y()).arg(120).arg(40));
    QWindow *frame = nullptr;
    // The highlight frame is found among the top-level windows by its objectName. If several
    // match, the last one wins.
    for (QWindow *top : QGuiApplication::topLevelWindows()) {
        if (top->objectName() == QLatin1String("pravik_highlight"))
            frame = top;
    }
    ASSERT_NE(frame, nullptr) << "a Qt Quick application has no widgets: the frame is a window";
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->geometry().contains(expected));
    // `clearHighlight` must hide the frame again.
    EXPECT_TRUE(context.dispatcher().send(HookRequest{-1, QStringLiteral("clearHighlight"), {}}));
    EXPECT_FALSE(frame->isVisible());

    // The grab has the item's own size, 120×40, not the window's size.
    const QImage picture = value(QStringLiteral("grabObject"), {id}).value<QImage>();
    ASSERT_EQ(picture.size(), QSize(120, 40)) << qPrintable(context.lastError());
    // The button's own colour at its corner, away from its label.
    EXPECT_EQ(QColor(picture.pixel(3, 3)), QColor(QStringLiteral("lightsteelblue")));

    // Once the item is hidden, both highlighting and grabbing return an invalid value instead of a
    // rectangle or an image.
    button->setVisible(false);
    EXPECT_FALSE(value(QStringLiteral("highlightObject"), {id, 0}).isValid());
    EXPECT_FALSE(value(QStringLiteral("grabObject"), {id}).isValid());
    EXPECT_TRUE(context.lastError().contains(QLatin1String("not visible"))) << qPrintable(context.lastError());
}

TEST_F(QuickTest, ClicksReachWhatIsDrawnAtTheItemsPlace)
{
    // Each successful click raises the counter in the status text by one, whichever request sent
    // it.
    EXPECT_TRUE(global(QStringLiteral("mouseClick"), {object(item("button"))})) << qPrintable(context.lastError());
    EXPECT_EQ(text("status"), "pressed 1");
    EXPECT_TRUE(global(QStringLiteral("clickButton"), {object(item("button"))})) << qPrintable(context.lastError());
    EXPECT_EQ(text("status"), "pressed 2");
    // The label lies under the mouse area: a click on it is the mouse area's, as on screen.
    EXPECT_TRUE(global(QStringLiteral("mouseClick"), {object(withText(QStringLiteral("Press")).value(0)), 2, 2}));
    EXPECT_EQ(text("status"), "pressed 3");
    // (119, 39) is the last pixel inside a 120×40 item, so it still counts as a click.
    EXPECT_TRUE(global(QStringLiteral("mouseClick"), {object(item("button")), 119, 39}));
    EXPECT_EQ(text("status"), "pressed 4");

    // x = 120 is one pixel past the width, so the click is refused as outside the item.
    EXPECT_FALSE(global(QStringLiteral("mouseClick"), {object(item("button")), 120, 5}));
    EXPECT_TRUE(context.lastError().contains(QLatin1String("outside"))) << qPrintable(context.lastError());
    item("button")->setEnabled(false);
    EXPECT_FALSE(global(QStringLiteral("clickButton"), {object(item("button"))}));
    EXPECT_TRUE(context.lastError().contains(QLatin1String("disabled"))) << qPrintable(context.lastError());
    item("button")->setVisible(false);
    EXPECT_FALSE(global(QStringLiteral("mouseClick"), {object(item("button"))}));
    EXPECT_TRUE(context.lastError().contains(QLatin1String("not visible"))) << qPrintable(context.lastError());
    // None of the three refused requests delivered a click, so the counter is still 4.
    EXPECT_EQ(text("status"), "pressed 4");
}

TEST_F(QuickTest, DoubleClicksAndWheelTurnsReachTheMouseArea)
{
    // One click, then the double click: a second click is no part of it.
    EXPECT_TRUE(global(QStringLiteral("doubleClick"), {object(item("button"))})) << qPrintable(context.lastError());
    EXPECT_EQ(text("status"), "double-clicked after 1");
    // The status shows the two wheel angle deltas. Two steps give 240, so one step is 120, and
    // `-1` as the first of three arguments gives -120 on the first axis.
    EXPECT_TRUE(global(QStringLiteral("scroll"), {object(item("button")), 2}));
    EXPECT_EQ(text("status"), "wheel 0 240");
    EXPECT_TRUE(global(QStringLiteral("scroll"), {object(item("button")), -1, 0, 0}));
    EXPECT_EQ(text("status"), "wheel -120 0");
}

TEST_F(QuickTest, TypingGoesToTheItemThroughItsWindow)
{
    // The text `Helo`, then a backspace removing the `o`, then `lo` gives `Hello`.
    EXPECT_TRUE(global(QStringLiteral("type"), {object(item("input")), QStringLiteral("Helo<Backspace>lo")}))
        << qPrintable(context.lastError());
    EXPECT_EQ(text("input"), "Hello");
    EXPECT_EQ(text("echo"), "echo: Hello");
    EXPECT_TRUE(item("input")->hasActiveFocus());
    // `Ctrl+A` selects all of `Hello`, so the typed `Bye` replaces it instead of being appended.
    EXPECT_TRUE(global(QStringLiteral("keyPress"), {object(item("input")), QStringLiteral("Ctrl+A")}));
    EXPECT_TRUE(global(QStringLiteral("type"), {object(item("input")), QStringLiteral("Bye")}));
    EXPECT_EQ(text("input"), "Bye");
}

TEST_F(QuickTest, KeysReachAShortcutOfTheWindow)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\nShortcut { sequence: \"Ctrl+K\"; property int fired: 0; onActivated: fired++ }",
                      QUrl());
    // `unique_ptr` deletes the shortcut at the end of the test. Deleting a QObject removes it from
    // its parent's children.
    std::unique_ptr<QObject> shortcut(component.create());
    ASSERT_TRUE(shortcut) << qPrintable(component.errorString());
    // Parenting the shortcut to the content item places it in the scene's window. A keypress sent
    // to the input must reach it.
    shortcut->setParent(window->contentItem());
    // Another window has the focus, and the window system takes its time to move it, or
    // (a compositor without a real seat) never does.
    QWindow other;
    other.resize(50, 50);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_TRUE(global(QStringLiteral("keyPress"), {object(item("input")), QStringLiteral("Ctrl+K")}))
        << qPrintable(context.lastError());
    EXPECT_EQ(shortcut->property("fired").toInt(), 1);
}

TEST_F(QuickTest, NothingElseRunsHalfwayThroughTheTyping)
{
    // What the event loop does next (the test's next request, say) sees all of the text.
    QString seen;
    QQuickItem *input = item("input");
    const auto queueRead = [&] {
        QMetaObject::invokeMethod(input, [&seen, input] { seen = input->property("text").toString(); }, Qt::QueuedConnection);
    };
    // The `invoke` message is built by hand: 0, the id of the global form named `type` (left at -1
    // if there is none), the input's id, and the id of a new string. Typing `abc`, then a left
    // arrow before `c`, then `d` gives `abdc`.
    ArgumentList message{0, -1};
    for (int id = 0; id < globals.formCount(); ++id) {
        if (globals.form(id).name == QLatin1String("type"))
            message[1] = id;
    }
    message << idOf(context.reference(input))
            << idOf(value(QStringLiteral("createPrimitive"), {QStringLiteral("char*"), QStringLiteral("abc<Left>d")}));
    value(QStringLiteral("invoke"), message);
    // The read is queued only after `invoke` returns. If the typing left events for later, the
    // read would run before them and see an incomplete text.
    queueRead();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, "abdc");
}

TEST_F(QuickTest, DragsMoveWhatTheyPress)
{
    // A press, moves and a release at the window: the mouse area's pressed state follows.
    QQuickItem *area = item("buttonArea");
    // A press alone sets `pressed`, and the release clears it. Together they make one click,
    // counted in the status.
    EXPECT_TRUE(global(QStringLiteral("mousePress"), {object(area)}));
    EXPECT_TRUE(area->property("pressed").toBool());
    EXPECT_TRUE(global(QStringLiteral("mouseRelease"), {object(area)}));
    EXPECT_FALSE(area->property("pressed").toBool());
    EXPECT_EQ(text("status"), "pressed 1");
    // Dragged off the button before the release: no click.
    EXPECT_TRUE(global(QStringLiteral("mouseDrag"), {object(area), 10, 10, 0, 100}));
    // The drag ends with the area released, but the status still reads `pressed 1`, because the
    // release happened off the button.
    EXPECT_FALSE(area->property("pressed").toBool());
    EXPECT_EQ(text("status"), "pressed 1");
}

// A render control whose window is drawn into another, as a QQuickWidget's is.
class HostedControl : public QQuickRenderControl
{
public:
    // `renderWindow` reports the host window, with a zero offset, as where this control's scene is
    // shown. `m_host` is not owned.
    explicit HostedControl(QWindow *host)
        : m_host(host)
    {
    }
    QWindow *renderWindow(QPoint *offset) override
    {
        if (offset)
            *offset = QPoint(0, 0);
        return m_host;
    }

private:
    QWindow *m_host;
};

TEST_F(QuickTest, ItemsOfTheApplicationsOwnRenderControlSayTheyAreNotReached)
{
    // `control` is declared before `hidden`, so the window is destroyed first, while the control
    // it renders through still exists. The rectangle is a child of the content item and goes with
    // the window.
    HostedControl control(window);
    QQuickWindow hidden(&control);
    auto *rectangle = new QQuickItem(hidden.contentItem());
    rectangle->setSize(QSizeF(50, 20));
    // An item rendered through an application's own render control is refused both for readiness
    // and for input, each with its own reason.
    EXPECT_EQ(ready(rectangle), nullptr);
    EXPECT_TRUE(context.lastError().contains(QLatin1String("render control"))) << qPrintable(context.lastError());
    EXPECT_FALSE(global(QStringLiteral("mouseClick"), {object(rectangle)}));
    EXPECT_TRUE(context.lastError().contains(QLatin1String("does not reach its items"))) << qPrintable(context.lastError());
}

TEST(QuickSupportLoading, AMissingLibraryIsReportedOnceAndWindowsStillWork)
{
    // The threadsafe death-test style runs the test body in a freshly started child process
    // instead of a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a fresh process, so that the library has not been loaded yet.
    EXPECT_EXIT(
        {
            bool reportedOnceAndFound = false;
            // The engine goes before the exit, which runs no destructors of what is in scope.
            {
                ToolkitSupport::setPluginDirectory(QStringLiteral("/nonexistent"));
                QQmlApplicationEngine engine;
                engine.loadData(quickTestScene());
                StderrCapture capture;
                ObjectFinder finder;
                QString error;
                QObject *window = finder.find(QStringLiteral("{type='QQuickWindowQmlImpl' title='Quick test'}"), &error);
                finder.find(QStringLiteral("{type='QQuickText' text='Press'}"), &error);
                const std::string text = capture.text();
                const auto first = text.find("pravikhook: Qt Quick items are not supported");
                const bool once = first != std::string::npos && text.find("pravikhook:", first + 1) == std::string::npos;
                reportedOnceAndFound = window && once && !ToolkitSupport::isQuickPluginLoaded();
            }
            std::exit(reportedOnceAndFound ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Pravik::Testing

namespace Pravik::Testing {
namespace {

// Coverage of a Qt Quick window: its items are elements, and a mouse area's clicks count.
TEST_F(QuickTest, CoverageDescribesItemsAndCountsTheirClicks)
{
    using UIAbstraction::RecordReader;
    using UIAbstraction::StreamType;
    // Every message the collector emits is recorded as its stream type with its payload.
    std::vector<std::pair<StreamType, QByteArray>> sent;
    CoverageCollector collector([&sent](int type, const QByteArray &payload) { sent.emplace_back(StreamType(type), payload); });
    collector.start();
    // `flush` after `start` emits the descriptions collected so far into `sent`.
    collector.flush();
    QQuickItem *area = item("buttonArea");
    const QString areaId = collector.idOf(area);
    ASSERT_FALSE(areaId.isEmpty());
    EXPECT_FALSE(collector.idOf(window).isEmpty());
    bool windowIsWindowNode = false;
    bool areaHasClicked = false;
    // Each `ElementAdded` payload holds the element id followed by the element itself.
    for (const auto &[type, payload] : sent) {
        if (type != StreamType::ElementAdded)
            continue;
        RecordReader reader(payload);
        QString id;
        ASSERT_TRUE(reader.read(&id));
        const std::unique_ptr<UIAbstraction::UIElement> element = reader.readElement();
        ASSERT_TRUE(element) << qPrintable(reader.error());
        if (id == collector.idOf(window))
            windowIsWindowNode = element->isWindowNode();
        if (id == areaId)
            areaHasClicked = element->hasEvent(UIAbstraction::UIEvent(QStringLiteral("clicked")));
    }
    EXPECT_TRUE(windowIsWindowNode);
    EXPECT_TRUE(areaHasClicked);

    // A real click at (10, 10) inside the area, mapped into scene coordinates, must be counted
    // once for the area's `clicked` event.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, area->mapToScene(QPointF(10, 10)).toPoint());
    EXPECT_EQ(text("status"), QStringLiteral("pressed 1"));
    EXPECT_EQ(collector.usage(areaId, QStringLiteral("clicked")), 1);

    // An item made while the test runs (a page a loader makes, a delegate) is described
    // without waiting for the end of the test case.
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\nMouseArea { objectName: \"lateArea\"; width: 20; height: 20 }", QUrl());
    auto *late = qobject_cast<QQuickItem *>(component.create());
    ASSERT_TRUE(late) << qPrintable(component.errorString());
    // `setParentItem` sets only the visual parent, not a QObject parent, so the test deletes the
    // item itself. `QTRY_VERIFY` runs the event loop until the collector gives the new item an id.
    late->setParentItem(item("column"));
    QTRY_VERIFY(!collector.idOf(late).isEmpty());
    delete late;
}

} // namespace
} // namespace Pravik::Testing
