/*
 * Tests the global input functions by the path the runner uses. global() finds a GlobalClass form
 * by name and argument count and turns each argument into an object id: objects through
 * context.reference, strings and numbers through createPrimitive. It then sends "invoke" on object
 * 0 through the dispatcher, and judges success by context.lastError(). The tests check widgets,
 * signal spies and error texts for clicks, typing, shortcuts, item and tab choices, menus, drags
 * and scrolling. Others call the dispatcher with a callback, to see that the answer waits for the
 * posted events. MousePad, WindowPad, Calculator and AskingButton record what reaches them.
 */
#include "hook/globalclass.h"
#include "hook/qtbindings.h"
#include "hook/viewitem.h"
#include "hooktestsupport.h"
#include "objectmodel/method.h"
#include "objectmodel/recordreader.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace Pravik {
namespace {

// Records the mouse events it gets.
class MousePad : public QWidget
{
public:
    // One record per press, in arrival order; releases and double clicks are only counted.
    struct Press
    {
        QPoint position;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
    };
    std::vector<Press> presses;
    int releases = 0;
    int doubleClicks = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override { presses.push_back({event->pos(), event->button(), event->modifiers()}); }
    void mouseReleaseEvent(QMouseEvent *) override { ++releases; }
    void mouseDoubleClickEvent(QMouseEvent *) override { ++doubleClicks; }
};

// Drives the global functions the way the runner calls them: "invoke" on object 0 with the
// form's method id and argument ids; the answer comes once the events have been handled.
class InputHandlersTest : public Testing::HookFixture
{
protected:
    // The argument list of a call: QObject pointers become object ids, everything else a
    // primitive value.
    QVector<int> argumentIds(const QVariantList &arguments)
    {
        QVector<int> ids;
        for (const QVariant &argument : arguments) {
            // object() always wraps a QObject*, so every object argument takes this branch
            // whatever its class.
            if (argument.userType() == QMetaType::QObjectStar) {
                ids << idOf(context.reference(argument.value<QObject *>()));
            } else {
                // A string becomes a "char*" primitive; every other value, a bool or a double
                // included, is sent as an "int" primitive.
                const QString type = argument.userType() == QMetaType::QString ? QStringLiteral("char*") : QStringLiteral("int");
                // createPrimitive answers with a reference, and idOf keeps its object id; value()
                // fails the test if the call is refused.
                ids << idOf(value(QStringLiteral("createPrimitive"), {type, argument}));
            }
        }
        return ids;
    }
    int formId(const QString &name, int argumentCount)
    {
        // The first form with this name and count wins; mouseClick has forms of several counts, so
        // {pad} and {pad, 10, 20} reach different ones.
        for (int id = 0; id < globals.formCount(); ++id) {
            if (globals.form(id).name == name && globals.form(id).kinds.size() == argumentCount)
                return id;
        }
        // The -1 then goes out as the method id, and the hook's refusal shows up in the test's own
        // checks.
        ADD_FAILURE() << "no form " << qPrintable(name) << "/" << argumentCount;
        return -1;
    }
    // Calls a global function; true when the hook took it (no last error). The answer comes
    // once the events have been handled, with the last error along.
    bool global(const QString &name, const QVariantList &arguments)
    {
        // The layout is the target object 0, the form id, then one object id per argument, e.g.
        // {0, form, button} for clickButton.
        ArgumentList message{0, formId(name, arguments.size())};
        for (int id : argumentIds(arguments))
            message << id;
        const QVariant answer = value(QStringLiteral("invoke"), message);
        // A global function never answers with a value, so a refusal can only be seen in the last
        // error.
        EXPECT_EQ(answer, context.noObjectReply()) << "a global function answers no object and its last error";
        return context.lastError().isEmpty();
    }
    static void flush()
    {
        // Queued calls, posted as MetaCall events, are delivered first, then one round of the
        // event loop handles what they posted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCoreApplication::processEvents();
    }
    static QVariant object(QObject *o) { return QVariant::fromValue(o); }

