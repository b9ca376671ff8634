/*
 * Drives the address book's MainWindow through real mouse and key events. Before each test the
 * fixture creates, shows and activates a new window. Helpers find widgets by objectName, trigger
 * actions, fill in the contact dialog and read table rows. After each dialog is dismissed,
 * deleteClosedWidgets runs so that dialog() sees only a live, visible dialog. The tests cover
 * adding, cancelling, editing through row activation, removing, saving and opening files, and the
 * question about unsaved changes on close. One test also checks every widget that the sample
 * suite's names.js names.
 */
#include "addressbook/mainwindow.h"

#include "addressbook/addressbookfile.h"
#include "addressbook/contactdialog.h"
#include "examples/widgetapplication.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "objectmodel/qtprinters.h"

#include <gtest/gtest.h>

#include <functional>

namespace AddressBook {
namespace {

using Pravik::deleteClosedWidgets;

class MainWindowTest : public ::testing::Test
{
protected:
    // Runs once per suite; the widget application must exist before any QWidget is created.
    static void SetUpTestSuite() { Pravik::ensureWidgetApplication(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // A new window for every test, so contacts, selection and the modified flag never carry
        // over from the previous test.
        m_window = std::make_unique<MainWindow>();
        m_window->show();
        // Shortcuts such as Delete only reach an active window.
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        m_table = m_window->findChild<QTableWidget *>(QStringLiteral("contactTable"));
        ASSERT_NE(m_table, nullptr);
    }

    void TearDown() override
    {
        // Nothing asks about unsaved changes once the window is gone.
        m_window.reset();
        // Deletes widgets that were closed but not yet destroyed, such as dialogs, so the next
        // test's findChild calls see none of them.
        deleteClosedWidgets();
    }

    // Fails when the action is missing or disabled, because triggering a disabled action does
    // nothing and a test could then pass without having done anything; an ASSERT here only returns
    // from this helper.
    void trigger(const char *actionName)
    {
        QAction *action = m_window->findChild<QAction *>(QLatin1String(actionName));
        ASSERT_NE(action, nullptr) << actionName;
        ASSERT_TRUE(action->isEnabled()) << actionName;
        action->trigger();
    }

    // The open contact dialog; null when none is open.
    ContactDialog *dialog() const
    {
        // findChild also finds a dialog that is closed but not yet deleted; the isVisible check
        // makes such a dialog count as none.
        ContactDialog *found = m_window->findChild<ContactDialog *>(QStringLiteral("contactDialog"));
        return found && found->isVisible() ? found : nullptr;
    }

    // edit and button dereference dialog() without checking it, so call them only while a dialog
    // is open.
    QLineEdit *edit(const char *objectName) const { return dialog()->findChild<QLineEdit *>(QLatin1String(objectName)); }
    QPushButton *button(const char *objectName) const
    {
        return dialog()->findChild<QPushButton *>(QLatin1String(objectName));
    }

    // Types into the open dialog like a user: select all, type.
    void fill(const char *objectName, const QString &text)
    {
        // Ctrl+A selects the field's current text so the typed text replaces it; with an empty
        // text the old content stays, only selected, so add() depends on the Add dialog opening
        // with empty fields.
        QLineEdit *field = edit(objectName);
        ASSERT_NE(field, nullptr) << objectName;
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    }

    // Goes through the whole Add flow and then waits for the window to be active again, so that
    // later shortcuts and key clicks reach it.
    void add(const Contact &contact)
    {
        trigger("addAction");
        ASSERT_NE(dialog(), nullptr);
        fill("firstNameEdit", contact.firstName);
        fill("lastNameEdit", contact.lastName);
        fill("emailEdit", contact.email);
        fill("phoneEdit", contact.phone);
        QTest::mouseClick(button("okButton"), Qt::LeftButton);
        deleteClosedWidgets();
        ASSERT_EQ(dialog(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get())) << "the window has the focus again";
    }

    QStringList row(int index) const
    {
        QStringList texts;
        for (int column = 0; column < m_table->columnCount(); ++column)
            texts << (m_table->item(index, column) ? m_table->item(index, column)->text() : QStringLiteral("<none>"));
        return texts;
    }

    // Sends the press and release that come before a real double click, then the double click and
    // its release; row activation needs this full sequence.
    static void doubleClick(QWidget *widget, const QPoint &position)
    {
        QTest::mousePress(widget, Qt::LeftButton, {}, position);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, position);
        QTest::mouseDClick(widget, Qt::LeftButton, {}, position);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, position);
    }

