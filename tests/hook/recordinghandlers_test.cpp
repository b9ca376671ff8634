// Event recording in the hook: real (spontaneous) input on widgets becomes recorded events
// with names that find the same objects again, sent to the recorder as they happen.

#include "hooktestsupport.h"

#include "hook/eventrecording.h"
#include "hook/objectfinder.h"
#include "objectmodel/eventdata.h"
#include "objectmodel/recordreader.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace Pravik::Testing {
namespace {

// Each test gets a main window named "book" holding a line edit, a button, a two-row table and a
// File menu with an Export submenu, all shown and exposed before the test body runs, so recorded
// input lands on mapped widgets.
class Recording : public HookFixture
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QMainWindow>();
        window->setObjectName(QStringLiteral("book"));
        auto *central = new QWidget;
        auto *layout = new QVBoxLayout(central);
        edit = new QLineEdit;
        // One name carries a double quote, a backslash and a line feed, so whatever quoting a
        // recorded name needs is exercised by every event on this edit.
        edit->setObjectName(QStringLiteral("first \"name\"\\\nedit"));
        button = new QPushButton(QStringLiteral("OK"));
        table = new QTableWidget(2, 1);
        table->setObjectName(QStringLiteral("contacts"));
        table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Ann")));
        table->setItem(1, 0, new QTableWidgetItem(QStringLiteral("Bob")));
        // With no edit triggers the double click in the first test opens no cell editor and is
        // recorded as activateItem on the cell.
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        layout->addWidget(edit);
        layout->addWidget(button);
        layout->addWidget(table);
        window->setCentralWidget(central);
        fileMenu = window->menuBar()->addMenu(QStringLiteral("&File"));
        exportMenu = fileMenu->addMenu(QStringLiteral("E&xport"));
        // The ampersands and the text after the tab are display only: the recorded path is
        // File|Export|As CSV..., with neither the mnemonic marks nor the shortcut part.
        csv = exportMenu->addAction(QStringLiteral("As &CSV...\tCtrl+E"));
        window->resize(400, 400);
        window->show();
        // A fatal failure in SetUp makes gtest skip the test body, so no input is sent to a window
        // that never got exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Runs whatever the context registered for cleanup, after each test.
    void TearDown() override { context.runCleanups(); }

    // Both requests go as the owner connection (-1): the recorder id first, when one is given,
    // then the switch. A negative recorder leaves the id unset, so events go to the owner, as the
    // first test checks.
    void enable(bool on, int recorder = -1)
    {
        if (recorder >= 0) {
            ASSERT_TRUE(context.dispatcher().send(HookRequest{-1, QStringLiteral("setRecorderId"), {recorder}}));
        }
        ASSERT_TRUE(context.dispatcher().send(HookRequest{-1, QStringLiteral("setEventRecordingEnabled"), {on}}));
    }
    std::vector<EventData> events() const { return peer.recordedEvents(); }
    QStringList summary() const { return peer.recordedSummary(); }
    // Resolves a recorded name with a fresh ObjectFinder, as a replay would. A miss adds a failure
    // with the name and the finder's error and still returns null, so the caller's comparison
    // fails too.
    QObject *found(const EventData &event) const
    {
        QString error;
        QObject *object = ObjectFinder().find(event.objectName(), &error);
        EXPECT_NE(object, nullptr) << qPrintable(event.objectName()) << ": " << qPrintable(error);
        return object;
    }

    std::unique_ptr<QMainWindow> window;
    QLineEdit *edit = nullptr;
    QPushButton *button = nullptr;
    QTableWidget *table = nullptr;
    QMenu *fileMenu = nullptr;
    QMenu *exportMenu = nullptr;
    QAction *csv = nullptr;
};