    GlobalClass globals;
};

// Both clickButton and a mouseClick with no position count as one click of the button.
TEST_F(InputHandlersTest, ClickButtonEmitsClicked)
{
    QPushButton button(QStringLiteral("OK"));
    button.show();
    QSignalSpy clicked(&button, &QPushButton::clicked);
    EXPECT_TRUE(global(QStringLiteral("clickButton"), {object(&button)})) << qPrintable(context.lastError());
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(global(QStringLiteral("mouseClick"), {object(&button)}));
    EXPECT_EQ(clicked.count(), 2);
}

TEST_F(InputHandlersTest, MouseClickDefaultsToTheCentreAndTheLeftButton)
{
    MousePad pad;
    pad.resize(100, 60);
    pad.show();
    ASSERT_TRUE(global(QStringLiteral("mouseClick"), {object(&pad)}));
    ASSERT_TRUE(global(QStringLiteral("mouseClick"), {object(&pad), 10, 20}));
    // After the position come the modifiers, then the button, both as plain ints.
    ASSERT_TRUE(global(QStringLiteral("mouseClick"), {object(&pad), 5, 6, int(Qt::ShiftModifier), int(Qt::RightButton)}));
    // The corner is a point like any other, not "the centre".
    ASSERT_TRUE(global(QStringLiteral("mouseClick"), {object(&pad), 0, 0}));
    ASSERT_EQ(pad.presses.size(), 4u);
    // With no position the press lands at rect().center(); for 100 by 60 that is (49, 29), as
    // QRect takes the right edge as 99.
    EXPECT_EQ(pad.presses[0].position, pad.rect().center());
    EXPECT_EQ(pad.presses[0].button, Qt::LeftButton);
    EXPECT_EQ(pad.presses[1].position, QPoint(10, 20));
    EXPECT_EQ(pad.presses[2].position, QPoint(5, 6));
    EXPECT_EQ(pad.presses[2].button, Qt::RightButton);
    EXPECT_EQ(pad.presses[2].modifiers, Qt::ShiftModifier);
    EXPECT_EQ(pad.presses[3].position, QPoint(0, 0));
    // Each click gives one press and one release; four separate clicks make no double click.
    EXPECT_EQ(pad.releases, 4);
    EXPECT_EQ(pad.doubleClicks, 0);

    ASSERT_TRUE(global(QStringLiteral("doubleClick"), {object(&pad)}));
    EXPECT_EQ(pad.doubleClicks, 1);
}

TEST_F(InputHandlersTest, AClickOnAContainerReachesTheChildUnderThePoint)
{
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("Inside"), &window);
    button->setGeometry(20, 20, 60, 30);
    window.resize(200, 100);
    window.show();
    QSignalSpy clicked(button, &QPushButton::clicked);
    // (30, 30) lies inside the button's geometry of 20 to 80 by 20 to 50, so the click reaches it;
    // (150, 80) lies outside and clicks nothing.
    ASSERT_TRUE(global(QStringLiteral("mouseClick"), {object(&window), 30, 30}));
    EXPECT_EQ(clicked.count(), 1);
    ASSERT_TRUE(global(QStringLiteral("mouseClick"), {object(&window), 150, 80}));
    EXPECT_EQ(clicked.count(), 1);
}

// A window without widgets, as Qt Quick applications have.
class WindowPad : public QWindow
{
public:
    std::vector<QPoint> presses;
    std::vector<int> keys;

protected:
    void mousePressEvent(QMouseEvent *event) override { presses.push_back(event->pos()); }
    // The key and its modifiers are stored as one int, so a test compares both at once.
    void keyPressEvent(QKeyEvent *event) override { keys.push_back(event->key() | int(event->modifiers())); }
};

TEST_F(InputHandlersTest, AWindowWithoutWidgetsTakesClicksAndKeys)
{
    WindowPad window;
    window.resize(120, 80);
    window.show();
    ASSERT_TRUE(global(QStringLiteral("mouseClick"), {object(&window)})) << qPrintable(context.lastError());
    ASSERT_TRUE(global(QStringLiteral("mouseClick"), {object(&window), 0, 0}));
    // With no position the press goes to the centre of 120 by 80, (59, 39), as with a widget.
    EXPECT_EQ(window.presses, (std::vector<QPoint>{QRect(0, 0, 120, 80).center(), QPoint(0, 0)}));
    // The text mixes plain characters with key combinations in angle brackets.
    ASSERT_TRUE(global(QStringLiteral("type"), {object(&window), QStringLiteral("a<Ctrl+B>")})) << qPrintable(context.lastError());
    // The modifier key goes down first, as on a keyboard.
    EXPECT_EQ(window.keys, (std::vector<int>{Qt::Key_A, Qt::Key_Control | int(Qt::ControlModifier),
                                             Qt::Key_B | int(Qt::ControlModifier)}));
}

// name becomes the test's suffix; before is the starting text, typed goes to type(), and after is
// the text expected.
struct TypeCase
{
    const char *name;
    const char *before;
    const char *typed;
    const char *after;
};

class TypeTest : public InputHandlersTest, public ::testing::WithParamInterface<TypeCase>
{
};

TEST_P(TypeTest, TypingIntoALineEditGivesTheText)
{
    const TypeCase &c = GetParam();
    QLineEdit edit(QString::fromUtf8(c.before));
    edit.show();
    ASSERT_TRUE(global(QStringLiteral("type"), {object(&edit), QString::fromUtf8(c.typed)})) << qPrintable(context.lastError());
    EXPECT_EQ(edit.text(), QString::fromUtf8(c.after));
}

// The generator returns each case's name as its test name, so every name must be unique and a
// valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypeTest,
    ::testing::Values(TypeCase{"Plain", "", "Ann", "Ann"}, TypeCase{"AppendsAtTheCursor", "Ann", " Lee", "Ann Lee"},
                      TypeCase{"CtrlAReplacesAll", "old text", "<Ctrl+A>new", "new"},
                      TypeCase{"Backspace", "", "abc<Backspace>", "ab"},
                      TypeCase{"LeftThenInsert", "", "ac<Left>b", "abc"},
                      TypeCase{"ShiftHomeSelects", "", "abc<Shift+Home>x", "x"},
                      TypeCase{"HomeAndDelete", "", "xabc<Home><Delete>", "abc"},
                      TypeCase{"SpaceKeyTypesASpace", "", "a<Space>b", "a b"},
                      TypeCase{"ShiftLetterTypesCapital", "", "<Shift+A>b", "Ab"},
                      TypeCase{"LiteralBrackets", "", "a < b, <<Tab>", "a < b, <Tab>"},
                      TypeCase{"NonLatin", "", "Grüße 日本", "Grüße 日本"},
                      TypeCase{"ReturnTypesNothing", "", "a<Return>b", "ab"}),
    [](const ::testing::TestParamInfo<TypeCase> &param) { return std::string(param.param.name); });