    // Dereferences the label without checking, so the window must always have a contactCountLabel.
    QString countText() const { return m_window->findChild<QLabel *>(QStringLiteral("contactCountLabel"))->text(); }

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;
    QTableWidget *m_table = nullptr;
    // Ann fills every field, Bob has no email and Cid has only names, so the tests cover empty
    // cells in different columns.
    const Contact m_ann{QStringLiteral("Ann"), QStringLiteral("Smith"), QStringLiteral("ann@example.com"),
                        QStringLiteral("555 0101")};
    const Contact m_bob{QStringLiteral("Bob"), QStringLiteral("Jones"), QString(), QStringLiteral("555 0102")};
    const Contact m_cid{QStringLiteral("Cid"), QStringLiteral("Moreau"), QString(), QString()};
};

// The sample suite's names.js names these widgets by type and objectName: a renamed widget
// must fail here, not only in a suite run against the real application.
TEST_F(MainWindowTest, EveryObjectOfTheSampleSuitesNamesExists)
{
    // SAMPLE_SUITE_DIR is a macro set when the test is built; it holds the sample suite's folder.
    QFile names(QStringLiteral(SAMPLE_SUITE_DIR "/shared/scripts/names.js"));
    ASSERT_TRUE(names.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(names.readAll());

    // Opening the Add dialog first creates the dialog's widgets as children of the window, so
    // findChild can check them too.
    trigger("addAction");
    ASSERT_NE(dialog(), nullptr);
    // Captures pairs written as type: "QPushButton", objectName: "okButton"; the type may contain
    // "::" for namespaced classes such as AddressBook::ContactDialog.
    const QRegularExpression name(QString::fromLatin1(R"re(type: "([\w:]+)", objectName: "(\w+)")re"));
    int checked = 0;
    for (auto match = name.globalMatch(text); match.hasNext(); ++checked) {
        const QRegularExpressionMatch found = match.next();
        const QString objectName = found.captured(2);
        // findChild searches only the window's children, so a name that belongs to the window
        // itself is compared directly.
        QObject *object = m_window->objectName() == objectName ? m_window.get() : m_window->findChild<QObject *>(objectName);
        ASSERT_NE(object, nullptr) << qPrintable(objectName);
        EXPECT_EQ(QString::fromLatin1(object->metaObject()->className()), found.captured(1)) << qPrintable(objectName);
    }
    // Requiring at least 13 matches makes the test fail, rather than pass having checked nothing,
    // when the pattern stops matching the text of names.js.
    EXPECT_GE(checked, 13);
}

TEST_F(MainWindowTest, AddsAContactThroughTheDialog)
{
    EXPECT_EQ(countText(), QStringLiteral("No contacts"));
    EXPECT_FALSE(m_window->isWindowModified());
    trigger("addAction");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("Add Contact"));
    EXPECT_FALSE(button("okButton")->isEnabled()) << "a contact needs a name";
    fill("lastNameEdit", QStringLiteral("   "));
    // A name made only of blanks keeps OK disabled, so the dialog trims names before it checks
    // them.
    EXPECT_FALSE(button("okButton")->isEnabled()) << "blanks are no name";
    fill("lastNameEdit", QStringLiteral("Smith"));
    EXPECT_TRUE(button("okButton")->isEnabled());
    fill("firstNameEdit", QStringLiteral("Ann"));
    // The blanks around the email are typed on purpose; the row at 326 shows them trimmed.
    fill("emailEdit", QStringLiteral(" ann@example.com "));
    // Return in a line edit presses the dialog's default button, which is OK here.
    QTest::keyClick(edit("emailEdit"), Qt::Key_Return);
    deleteClosedWidgets();

    EXPECT_EQ(dialog(), nullptr) << "Return presses OK";
    EXPECT_EQ(row(0), (QStringList{"Ann", "Smith", "ann@example.com", ""}));
    EXPECT_EQ(countText(), QStringLiteral("1 contact"));
    EXPECT_EQ(m_window->statusBar()->currentMessage(), QStringLiteral("Added Ann Smith"));
    EXPECT_TRUE(m_window->isWindowModified());
    EXPECT_TRUE(m_window->findChild<QAction *>(QStringLiteral("removeAction"))->isEnabled()) << "the new row is selected";
}

TEST_F(MainWindowTest, CancelledOrClosedDialogsChangeNothing)
{
    add(m_ann);
    // Each way of dismissing the dialog is tried on both the Add and the Edit dialog; Edit opens
    // on Ann, the row that add() left selected.
    const std::function<void()> dismissals[] = {
        [this] { QTest::mouseClick(button("cancelButton"), Qt::LeftButton); },
        [this] { dialog()->close(); },
        [this] { QTest::keyClick(edit("firstNameEdit"), Qt::Key_Escape); },
    };
    for (const std::function<void()> &dismiss : dismissals) {
        for (const char *action : {"addAction", "editAction"}) {
            trigger(action);
            ASSERT_NE(dialog(), nullptr) << action;
            fill("firstNameEdit", QStringLiteral("Changed"));
            dismiss();
            deleteClosedWidgets();
            EXPECT_EQ(dialog(), nullptr) << action;
            EXPECT_EQ(m_table->rowCount(), 1) << action;
            EXPECT_EQ(row(0), (QStringList{"Ann", "Smith", "ann@example.com", "555 0101"})) << action;
        }
    }
    // The window's contact list, not only the table, must still hold Ann alone.
    EXPECT_EQ(m_window->contacts(), QVector<Contact>{m_ann});
}

TEST_F(MainWindowTest, ActivatingARowEditsThatRowOnly)
{
    add(m_ann);
    add(m_bob);
    // A double click activates the row; QTest's double click alone lacks the press before it.
    doubleClick(m_table->viewport(), m_table->visualItemRect(m_table->item(1, 0)).center());
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("Edit Contact"));
    EXPECT_EQ(edit("firstNameEdit")->text(), QStringLiteral("Bob"));
    EXPECT_EQ(edit("phoneEdit")->text(), QStringLiteral("555 0102"));
    // A double click on a word selects it, so that typing replaces it.
    doubleClick(edit("lastNameEdit"), edit("lastNameEdit")->rect().center());
    // The double click selected "Jones", so these keys replace it instead of appending.
    QTest::keyClicks(edit("lastNameEdit"), QStringLiteral("Berg"));
    EXPECT_EQ(edit("lastNameEdit")->text(), QStringLiteral("Berg"));
    QTest::mouseClick(button("okButton"), Qt::LeftButton);
    deleteClosedWidgets();