// Typed text becomes one event per character; Shift+Tab and Ctrl+A become bracketed key names. The
// button click becomes clickButton, and the cell is named by its text. The Shift right click is
// kept as a mouseClick with button, modifiers and coordinates, named on the viewport.
TEST_F(Recording, UserActionsBecomeScriptEventsOnObjectsThatAreFoundAgain)
{
    enable(true);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("Ann"));
    QTest::keyClick(edit, Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::mouseClick(button, Qt::LeftButton);
    const QRect cell = table->visualItemRect(table->item(1, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseClick(table->viewport(), Qt::RightButton, Qt::ShiftModifier, QPoint(3, 4));

    EXPECT_EQ(summary(), (QStringList{"type|text=A", "type|text=n", "type|text=n", "type|text=<Shift+Tab>",
                                      "type|text=<Ctrl+A>", "clickButton|", "clickItem|item=Bob",
                                      "activateItem|item=Bob", "mouseClick|button=right,modifiers=Shift,x=3,y=4"}));
    // Indices into the nine events: 0 is the first typed key on the edit, 5 the button click, 6
    // the single click on the cell, 8 the right click.
    const std::vector<EventData> all = events();
    ASSERT_EQ(all.size(), 9u);
    // The name with quotes, a backslash and a line feed finds its object again.
    EXPECT_EQ(found(all.at(0)), edit);
    EXPECT_EQ(found(all.at(5)), button);
    EXPECT_EQ(found(all.at(6)), table);
    EXPECT_EQ(found(all.at(8)), table->viewport());
    // Each event carries application id 7, the same value the stop-record test gets back in
    // recordingSubmitted and asks isRegistered about.
    for (const EventData &event : all)
        EXPECT_EQ(event.applicationId(), 7);
    // Everything went to the owner: no recorder connection was named.
    for (const RecordingPeer::Sent &sent : peer.sent)
        EXPECT_EQ(sent.to, -1);
}

// Opening both popups by hand and clicking the entry in the submenu yields a single activateItem,
// named on the menu bar rather than on either menu. With recorder 12 set, the last message goes to
// 12.
TEST_F(Recording, AMenuEntryIsRecordedAsItsPathFromTheMenuBar)
{
    enable(true, 12);
    fileMenu->popup(window->mapToGlobal(QPoint(0, 0)));
    exportMenu->popup(window->mapToGlobal(QPoint(50, 50)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(exportMenu));
    QTest::mouseClick(exportMenu, Qt::LeftButton, {}, exportMenu->actionGeometry(csv).center());

    ASSERT_EQ(summary(), QStringList{"activateItem|item=File|Export|As CSV..."});
    EXPECT_EQ(found(events().at(0)), window->menuBar());
    EXPECT_EQ(peer.sent.back().to, 12);
}

TEST_F(Recording, AMenuEntryChosenWithTheKeyboardIsRecordedAsItsPath)
{
    QAction *close = fileMenu->addAction(QStringLiteral("&Close"));
    QSignalSpy closed(close, &QAction::triggered);
    QSignalSpy exported(csv, &QAction::triggered);
    enable(true);
    edit->setFocus();
    // Keys go to the open popup when there is one, else to the focus widget, as a keyboard would
    // deliver them. ASSERT_NE in this void lambda only returns from the lambda.
    const auto key = [](Qt::Key code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *popup = QApplication::activePopupWidget();
        QWidget *receiver = popup ? popup : QApplication::focusWidget();
        ASSERT_NE(receiver, nullptr);
        QTest::keyClick(receiver, code, modifiers);
    };
    // The menu bar's mnemonic, an arrow down to the entry, Return.
    key(Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(fileMenu->isVisible());
    key(Qt::Key_Down);
    ASSERT_EQ(fileMenu->activeAction(), close);
    key(Qt::Key_Return);
    // Mnemonics all the way into a submenu.
    key(Qt::Key_F, Qt::AltModifier);
    key(Qt::Key_X);
    ASSERT_TRUE(exportMenu->isVisible());
    key(Qt::Key_C);
    // Walked through and left: nothing chosen.
    key(Qt::Key_F, Qt::AltModifier);
    key(Qt::Key_Down);
    key(Qt::Key_Escape);
    key(Qt::Key_Escape);
    // Once no popup is left, the final 'a' reaches the edit and not a menu.
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
    edit->setFocus();
    key(Qt::Key_A);

    // The trigger counts show that each keyboard walk really chose its entry once. The summary
    // then shows only those two choices and the last 'a': the Alt, arrow, mnemonic and Escape keys
    // are not recorded as typing.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(exported.count(), 1);
    EXPECT_EQ(summary(), (QStringList{"activateItem|item=File|Close", "activateItem|item=File|Export|As CSV...", "type|text=a"}));
    ASSERT_EQ(events().size(), 3u);
    EXPECT_EQ(found(events().at(0)), window->menuBar());
}

// Covers four cases: a click before recording is switched on, the application's own click and sent
// key event, and real typing after recording is switched off again. None of them leaves an event.
TEST_F(Recording, NothingIsRecordedWhileOffOrForEventsTheApplicationMakesItself)
{
    QTest::mouseClick(button, Qt::LeftButton);
    enable(true);
    // Not spontaneous: the application's own doing, not the user's.
    button->click();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QCoreApplication::sendEvent(edit, &key);
    enable(false);
    QTest::keyClicks(edit, QStringLiteral("x"));
    EXPECT_EQ(summary(), QStringList());
}

TEST_F(Recording, StopRecordHandsInTheRecordingAndEndsIt)
{
    enable(true, 5);
    QTest::mouseClick(button, Qt::LeftButton);
    // After stopRecord the second click adds nothing, so exactly two messages are sent: the first
    // click's event, then recordingSubmitted to recorder 5 with application id 7.
    ASSERT_TRUE(context.dispatcher().send(HookRequest{-1, QStringLiteral("stopRecord"), {}}));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(peer.sent.size(), 2u);
    EXPECT_EQ(peer.sent.at(1).name, QStringLiteral("recordingSubmitted"));
    EXPECT_EQ(peer.sent.at(1).to, 5);
    ASSERT_EQ(peer.sent.at(1).args.size(), 1);
    EXPECT_EQ(peer.sent.at(1).args[0].toInt(), 7);
    EXPECT_EQ(value(QStringLiteral("isRegistered"), {7}), QVariant(true));
}

// One row: key code, modifiers as an int, the text the key event carries, and the string typedText
// must give for them.
struct TypedCase
{
    int key;
    int modifiers;
    const char *text;
    const char *typed;
};

// Printable text is kept as it is, even with Shift, and even a literal "<". Keys whose text is
// empty or a control character become a bracketed name with their modifiers. A lone modifier key
// gives an empty string, meaning nothing typed.
TEST(RecordingKeys, EachKeyIsTypedTextOrAKeyName)
{
    const TypedCase cases[] = {
        {Qt::Key_A, 0, "a", "a"},
        {Qt::Key_A, Qt::ShiftModifier, "A", "A"},
        {Qt::Key_Less, Qt::ShiftModifier, "<", "<"},
        {Qt::Key_Return, 0, "\r", "<Return>"},
        {Qt::Key_Tab, Qt::ShiftModifier, "", "<Shift+Tab>"},
        {Qt::Key_S, Qt::ControlModifier, "\x13", "<Ctrl+S>"},
        {Qt::Key_F5, 0, "", "<F5>"},
        {Qt::Key_Shift, Qt::ShiftModifier, "", ""},
    };
    for (const TypedCase &c : cases)
        EXPECT_EQ(EventRecording::typedText(c.key, c.modifiers, QString::fromLatin1(c.text)), QLatin1String(c.typed))
            << c.typed;
}

} // namespace
} // namespace Pravik::Testing

#include "hook/inputactions.h"

namespace Pravik::Testing {
namespace {

// The hook's own input actions are real input too: a test that drives the application
// while another connection records it is recorded like a user.
TEST_F(Recording, TheHooksInputActionsAreRecorded)
{
    enable(true);
    // A PreparedInput is checked with succeeded() and then performed by calling value(); the calls
    // here are recorded exactly as the user's clicks would be.
    const PreparedInput click = InputActions::clickButton(button);
    ASSERT_TRUE(click.succeeded());
    click.value()();
    const PreparedInput menu = InputActions::activateItem(window->menuBar(), QStringLiteral("File|Export|As CSV..."));
    ASSERT_TRUE(menu.succeeded());
    menu.value()();
    EXPECT_EQ(summary(), (QStringList{"clickButton|", "activateItem|item=File|Export|As CSV..."}));
}

TEST_F(Recording, KeysThatOnlyTriggerAShortcutAreRecordedAsTyped)
{
    int triggered = 0;
    auto *remove = new QAction(window.get());
    remove->setShortcut(QKeySequence::Delete);
    QObject::connect(remove, &QAction::triggered, [&triggered] { ++triggered; });
    window->addAction(remove);
    enable(true);
    // Delete is pressed on the table, then the string is typed into the edit, with <Ctrl+E> in it
    // standing for one key.
    for (const PreparedInput &input : {InputActions::keyPress(table, QStringLiteral("Delete")),
                                       InputActions::type(edit, QStringLiteral("ab<Ctrl+E>"))}) {
        ASSERT_TRUE(input.succeeded()) << qPrintable(input.errorText());
        input.value()();
    }
    // The window's action fires once, for the Delete pressed on the table.
    EXPECT_EQ(triggered, 1);
    // The table takes no Delete of its own; the line edit does, so it is no shortcut there.
    EXPECT_EQ(summary(), (QStringList{"type|text=<Del>", "type|text=a", "type|text=b", "type|text=<Ctrl+E>"}));
    ASSERT_FALSE(events().empty());
    // The Delete is named on the table, the widget it was pressed on, even though the window's
    // action handled it.
    EXPECT_EQ(found(events().front()), table);
}

} // namespace
} // namespace Pravik::Testing

#include <QComboBox>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QTabWidget>

namespace Pravik::Testing {
namespace {

// Widgets whose parts are no objects of their own (a combo's popup, a tab, a spin box's
// arrows) are recorded by what the user chose (inputhandlers_test replays such calls).
class RecordingChoices : public Recording
{
protected:
    void SetUp() override
    {
        Recording::SetUp();
        // The extra window is parented to the main window but owned by extras. Members of the
        // derived class are destroyed first, so it is deleted, and leaves the window's children,
        // before the window goes.
        auto *extra = new QWidget(window.get(), Qt::Window);
        extras.reset(extra);
        auto *layout = new QVBoxLayout(extra);
        combo = new QComboBox;
        combo->setObjectName(QStringLiteral("style"));
        combo->addItems({QStringLiteral("Windows"), QStringLiteral("Fusion"), QStringLiteral("Plastique")});
        tabs = new QTabWidget;
        tabs->setObjectName(QStringLiteral("pages"));
        tabs->addTab(new QWidget, QStringLiteral("&General"));
        // The doubled ampersand is a literal one, recorded as "Fonts & Colors"; the single one in
        // "&General" is a mnemonic.
        tabs->addTab(new QWidget, QStringLiteral("Fonts && Colors"));
        spin = new QSpinBox;
        spin->setObjectName(QStringLiteral("count"));
        spin->setValue(5);
        layout->addWidget(combo);
        layout->addWidget(tabs);
        layout->addWidget(spin);
        extra->resize(300, 300);
        extra->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(extra));
    }

    // Where a spin box draws an arrow, as its style lays it out.
    QPoint arrow(QStyle::SubControl part) const
    {
        // The option is filled as the spin box fills it for painting, so subControlRect gives the
        // arrow rectangles of the current style and the click hits the right arrow.
        QStyleOptionSpinBox option;
        option.initFrom(spin);
        option.rect = spin->rect();
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxEditField;
        option.frame = spin->hasFrame();
        return spin->style()->subControlRect(QStyle::CC_SpinBox, &option, part, spin).center();
    }

    std::unique_ptr<QWidget> extras;
    QComboBox *combo = nullptr;
    QTabWidget *tabs = nullptr;
    QSpinBox *spin = nullptr;
};

// The combo choice is named on the combo, not on its popup view. The tab click is named on the tab
// widget, not its tab bar. Each spin arrow is recorded as an Up or Down key typed on the spin box.
TEST_F(RecordingChoices, ComboTabAndSpinArrowsAreRecordedByWhatWasChosen)
{
    enable(true);
    QTest::mouseClick(combo, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(combo->view()->window()));
    const QRect entry = combo->view()->visualRect(combo->model()->index(1, 0));
    QTest::mouseClick(combo->view()->viewport(), Qt::LeftButton, {}, entry.center());
    // Closes the popup if it is still open, so the next clicks reach the tab bar and not a popup.
    combo->hidePopup();
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    QTest::mouseClick(spin, Qt::LeftButton, {}, arrow(QStyle::SC_SpinBoxUp));
    QTest::mouseClick(spin, Qt::LeftButton, {}, arrow(QStyle::SC_SpinBoxDown));

    EXPECT_EQ(summary(), (QStringList{"clickItem|item=Fusion", "clickTab|tab=Fonts & Colors", "type|text=<Up>",
                                      "type|text=<Down>"}));
    const std::vector<EventData> all = events();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(found(all.at(0)), combo);
    EXPECT_EQ(found(all.at(1)), tabs);
    EXPECT_EQ(found(all.at(2)), spin);
}

// A test that chooses through the hook while another connection records is recorded as the
// same calls.
TEST_F(RecordingChoices, TheHooksChoicesAreRecordedAsTheSameCalls)
{
    enable(true);
    for (const PreparedInput &input :
         {InputActions::clickItem(combo, QStringLiteral("Plastique"), std::nullopt, Qt::NoModifier, Qt::LeftButton),
          InputActions::clickTab(tabs, QStringLiteral("Fonts & Colors"))}) {
        ASSERT_TRUE(input.succeeded()) << qPrintable(input.errorText());
        input.value()();
    }
    // The current text confirms the prepared clickItem really chose the entry, not only that a
    // matching event was recorded.
    EXPECT_EQ(combo->currentText(), QStringLiteral("Plastique"));
    EXPECT_EQ(summary(), (QStringList{"clickItem|item=Plastique", "clickTab|tab=Fonts & Colors"}));
}

} // namespace
} // namespace Pravik::Testing