TEST_F(InputHandlersTest, KeyPressSendsOneNamedKey)
{
    QLineEdit edit(QStringLiteral("some text"));
    edit.show();
    QSignalSpy returned(&edit, &QLineEdit::returnPressed);
    // Return emits returnPressed once, Ctrl+A then selects the whole text, and Delete removes the
    // selection.
    ASSERT_TRUE(global(QStringLiteral("keyPress"), {object(&edit), QStringLiteral("Return")}));
    EXPECT_EQ(returned.count(), 1);
    ASSERT_TRUE(global(QStringLiteral("keyPress"), {object(&edit), QStringLiteral("Ctrl+A")}));
    EXPECT_EQ(edit.selectedText(), QStringLiteral("some text"));
    ASSERT_TRUE(global(QStringLiteral("keyPress"), {object(&edit), QStringLiteral("Delete")}));
    EXPECT_EQ(edit.text(), QString());
    // Written the way type() takes special keys, too.
    edit.setText(QStringLiteral("x"));
    ASSERT_TRUE(global(QStringLiteral("keyPress"), {object(&edit), QStringLiteral("<Ctrl+A>")}));
    ASSERT_TRUE(global(QStringLiteral("keyPress"), {object(&edit), QStringLiteral("<Delete>")}));
    EXPECT_EQ(edit.text(), QString());
}

// A calculator whose keys are buttons with shortcuts, beside an action and a QShortcut of its
// window: what a key press reaches only through Qt's shortcut handling.
class Calculator : public QWidget
{
public:
    // Each digit and operator is a button reached only through its shortcut; Escape clears by an
    // action, and Ctrl+N negates by a window shortcut.
    Calculator()
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(display);
        for (const char *key : {"6", "7", "*", "="}) {
            auto *button = new QPushButton(QString::fromLatin1(key), this);
            button->setShortcut(QKeySequence(QString::fromLatin1(key)));
            // No button takes the focus, so the typed keys reach them only through their
            // shortcuts.
            button->setFocusPolicy(Qt::NoFocus);
            // The button's text is the key passed on, e.g. "*".
            QObject::connect(button, &QPushButton::clicked, this, [this, button] { pressed(button->text()); });
            layout->addWidget(button);
        }
        auto *clear = new QAction(this);
        clear->setShortcut(QKeySequence(Qt::Key_Escape));
        QObject::connect(clear, &QAction::triggered, this, [this] { display->setText(QStringLiteral("0")); });
        addAction(clear);
        auto *negate = new QShortcut(QKeySequence(QStringLiteral("Ctrl+N")), this);
        QObject::connect(negate, &QShortcut::activated, this, [this] { display->setText(QLatin1Char('-') + display->text()); });
    }
    // Built before the constructor body runs; adding it to the layout makes it a child of the
    // calculator.
    QLabel *display = new QLabel(QStringLiteral("0"));

private:
    void pressed(const QString &key)
    {
        if (key == QLatin1String("=")) {
            const QStringList factors = m_entry.split(QLatin1Char('*'));
            // The entry "66*7" splits into 66 and 7 and shows 462; a missing factor reads as
            // empty, so as 0.
            display->setText(QString::number(factors.value(0).toInt() * factors.value(1).toInt()));
            m_entry.clear();
            return;
        }
        m_entry += key;
        display->setText(m_entry);
    }
    QString m_entry;
};

TEST_F(InputHandlersTest, KeysReachTheShortcutsOfButtonsActionsAndTheWindow)
{
    Calculator calculator;
    calculator.show();
    // A window the window system has not made active: a headless compositor never does.
    QApplication::setActiveWindow(nullptr);
    // A button clicks its shortcut's key late and ignores it meanwhile: the second 6 counts.
    ASSERT_TRUE(global(QStringLiteral("type"), {object(&calculator), QStringLiteral("66*7=")})) << qPrintable(context.lastError());
    EXPECT_EQ(calculator.display->text(), QStringLiteral("462"));
    // The QShortcut prefixes "-" to the display, giving "-462".
    ASSERT_TRUE(global(QStringLiteral("keyPress"), {object(&calculator), QStringLiteral("Ctrl+N")}));
    EXPECT_EQ(calculator.display->text(), QStringLiteral("-462"));
    // Sent to the label, a child; Escape still reaches the window's action and resets the display
    // to "0".
    ASSERT_TRUE(global(QStringLiteral("keyPress"), {object(calculator.display), QStringLiteral("Escape")}));
    EXPECT_EQ(calculator.display->text(), QStringLiteral("0"));
}

TEST_F(InputHandlersTest, EscapeAndReturnReachADialogsRejectAndDefaultButton)
{
    // A fresh dialog for each key, as either key closes it: Escape rejects it, Return clicks the
    // default OK, which accepts it.
    for (const char *key : {"Escape", "Return"}) {
        QDialog dialog;
        auto *edit = new QLineEdit(&dialog);
        auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(edit);
        layout->addWidget(ok);
        dialog.show();
        // The keys must work without an active window, as in the calculator test.
        QApplication::setActiveWindow(nullptr);
        ASSERT_TRUE(global(QStringLiteral("keyPress"), {object(edit), QString::fromLatin1(key)}));
        EXPECT_FALSE(dialog.isVisible()) << key;
        EXPECT_EQ(dialog.result(), QLatin1String(key) == QLatin1String("Return") ? QDialog::Accepted : QDialog::Rejected) << key;
    }
}