    EXPECT_EQ(row(0), (QStringList{"Ann", "Smith", "ann@example.com", "555 0101"}));
    EXPECT_EQ(row(1), (QStringList{"Bob", "Berg", "", "555 0102"}));
    EXPECT_EQ(m_window->contacts().at(1).lastName, QStringLiteral("Berg"));
    EXPECT_EQ(m_window->statusBar()->currentMessage(), QStringLiteral("Changed Bob Berg"));

    // Return on the selected row activates it as well.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    // With the table focused, Return activates the current row, and that row, Ann, opens in the
    // dialog.
    m_table->selectRow(0);
    m_table->setFocus();
    QTest::keyClick(m_table, Qt::Key_Return);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(edit("firstNameEdit")->text(), QStringLiteral("Ann"));
}

TEST_F(MainWindowTest, RemovingSelectsTheNextRowAndDisablesRemoveWhenEmpty)
{
    add(m_ann);
    add(m_bob);
    add(m_cid);
    // Removing the middle row shows which row becomes current afterwards: the one that moves into
    // its place.
    m_table->selectRow(1);
    trigger("removeAction");
    EXPECT_EQ(m_window->contacts(), (QVector<Contact>{m_ann, m_cid}));
    EXPECT_EQ(row(1), (QStringList{"Cid", "Moreau", "", ""}));
    EXPECT_EQ(m_table->currentRow(), 1) << "Cid, after Bob, is selected";
    EXPECT_EQ(m_window->statusBar()->currentMessage(), QStringLiteral("Removed Bob Jones"));

    // The Delete key removes the selected row while the table has the focus.
    m_table->setFocus();
    // Delete reaches the table only while the window is active, which SetUp and add() ensure.
    QTest::keyClick(m_table, Qt::Key_Delete);
    EXPECT_EQ(m_window->contacts(), QVector<Contact>{m_ann});
    EXPECT_EQ(m_table->currentRow(), 0);
    trigger("removeAction");
    EXPECT_TRUE(m_window->contacts().isEmpty());
    EXPECT_EQ(countText(), QStringLiteral("No contacts"));
    // With nothing left to select, both Remove and Edit must be disabled, not merely do nothing.
    EXPECT_FALSE(m_window->findChild<QAction *>(QStringLiteral("removeAction"))->isEnabled());
    EXPECT_FALSE(m_window->findChild<QAction *>(QStringLiteral("editAction"))->isEnabled());
}

