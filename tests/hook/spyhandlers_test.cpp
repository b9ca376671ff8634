/*
 * Tests the hook's spy requests on a shown window holding a visible button and a hidden child. It
 * covers picking by mouse with a highlight frame, blocking of input, hit-testing through
 * SpyPicker::objectAt, the child records that spyObjects streams, and property and table values
 * answered as text. The fixture rebuilds and shows the window before each test and counts the
 * button's clicks. picked() collects the object names the hook sent back in objectPicked messages.
 */
#include "hook/spypicker.h"
#include "hooktestsupport.h"

#include <QApplication>
#include <QDataStream>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

// One child record as decoded from a spyObjects answer.
struct Child
{
    QString name;
    QString type;
    bool hasChildren;
    bool highlightable;
};

// Reads records back to back until the byte array ends: a name, a type and two one-byte flags
// each. The stream version is set to 3 before reading.
QList<Child> children(const QVariant &answer)
{
    QList<Child> list;
    QDataStream stream(answer.toByteArray());
    stream.setVersion(3);
    while (!stream.atEnd()) {
        Child child;
        // The flags arrive as bytes and are narrowed to bool, so any non-zero byte counts as true.
        quint8 hasChildren = 0;
        quint8 highlightable = 0;
        stream >> child.name >> child.type >> hasChildren >> highlightable;
        child.hasChildren = hasChildren;
        child.highlightable = highlightable;
        list.append(child);
    }
    return list;
}

class SpyHandlers : public Testing::HookFixture
{
protected:
    void SetUp() override
    {
        window.setObjectName(QStringLiteral("main"));
        // The button spans x 20..100 and y 30..55 inside the 300x200 window. So (40,40) falls on
        // the button, while (250,150) falls only on the window.
        window.setGeometry(100, 100, 300, 200);
        button.setObjectName(QStringLiteral("ok"));
        button.setGeometry(20, 30, 80, 25);
        hidden.setObjectName(QStringLiteral("hidden"));
        hidden.hide();
        window.show();
        // Mouse events and mapToGlobal are only meaningful once the window is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QObject::connect(&button, &QPushButton::clicked, [this] { ++clicks; });
    }

    QStringList picked() const
    {
        QStringList names;
        // Keeps the first argument of each objectPicked message, in the order sent.
        for (const auto &sent : peer.sent) {
            if (sent.name == QLatin1String("objectPicked"))
                names.append(sent.args.at(0).toString());
        }
        return names;
    }

    QWidget window;
    QPushButton button{QStringLiteral("OK"), &window};
    QWidget hidden{&window};
    int clicks = 0;
};

TEST_F(SpyHandlers, AClickWhilePickingNamesTheObjectInsteadOfActing)
{
    ASSERT_TRUE(context.dispatcher().send(HookRequest{-1, QStringLiteral("blockGUI"), {true}}));
    ASSERT_TRUE(context.dispatcher().send(HookRequest{-1, QStringLiteral("spyGUI"), {true}}));
    // The frame follows the mouse over the object under it.
    QTest::mouseMove(window.windowHandle(), QPoint(40, 40));
    // The highlight frame is a top-level widget, found by its object name.
    QWidget *frame = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("pravik_highlight"))
            frame = top;
    }
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->geometry().contains(QRect(button.mapToGlobal(QPoint(0, 0)), button.size())))
        << "frame " << frame->geometry().x() << "," << frame->geometry().y();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(40, 40));
    // While spying, the click names the button instead of reaching it, so the counter stays at
    // zero.
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(picked(), QStringList{"{type='QPushButton' objectName='ok' window={type='QWidget' objectName='main'}}"});

    // Blocking alone swallows the click and names nothing.
    context.dispatcher().send(HookRequest{-1, QStringLiteral("spyGUI"), {false}});
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(picked().size(), 1);

    context.dispatcher().send(HookRequest{-1, QStringLiteral("blockGUI"), {false}});
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(clicks, 1);
}

TEST_F(SpyHandlers, TheObjectUnderTheMouseIsTheInnermostShownOne)
{
    EXPECT_EQ(SpyPicker::objectAt(window.mapToGlobal(QPoint(40, 40))), &button);
    EXPECT_EQ(SpyPicker::objectAt(window.mapToGlobal(QPoint(250, 150))), &window);
    // This point lies above and left of the window placed at (100,100), so nothing is found.
    EXPECT_EQ(SpyPicker::objectAt(QPoint(5, 5)), nullptr);
}

TEST_F(SpyHandlers, ChildRecordsCarryTheirFlags)
{
    // An empty name asks for the top-level objects.
    const QList<Child> top = children(value(QStringLiteral("spyObjects"), {QString()}));
    ASSERT_FALSE(top.isEmpty());
    EXPECT_EQ(top.first().name, QStringLiteral("{type='QWidget' objectName='main'}"));
    EXPECT_TRUE(top.first().hasChildren);

    const QList<Child> inside = children(value(QStringLiteral("spyObjects"), {top.first().name}));
    // The window's two children are the button and the hidden widget, in the order they were
    // created.
    ASSERT_EQ(inside.size(), 2);
    EXPECT_EQ(inside.at(0).type, QStringLiteral("QPushButton"));
    EXPECT_TRUE(inside.at(0).highlightable);
    EXPECT_FALSE(inside.at(1).highlightable) << "a hidden widget cannot be highlighted";

    // A name that finds nothing is refused with the reason as the last error.
    EXPECT_FALSE(value(QStringLiteral("spyObjects"), {QStringLiteral("nosuch")}).isValid());
    EXPECT_FALSE(context.lastError().isEmpty());
}

TEST_F(SpyHandlers, PropertyValuesAndTableContentsTravelAsText)
{
    // idOf turns the context's reference into the number that requests take.
    const int id = idOf(context.reference(&button));
    const QVariantList values =
        value(QStringLiteral("spyPropertyValues"), {id, QStringList{"geometry", "text", "nosuch"}}).toList();
    ASSERT_EQ(values.size(), 3);
    // Each answer is a list: geometry comes as "x,y wxh" text, and an unknown property gives an
    // empty list.
    EXPECT_EQ(values.at(0).toList(), QVariantList{QStringLiteral("20,30 80x25")});
    EXPECT_EQ(values.at(1).toList(), QVariantList{QStringLiteral("OK")});
    EXPECT_TRUE(values.at(2).toList().isEmpty());

    QTableWidget table(2, 2);
    table.setHorizontalHeaderLabels({"A", "B"});
    table.setItem(1, 0, new QTableWidgetItem(QStringLiteral("x")));
    const QVariantMap contents = value(QStringLiteral("spyTableContents"), {idOf(context.reference(&table))}).toMap();
    EXPECT_EQ(contents.value(QStringLiteral("headers")).toStringList(), (QStringList{"A", "B"}));
    // Cells are listed row by row, so row 1, column 0 is the third entry, and unset cells are
    // empty strings.
    EXPECT_EQ(contents.value(QStringLiteral("cells")).toStringList(), (QStringList{"", "", "x", ""}));
    EXPECT_FALSE(value(QStringLiteral("spyTableContents"), {id}).isValid()) << "a button is no table";
}

} // namespace
} // namespace Pravik