TEST_F(InputHandlersTest, ActionsScrollAWidgetInAScrollAreaIntoViewFirst)
{
    QScrollArea area;
    auto *sheet = new QWidget;
    auto *layout = new QVBoxLayout(sheet);
    auto *edit = new QLineEdit;
    auto *button = new QPushButton(QStringLiteral("Far"));
    layout->addWidget(edit);
    // The spacing puts the button about 2000 pixels below the 150 pixel high area, out of view at
    // the start.
    layout->addSpacing(2000);
    layout->addWidget(button);
    area.setWidget(sheet);
    area.resize(200, 150);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    // Its centre, where a click aims, in the viewport.
    const auto shown = [&](QWidget *widget) {
        return area.viewport()->rect().contains(widget->mapTo(area.viewport(), widget->rect().center()));
    };
    QSignalSpy clicked(button, &QPushButton::clicked);
    ASSERT_TRUE(global(QStringLiteral("clickButton"), {object(button)})) << qPrintable(context.lastError());
    EXPECT_EQ(clicked.count(), 1);
    // After the click the button's centre is inside the viewport; typing into the edit then
    // scrolls it back into view.
    EXPECT_TRUE(shown(button));
    ASSERT_TRUE(global(QStringLiteral("type"), {object(edit), QStringLiteral("near")})) << qPrintable(context.lastError());
    EXPECT_EQ(edit->text(), QStringLiteral("near"));
    EXPECT_TRUE(shown(edit));
}

TEST_F(InputHandlersTest, ActionsScrollTheCellOfAWidgetInAnItemViewIntoViewFirst)
{
    QTableWidget table(100, 1);
    auto *button = new QPushButton(QStringLiteral("Row 90"));
    // A button that takes the focus would have its view scroll to it on the press.
    button->setFocusPolicy(Qt::NoFocus);
    table.setCellWidget(90, 0, button);
    table.resize(200, 150);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    QSignalSpy clicked(button, &QPushButton::clicked);
    ASSERT_TRUE(global(QStringLiteral("clickButton"), {object(button)})) << qPrintable(context.lastError());
    EXPECT_EQ(clicked.count(), 1);
    // The cell holding the button must be in the viewport after the click.
    EXPECT_TRUE(table.viewport()->rect().contains(table.visualRect(table.model()->index(90, 0)).center()));
}

TEST_F(InputHandlersTest, AClickOnAnItemObjectSelectsItsCell)
{
    QTableWidget table(3, 2);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column)
            table.setItem(row, column, new QTableWidgetItem(QStringLiteral("r%1c%2").arg(row).arg(column)));
    table.show();
    // A ViewItem stands for the cell at row 2, column 1 as an object of its own, parented to the
    // table.
    ViewItem cell(&table, table.model()->index(2, 1), &table);
    ASSERT_TRUE(global(QStringLiteral("mouseClick"), {object(&cell)})) << qPrintable(context.lastError());
    EXPECT_EQ(table.currentRow(), 2);
    EXPECT_EQ(table.currentColumn(), 1);
    // A position is relative to the cell.
    ViewItem first(&table, table.model()->index(0, 0), &table);
    // (1, 1) is one pixel in from the cell's top-left, not the table's.
    ASSERT_TRUE(global(QStringLiteral("mouseClick"), {object(&first), 1, 1})) << qPrintable(context.lastError());
    EXPECT_EQ(table.currentRow(), 0);
    EXPECT_EQ(table.currentColumn(), 0);
}