TEST_F(MainWindowTest, SavedBookOpensInAnotherWindow)
{
    add(m_ann);
    add(m_bob);
    const QString file = m_dir.filePath(QStringLiteral("book.json"));
    QString error;
    // A successful save clears the modified flag; the title shows the file name with Qt's "[*]"
    // placeholder for that flag.
    ASSERT_TRUE(m_window->saveFile(file, &error)) << qPrintable(error);
    EXPECT_FALSE(m_window->isWindowModified());
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("book.json[*] - Address Book"));

    // A second window that is never shown; openFile fills its table and label all the same.
    MainWindow other;
    ASSERT_TRUE(other.openFile(file, &error)) << qPrintable(error);
    EXPECT_EQ(other.contacts(), (QVector<Contact>{m_ann, m_bob}));
    EXPECT_EQ(other.fileName(), file);
    EXPECT_FALSE(other.isWindowModified());
    EXPECT_EQ(other.findChild<QTableWidget *>(QStringLiteral("contactTable"))->rowCount(), 2);
    EXPECT_EQ(other.findChild<QLabel *>(QStringLiteral("contactCountLabel"))->text(), QStringLiteral("2 contacts"));
}

TEST_F(MainWindowTest, AFileThatCannotBeOpenedLeavesTheBookAsItWas)
{
    add(m_ann);
    QFile broken(m_dir.filePath(QStringLiteral("broken.json")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The only contact has neither a first nor a last name, so the document is rejected after it
    // has been parsed.
    broken.write("{\"format\": \"addressbook\", \"version\": 1, \"contacts\": [{\"email\": \"x\"}]}");
    broken.close();

    QString error;
    EXPECT_FALSE(m_window->openFile(broken.fileName(), &error));
    EXPECT_EQ(error, broken.fileName() + QStringLiteral(": contact 1 has neither a first nor a last name"));
    EXPECT_EQ(m_window->contacts(), QVector<Contact>{m_ann});
    EXPECT_EQ(row(0), (QStringList{"Ann", "Smith", "ann@example.com", "555 0101"}));
    // Ann was added and never saved, so the window stays modified; a failed open must not clear
    // the flag or set a file name.
    EXPECT_TRUE(m_window->isWindowModified());
    EXPECT_TRUE(m_window->fileName().isEmpty());
}

// One answer to the unsaved-changes question: the button clicked, whether the window then closes,
// and how many contacts the file then holds.
struct CloseCase
{
    const char *label;
    QMessageBox::StandardButton answer;
    bool closes;
    // What the file holds afterwards.
    int savedContacts;
};

class ClosingWithUnsavedChanges : public MainWindowTest, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(ClosingWithUnsavedChanges, AsksFirst)
{
    const CloseCase &c = GetParam();
    const QString file = m_dir.filePath(QStringLiteral("book.json"));
    // The file holds Ann only and Bob is added unsaved, so a count of 2 afterwards shows that Save
    // wrote the file and a count of 1 shows it did not.
    add(m_ann);
    QString error;
    ASSERT_TRUE(m_window->saveFile(file, &error)) << qPrintable(error);
    add(m_bob);

    // close() returns while the question is still open, so the box can be found and answered from
    // the test.
    m_window->close();
    auto *box = m_window->findChild<QMessageBox *>(QStringLiteral("unsavedChangesBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(m_window->isVisible()) << "nothing closes before the answer";
    // box->button returns the box's button for that standard answer, so the box must offer Cancel,
    // Discard and Save.
    QTest::mouseClick(box->button(c.answer), Qt::LeftButton);
    deleteClosedWidgets();

    // Only Cancel keeps the window open.
    EXPECT_EQ(m_window->isVisible(), !c.closes);
    QVector<Contact> saved;
    // Cancel and Discard leave the earlier save in place, so the file still loads, with one
    // contact.
    ASSERT_TRUE(AddressBookFile::load(file, &saved, &error)) << qPrintable(error);
    EXPECT_EQ(saved.size(), c.savedContacts);
}

INSTANTIATE_TEST_SUITE_P(Answers, ClosingWithUnsavedChanges,
                         ::testing::Values(CloseCase{"Cancel", QMessageBox::Cancel, false, 1},
                                           CloseCase{"Discard", QMessageBox::Discard, true, 1},
                                           CloseCase{"Save", QMessageBox::Save, true, 2}),
                         [](const ::testing::TestParamInfo<CloseCase> &param) { return std::string(param.param.label); });

} // namespace
} // namespace AddressBook