TEST_F(InputHandlersTest, ClickItemSelectsTheItemWithTheText)
{
    QListWidget list;
    list.addItems({QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")});
    list.show();
    ASSERT_TRUE(global(QStringLiteral("clickItem"), {object(&list), QStringLiteral("beta")})) << qPrintable(context.lastError());
    EXPECT_EQ(list.currentRow(), 1);
    ASSERT_EQ(list.selectedItems().size(), 1);
    EXPECT_EQ(list.selectedItems().first()->text(), QStringLiteral("beta"));

    QTableWidget table(3, 2);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column)
            table.setItem(row, column, new QTableWidgetItem(QStringLiteral("r%1c%2").arg(row).arg(column)));
    table.show();
    // "r2c1" is the text of row 2, column 1, so clickItem also searches the columns of a table.
    ASSERT_TRUE(global(QStringLiteral("clickItem"), {object(&table), QStringLiteral("r2c1")})) << qPrintable(context.lastError());
    EXPECT_EQ(table.currentRow(), 2);
    EXPECT_EQ(table.currentColumn(), 1);
}

TEST_F(InputHandlersTest, ClickItemOpensTheBranchesOfATreeToReachAChild)
{
    QTreeWidget tree;
    auto *parent = new QTreeWidgetItem(&tree, {QStringLiteral("fruit")});
    auto *child = new QTreeWidgetItem(parent, {QStringLiteral("apple")});
    tree.show();
    // The child starts hidden in a closed branch.
    ASSERT_FALSE(parent->isExpanded());
    ASSERT_TRUE(global(QStringLiteral("clickItem"), {object(&tree), QStringLiteral("apple")})) << qPrintable(context.lastError());
    EXPECT_EQ(tree.currentItem(), child);
}

// The same order as waitForObjectItem: a row's children come before the rows below it.
TEST_F(InputHandlersTest, ClickItemTakesAChildBeforeALaterRowOfTheSameText)
{
    QTreeWidget tree;
    auto *parent = new QTreeWidgetItem(&tree, {QStringLiteral("fruit")});
    auto *child = new QTreeWidgetItem(parent, {QStringLiteral("apple")});
    // A top-level row with the same text, below the parent that holds the first match.
    new QTreeWidgetItem(&tree, {QStringLiteral("apple")});
    tree.show();
    ASSERT_TRUE(global(QStringLiteral("clickItem"), {object(&tree), QStringLiteral("apple")})) << qPrintable(context.lastError());
    EXPECT_EQ(tree.currentItem(), child);
}

TEST_F(InputHandlersTest, ActivateItemInAListActivatesIt)
{
    QListWidget list;
    list.addItems({QStringLiteral("one"), QStringLiteral("two")});
    list.show();
    QStringList activated;
    // In a list, activateItem shows as a double click on the item.
    QObject::connect(&list, &QListWidget::itemDoubleClicked, [&activated](QListWidgetItem *item) { activated << item->text(); });
    ASSERT_TRUE(global(QStringLiteral("activateItem"), {object(&list), QStringLiteral("two")}));
    EXPECT_EQ(activated, QStringList{QStringLiteral("two")});
}

TEST_F(InputHandlersTest, ActivateItemOnAMenuBarTriggersTheEntryOfAPath)
{
    QMainWindow window;
    QMenu *file = window.menuBar()->addMenu(QStringLiteral("&File"));
    // The entry's text carries "&" and a tab before its shortcut, yet the path below names it only
    // "Save".
    QAction *save = file->addAction(QStringLiteral("&Save\tCtrl+S"));
    QMenu *recent = file->addMenu(QStringLiteral("Recent"));
    QAction *first = recent->addAction(QStringLiteral("first.txt"));
    window.resize(300, 200);
    window.show();
    QSignalSpy saved(save, &QAction::triggered);
    QSignalSpy opened(first, &QAction::triggered);

    // A path names the entries from the bar down, separated by '|'.
    ASSERT_TRUE(global(QStringLiteral("activateItem"), {object(window.menuBar()), QStringLiteral("File|Save")}))
        << qPrintable(context.lastError());
    EXPECT_EQ(saved.count(), 1);
    EXPECT_FALSE(file->isVisible()) << "the menu closes after the entry was chosen";

    ASSERT_TRUE(global(QStringLiteral("activateItem"), {object(window.menuBar()), QStringLiteral("File|Recent|first.txt")}))
        << qPrintable(context.lastError());
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(saved.count(), 1);
    EXPECT_FALSE(recent->isVisible()) << "the submenu closes";
    EXPECT_FALSE(file->isVisible()) << "and so does the menu it opened from";

    // From an open menu rather than the bar: the path's root closes as well.
    file->popup(QPoint(10, 10));
    ASSERT_TRUE(global(QStringLiteral("activateItem"), {object(file), QStringLiteral("Recent|first.txt")}))
        << qPrintable(context.lastError());
    EXPECT_EQ(opened.count(), 2);
    EXPECT_FALSE(recent->isVisible());
    EXPECT_FALSE(file->isVisible());

    // A missing entry is refused by name, and so is a disabled one; neither triggers its action.
    EXPECT_FALSE(global(QStringLiteral("activateItem"), {object(window.menuBar()), QStringLiteral("File|Print")}));
    EXPECT_TRUE(context.lastError().contains(QLatin1String("no entry 'Print'"))) << qPrintable(context.lastError());
    save->setEnabled(false);
    EXPECT_FALSE(global(QStringLiteral("activateItem"), {object(window.menuBar()), QStringLiteral("File|Save")}));
    EXPECT_TRUE(context.lastError().contains(QLatin1String("disabled"))) << qPrintable(context.lastError());
}

TEST_F(InputHandlersTest, ARightClickAsksForTheContextMenuAtItsPoint)
{
    QWidget widget;
    widget.setContextMenuPolicy(Qt::CustomContextMenu);
    widget.resize(200, 100);
    widget.show();
    QSignalSpy requested(&widget, &QWidget::customContextMenuRequested);
    // The arguments are x, y, no modifiers and the right button; the widget asks for its custom
    // context menu at that point.
    ASSERT_TRUE(global(QStringLiteral("mouseClick"), {object(&widget), 30, 40, 0, int(Qt::RightButton)}));
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested.at(0).at(0).toPoint(), QPoint(30, 40));
    ASSERT_TRUE(global(QStringLiteral("mouseClick"), {object(&widget), 30, 40, 0, int(Qt::LeftButton)}));
    EXPECT_EQ(requested.count(), 1) << "a left click asks for none";
}

TEST_F(InputHandlersTest, CloseWindowClosesTheObjectsWindow)
{
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("in it"), &window);
    window.show();
    // The target is a child, yet its top-level window is the one closed.
    ASSERT_TRUE(global(QStringLiteral("closeWindow"), {object(button)}));
    EXPECT_FALSE(window.isVisible());
}

TEST_F(InputHandlersTest, MouseDragMovesASliderAndScrollTurnsIt)
{
    QSlider slider(Qt::Horizontal);
    slider.setRange(0, 100);
    slider.resize(200, 30);
    slider.show();
    ASSERT_EQ(slider.value(), 0);
    // The handle sits at the left end; dragging it half way moves the value about half way.
    ASSERT_TRUE(global(QStringLiteral("mouseDrag"), {object(&slider), 3, 15, 100, 0})) << qPrintable(context.lastError());
    EXPECT_GT(slider.value(), 30);
    EXPECT_LT(slider.value(), 70);

    const int dragged = slider.value();
    // A distance of 2 in the short form raises the value; the three-argument form with -1 lowers
    // it.
    ASSERT_TRUE(global(QStringLiteral("scroll"), {object(&slider), 2})) << qPrintable(context.lastError());
    EXPECT_GT(slider.value(), dragged);
    const int scrolled = slider.value();
    ASSERT_TRUE(global(QStringLiteral("scroll"), {object(&slider), 0, -1, 0}));
    EXPECT_LT(slider.value(), scrolled);
}

TEST_F(InputHandlersTest, WrongArgumentsAreRefusedWithALastErrorAndSendNothing)
{
    QPushButton button(QStringLiteral("OK"));
    button.resize(80, 30);
    button.show();
    QPushButton hidden(QStringLiteral("hidden"));
    QLineEdit edit;
    edit.show();
    QListWidget list;
    list.addItem(QStringLiteral("only"));
    list.show();
    QObject plain;
    QSignalSpy clicked(&button, &QPushButton::clicked);
    struct Case
    {
        const char *name;
        QString function;
        QVariantList arguments;
        const char *errorPart;
    };
    // In "no such button", 3 is the left and right buttons together, not one button; in "bad
    // modifiers", 1 is no modifier flag.
    const Case cases[] = {
        {"hidden widget", QStringLiteral("clickButton"), {object(&hidden)}, "is not visible"},
        {"not a button", QStringLiteral("clickButton"), {object(&edit)}, "QLineEdit is not a button"},
        {"no widget", QStringLiteral("mouseClick"), {object(&plain)}, "neither a widget, a window nor a Qt Quick item"},
        {"point outside", QStringLiteral("mouseClick"), {object(&button), 500, 5}, "outside"},
        {"negative point", QStringLiteral("mouseClick"), {object(&button), -1, 5}, "outside"},
        {"no such button", QStringLiteral("mouseClick"), {object(&button), 5, 5, 0, 3}, "no mouse button"},
        {"bad modifiers", QStringLiteral("mouseClick"), {object(&button), 5, 5, 1, 1}, "no combination of keyboard modifiers"},
        {"number for object", QStringLiteral("clickButton"), {5}, "must be an application object"},
        {"text for number", QStringLiteral("mouseClick"), {object(&button), QStringLiteral("left"), 5}, "must be a number"},
        {"unknown key in text", QStringLiteral("type"), {object(&edit), QStringLiteral("a<Entr>")}, "Unknown key <Entr>"},
        {"unknown key", QStringLiteral("keyPress"), {object(&edit), QStringLiteral("Ctrl+Nothing")}, "Unknown key"},
        {"missing item", QStringLiteral("clickItem"), {object(&list), QStringLiteral("other")}, "has no item 'other'"},
        {"item of no view", QStringLiteral("clickItem"), {object(&button), QStringLiteral("x")}, "is no item view"},
        {"activate on a button", QStringLiteral("activateItem"), {object(&button), QStringLiteral("x")}, "neither an item view nor a menu"},
        {"scroll nowhere", QStringLiteral("scroll"), {object(&button), 0}, "distance other than 0"},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(global(c.function, c.arguments)) << c.name;
        // Every error text starts with the function's name and ": ".
        EXPECT_TRUE(context.lastError().startsWith(c.function + QLatin1String(": "))) << c.name << ": " << qPrintable(context.lastError());
        EXPECT_TRUE(context.lastError().contains(QLatin1String(c.errorPart))) << c.name << ": " << qPrintable(context.lastError());
    }
    // None of the refused calls clicked the button or typed into the edit.
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_TRUE(edit.text().isEmpty());

    // A call the hook cannot place at all: no such form, or a count no form takes.
    EXPECT_EQ(value(QStringLiteral("invoke"), {0, 999}).toList().value(1).toString(), context.lastError());
    EXPECT_TRUE(context.lastError().contains(QLatin1String("no global function with id 999")));
    // The clickButton form takes one argument, and none is given.
    EXPECT_EQ(value(QStringLiteral("invoke"), {0, formId(QStringLiteral("clickButton"), 1)}).toList().value(1).toString(),
              context.lastError());
    EXPECT_TRUE(context.lastError().contains(QLatin1String("takes 1 arguments, 0 given")));
    // A success clears the last error, so that the runner does not take it for a failure.
    EXPECT_TRUE(global(QStringLiteral("clickButton"), {object(&button)}));
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(InputHandlersTest, InputForAWidgetGoneBeforeTheEventsGoOutIsDropped)
{
    auto *button = new QPushButton(QStringLiteral("OK"));
    button->show();
    // Built by hand, as the button has to be deleted between the call and its answer.
    ArgumentList message{0, formId(QStringLiteral("clickButton"), 1), idOf(context.reference(button))};
    std::optional<HookCallResult> answer;
    // The callback form of call: the answer arrives once the events have been handled, not when
    // call returns.
    context.dispatcher().call(HookRequest{-1, QStringLiteral("invoke"), message},
                              [&answer](const HookCallResult &result) { answer = result; });
    EXPECT_FALSE(answer) << "the answer waits for the events";
    delete button;
    flush(); // nothing to crash on
    flush();
    // Both rounds of events have run, and the answer still comes, empty and with no error.
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value(), context.noObjectReply());
    EXPECT_TRUE(context.lastError().isEmpty());
}

// Shows a modal dialog of its own from a click, as a "Really quit?" button does.
class AskingButton : public QPushButton
{
public:
    AskingButton()
        : QPushButton(QStringLiteral("Ask"))
    {
        // exec() runs its own event loop, so closed counts up only once the dialog has closed.
        connect(this, &QPushButton::clicked, this, [this] {
            dialog = new QDialog(this);
            dialog->setModal(true);
            dialog->exec();
            ++closed;
        });
    }
    QDialog *dialog = nullptr;
    int closed = 0;
};

TEST_F(InputHandlersTest, AClickThatOpensAModalDialogIsAnsweredWhileTheDialogIsOpen)
{
    AskingButton button;
    button.show();
    ArgumentList message{0, formId(QStringLiteral("clickButton"), 1), idOf(context.reference(&button))};
    int answers = 0;
    bool dialogShownAtTheAnswer = false;
    // The callback runs inside the dialog's loop, while the click is still running.
    context.dispatcher().call(HookRequest{-1, QStringLiteral("invoke"), message}, [&](const HookCallResult &result) {
        ++answers;
        EXPECT_EQ(result.value(), context.noObjectReply());
        dialogShownAtTheAnswer = button.dialog && button.dialog->isVisible();
        // The runner's next request arrives through the dialog's loop; closing it here
        // stands for one that clicks its button.
        if (button.dialog)
            button.dialog->reject();
    });
    // Bounded to 100 rounds, so a dialog that never closes fails the test instead of hanging it.
    for (int turn = 0; turn < 100 && button.closed == 0; ++turn)
        flush();
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(dialogShownAtTheAnswer);
    EXPECT_EQ(button.closed, 1);
    flush();
    EXPECT_EQ(answers, 1) << "one answer only, also once the click has returned";
}

// A static bound method needs no event loop: its value comes in the answer.
TEST_F(InputHandlersTest, AStaticBoundMethodAnswersWithItsValue)
{
    QWidget window;
    auto *edit = new QLineEdit(&window);
    window.show();
    edit->setFocus();
    // Static bound methods are found by name and argument count, as forms are.
    const auto statics = QtBindings::instance().staticMethods();
    const auto id = [&](const QString &name, int arguments) {
        for (const QtBindings::Method *method : statics) {
            if (method->name == name && method->argumentTypes.size() == arguments)
                return method->id;
        }
        ADD_FAILURE() << "no static " << qPrintable(name);
        return -1;
    };
    QApplication::setActiveWindow(&window);
    // With the window active, focusWidget answers a reference to the focused edit.
    const QVariant focus = value(QStringLiteral("invoke"), {0, id(QStringLiteral("focusWidget"), 0)});
    EXPECT_EQ(context.objects().object(idOf(focus)), edit) << focus.toString().toStdString();
    // Both coordinates become int primitives; -5000, -5000 lies far off any screen.
    const QVector<int> point = argumentIds({-5000, -5000});
    const QVariant nothing = value(QStringLiteral("invoke"), {0, id(QStringLiteral("widgetAt"), 2), point.at(0), point.at(1)});
    EXPECT_EQ(nothing, context.noObjectReply()) << "no widget is no object";
    EXPECT_TRUE(context.lastError().isEmpty()) << qPrintable(context.lastError());
}

// The runner drops announcements that come before its bulk read of the classes, and says
// "initDone" both on registration and after that read: only the second brings the globals.
TEST_F(InputHandlersTest, InitDoneAfterTheClassesWereReadAnnouncesEveryFormAsAMethodRecordOnce)
{
    // Counts the global methods announced so far in everything the peer has sent.
    const auto announcedCount = [this] {
        return std::count_if(peer.sent.begin(), peer.sent.end(), [](const Testing::RecordingPeer::Sent &sent) {
            return sent.name == QLatin1String("registerGlobalMethod");
        });
    };
    // This initDone comes before the class reading, so it must announce nothing.
    context.dispatcher().send(HookRequest{-1, QStringLiteral("initDone"), {}});
    QTimer early;
    // Referencing a QTimer makes its class pending; announcePendingClasses must still send
    // nothing.
    context.reference(&early);
    context.announcePendingClasses();
    EXPECT_TRUE(peer.sent.empty()) << "nothing is announced before the runner has read the classes";

    // The runner's bulk reading of namespaces and classes; only after it does initDone announce.
    value(QStringLiteral("allNamespaces"));
    value(QStringLiteral("allClasses"));
    context.dispatcher().send(HookRequest{-1, QStringLiteral("initDone"), {}});
    const auto once = announcedCount();
    context.dispatcher().send(HookRequest{-1, QStringLiteral("initDone"), {}});
    EXPECT_EQ(announcedCount(), once) << "a second initDone without a new reading announces nothing";
    std::vector<std::unique_ptr<Method>> announced;
    for (const Testing::RecordingPeer::Sent &sent : peer.sent) {
        if (sent.name != QLatin1String("registerGlobalMethod"))
            continue;
        // Each announcement is [application id, serialized Method].
        ASSERT_EQ(sent.args.size(), 2);
        EXPECT_EQ(sent.args.at(0).toInt(), peer.applicationId());
        RecordReader reader(sent.args.at(1).toByteArray());
        auto method = std::make_unique<Method>();
        ASSERT_TRUE(method->readObject(reader)) << qPrintable(reader.errorText());
        announced.push_back(std::move(method));
    }
    // The forms, then the static bound methods as ClassName.method.
    ASSERT_EQ(int(announced.size()), globals.formCount() + QtBindings::instance().staticMethods().size());
    for (int id = 0; id < globals.formCount(); ++id) {
        // Forms keep their order, so the method id equals the form id.
        EXPECT_EQ(announced[size_t(id)]->id(), id);
        EXPECT_EQ(announced[size_t(id)]->name(), globals.form(id).name);
        EXPECT_EQ(announced[size_t(id)]->arguments().size(), globals.form(id).kinds.size());
    }
    QStringList names;
    for (const auto &method : announced)
        names << method->toString();
    // The announced form of mouseClick with a position reads as this signature.
    EXPECT_TRUE(names.contains(QStringLiteral("void mouseClick(QObject* object, int x, int y)"))) << qPrintable(names.join(QLatin1Char('\n')));
    const auto focusWidget = std::find_if(announced.begin(), announced.end(), [](const std::unique_ptr<Method> &method) {
        return method->name() == QLatin1String("QApplication.focusWidget");
    });
    ASSERT_NE(focusWidget, announced.end()) << qPrintable(names.join(QLatin1Char('\n')));
    EXPECT_TRUE((*focusWidget)->isStatic());
    // The static method's id lies in the bound range, apart from the form ids.
    EXPECT_TRUE(QtBindings::isBoundId((*focusWidget)->id()));

    // Classes first seen after the reading are announced.
    peer.sent.clear();
    Testing::Gauge gauge;
    context.reference(&gauge);
    context.announcePendingClasses();
    bool classesAnnounced = false;
    for (const Testing::RecordingPeer::Sent &sent : peer.sent)
        classesAnnounced |= sent.name == QLatin1String("registerClasses");
    // A class first seen after the reading goes out as registerClasses.
    EXPECT_TRUE(classesAnnounced);
}

// What a recording writes for a combo box, a tab and a spin box's arrows replays without a
// position: the entry chosen from the popup (activated() as for a user's choice), the tab
// by its text, the arrows as arrow keys.
TEST_F(InputHandlersTest, ChoicesReplayByTheirTexts)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *combo = new QComboBox;
    combo->setObjectName(QStringLiteral("style"));
    combo->addItems({QStringLiteral("Windows"), QStringLiteral("Fusion"), QStringLiteral("Plastique")});
    // Narrower than the popup's first layout of its entries, which a click on an entry's
    // centre would miss.
    combo->setFixedWidth(90);
    auto *tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("pages"));
    tabs->addTab(new QWidget, QStringLiteral("&General"));
    // "&&" shows one "&", so the tab reads "Fonts & Colors"; "&General" reads "General".
    tabs->addTab(new QWidget, QStringLiteral("Fonts && Colors"));
    auto *spin = new QSpinBox;
    spin->setValue(5);
    layout->addWidget(combo);
    layout->addWidget(tabs);
    layout->addWidget(spin);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // activated(int) is the signal of a user's choice, which a replay must emit.
    QSignalSpy activated(combo, QOverload<int>::of(&QComboBox::activated));

    ASSERT_TRUE(global(QStringLiteral("clickItem"), {object(combo), QStringLiteral("Plastique")})) << qPrintable(context.lastError());
    EXPECT_EQ(combo->currentText(), QStringLiteral("Plastique"));
    EXPECT_EQ(activated.count(), 1);
    // The combo's popup is closed again after the choice.
    EXPECT_FALSE(combo->view()->isVisible());
    ASSERT_TRUE(global(QStringLiteral("clickTab"), {object(tabs), QStringLiteral("Fonts & Colors")})) << qPrintable(context.lastError());
    EXPECT_EQ(tabs->currentIndex(), 1);
    // The tab bar itself takes the same call as its tab widget.
    ASSERT_TRUE(global(QStringLiteral("clickTab"), {object(tabs->tabBar()), QStringLiteral("General")}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    // Up, Up, Down from 5 gives 6.
    ASSERT_TRUE(global(QStringLiteral("type"), {object(spin), QStringLiteral("<Up><Up><Down>")}));
    EXPECT_EQ(spin->value(), 6);

    const struct
    {
        const char *function;
        QObject *target;
        const char *text;
        const char *error;
    } refused[] = {
        {"clickItem", combo, "Motif", "QComboBox 'style' has no item 'Motif'"},
        {"clickTab", tabs, "Fonts", "QTabWidget 'pages' has no tab 'Fonts'"},
        {"clickTab", spin, "General", "QSpinBox is neither a tab widget nor a tab bar"},
    };
    for (const auto &r : refused) {
        EXPECT_FALSE(global(QString::fromLatin1(r.function), {object(r.target), QString::fromLatin1(r.text)})) << r.error;
        EXPECT_TRUE(context.lastError().contains(QLatin1String(r.error))) << qPrintable(context.lastError());
    }
    // A disabled tab is refused by name.
    tabs->setTabEnabled(1, false);
    EXPECT_FALSE(global(QStringLiteral("clickTab"), {object(tabs), QStringLiteral("Fonts & Colors")}));
    EXPECT_TRUE(context.lastError().contains(QLatin1String("The tab 'Fonts & Colors' of QTabWidget 'pages' is disabled")))
        << qPrintable(context.lastError());
    combo->setEnabled(false);
    EXPECT_FALSE(global(QStringLiteral("clickItem"), {object(combo), QStringLiteral("Fusion")}));
    // A disabled combo refuses the choice, so the text stays "Plastique".
    EXPECT_EQ(combo->currentText(), QStringLiteral("Plastique"));
}

} // namespace
} // namespace Pravik
