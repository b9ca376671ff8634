/*
 * Shows and edits a list of contacts kept in m_contacts, with the table holding a row-for-row
 * copy, and opens and saves through AddressBookFile. Every dialog is opened with open() and
 * deletes itself on close, and what follows its answer runs in a connected lambda.
 * whenChangesAreSafe, saveThen and saveAsThen pass such a follow-up along, so New, Open and
 * closing go on only after the changes are saved or discarded. The window-modified flag, shown
 * through "[*]" in the title, is the only record of unsaved changes.
 */
#include "addressbook/mainwindow.h"

#include "addressbook/addressbookfile.h"
#include "addressbook/contactdialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTableWidget>

namespace AddressBook {

namespace {

const QString FileFilter = QStringLiteral("Address books (*.json);;All files (*)");

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));

    // The four columns follow the order of the texts in fillRow.
    m_table = new QTableWidget(0, 4, this);
    m_table->setObjectName(QStringLiteral("contactTable"));
    m_table->setHorizontalHeaderLabels({tr("First name"), tr("Last name"), tr("Email"), tr("Phone")});
    // Cells cannot be edited in place, so every change goes through ContactDialog and m_contacts
    // stays in step with the table.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &MainWindow::updateActions);
    // Activation is a double click, or Return on the selected row.
    connect(m_table, &QTableWidget::activated, this, [this] { editContact(); });
    setCentralWidget(m_table);

    // The menus must exist before the updateActions call below, which enables or disables
    // m_editAction and m_removeAction.
    createMenus();

    statusBar()->setObjectName(QStringLiteral("statusBar"));
    m_countLabel = new QLabel;
    m_countLabel->setObjectName(QStringLiteral("contactCountLabel"));
    statusBar()->addPermanentWidget(m_countLabel);
    statusBar()->showMessage(tr("Ready"));

    setFileName(QString());
    updateActions();
    updateCount();
    resize(640, 400);
}

void MainWindow::createMenus()
{
    menuBar()->setObjectName(QStringLiteral("menuBar"));

    // Menu texts carry no '&' mnemonics: tests and readers see exactly what is shown.
    QMenu *file = menuBar()->addMenu(tr("File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    addMenuAction(file, tr("New"), "newAction", QKeySequence::New, &MainWindow::newAddressBook);
    addMenuAction(file, tr("Open..."), "openAction", QKeySequence::Open, &MainWindow::open);
    addMenuAction(file, tr("Save"), "saveAction", QKeySequence::Save, &MainWindow::save);
    addMenuAction(file, tr("Save As..."), "saveAsAction", QKeySequence::SaveAs, &MainWindow::saveAs);
    file->addSeparator();
    // Quit goes through close(), so closeEvent still asks about unsaved changes.
    QAction *quit = file->addAction(tr("Quit"), this, &QWidget::close);
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence::Quit);

    QMenu *edit = menuBar()->addMenu(tr("Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    addMenuAction(edit, tr("Add..."), "addAction", QKeySequence(tr("Ctrl+Shift+A")), &MainWindow::addContact);
    m_editAction = addMenuAction(edit, tr("Edit..."), "editAction", QKeySequence(tr("Ctrl+E")),
                                 &MainWindow::editContact);
    m_removeAction = addMenuAction(edit, tr("Remove"), "removeAction", QKeySequence::Delete,
                                   &MainWindow::removeContact);
}

QAction *MainWindow::addMenuAction(QMenu *menu, const QString &text, const char *objectName,
                                   const QKeySequence &shortcut, void (MainWindow::*slot)())
{
    QAction *action = menu->addAction(text);
    action->setObjectName(QLatin1String(objectName));
    action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, slot);
    // The shortcuts work while the table has the focus, not only through the menu.
    addAction(action);
    return action;
}

// Reads into a local list first, so a failed load leaves the contacts, table and title alone. The
// absolute path is kept so that the title shows the name and the later file dialogs start in that
// folder.
bool MainWindow::openFile(const QString &fileName, QString *error)
{
    QVector<Contact> read;
    if (!AddressBookFile::load(fileName, &read, error))
        return false;
    m_contacts = read;
    showContacts();
    setFileName(QFileInfo(fileName).absoluteFilePath());
    setModified(false);
    statusBar()->showMessage(tr("Opened %1").arg(QFileInfo(fileName).fileName()));
    return true;
}

// On success it clears the modified mark; on failure nothing changes, and the caller decides what
// to show.
bool MainWindow::saveFile(const QString &fileName, QString *error)
{
    if (!AddressBookFile::save(fileName, m_contacts, error))
        return false;
    setFileName(QFileInfo(fileName).absoluteFilePath());
    setModified(false);
    statusBar()->showMessage(tr("Saved %1").arg(QFileInfo(fileName).fileName()));
    return true;
}

void MainWindow::newAddressBook()
{
    // Runs at once when nothing is unsaved; otherwise it runs only after Save succeeds or Discard
    // is chosen.
    whenChangesAreSafe([this] {
        m_contacts.clear();
        showContacts();
        setFileName(QString());
        setModified(false);
        statusBar()->showMessage(tr("New address book"));
    });
}

void MainWindow::open()
{
    whenChangesAreSafe([this] {
        auto *dialog = new QFileDialog(this, tr("Open Address Book"), QFileInfo(m_fileName).path(), FileFilter);
        dialog->setObjectName(QStringLiteral("openDialog"));
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        returnFocusAfter(dialog);
        // fileSelected comes only when a file is accepted, so Cancel closes the dialog and leaves
        // everything as it was.
        connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &fileName) {
            QString error;
            if (!openFile(fileName, &error))
                showError(tr("Cannot open the address book"), error);
        });
        dialog->open();
    });
}

void MainWindow::save()
{
    saveThen({});
}

void MainWindow::saveAs()
{
    saveAsThen({});
}

// Without a file name, the Save As dialog takes over with the same follow-up. A failed save shows
// the error and drops next, so a pending close, for example, does not happen.
void MainWindow::saveThen(const std::function<void()> &next)
{
    if (m_fileName.isEmpty()) {
        saveAsThen(next);
        return;
    }
    QString error;
    if (!saveFile(m_fileName, &error)) {
        showError(tr("Cannot save the address book"), error);
        return;
    }
    if (next)
        next();
}

void MainWindow::saveAsThen(const std::function<void()> &next)
{
    // next is captured by value in the lambda because the dialog answers after this call has
    // returned.
    auto *dialog = new QFileDialog(this, tr("Save Address Book"), m_fileName, FileFilter);
    dialog->setObjectName(QStringLiteral("saveDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix, such as "friends", is saved as "friends.json".
    dialog->setDefaultSuffix(QStringLiteral("json"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    returnFocusAfter(dialog);
    connect(dialog, &QFileDialog::fileSelected, this, [this, next](const QString &fileName) {
        QString error;
        if (!saveFile(fileName, &error)) {
            showError(tr("Cannot save the address book"), error);
            return;
        }
        if (next)
            next();
    });
    dialog->open();
}

void MainWindow::addContact()
{
    auto *dialog = new ContactDialog(ContactDialog::Mode::Add, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    returnFocusAfter(dialog);
    // The contact goes to the end of both m_contacts and the table, so row i keeps showing
    // m_contacts[i]. The new row is selected so that Edit and Remove act on it at once.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const Contact contact = dialog->contact();
        m_contacts.append(contact);
        m_table->insertRow(m_table->rowCount());
        fillRow(m_table->rowCount() - 1, contact);
        m_table->selectRow(m_table->rowCount() - 1);
        setModified(true);
        updateCount();
        statusBar()->showMessage(tr("Added %1").arg(contact.displayName()));
    });
    dialog->open();
}

void MainWindow::editContact()
{
    // A value of -1 means no row is current, and then nothing happens.
    const int row = m_table->currentRow();
    if (row < 0 || row >= m_contacts.size())
        return;
    auto *dialog = new ContactDialog(ContactDialog::Mode::Edit, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    returnFocusAfter(dialog);
    dialog->setContact(m_contacts.at(row));
    // The row is taken again when the dialog closes: only this window changes the list, and
    // the dialog is window-modal, so it still names the same contact.
    connect(dialog, &QDialog::accepted, this, [this, dialog, row] {
        const Contact contact = dialog->contact();
        // Pressing OK without changing anything leaves the modified mark unset.
        if (row >= m_contacts.size() || contact == m_contacts.at(row))
            return;
        m_contacts[row] = contact;
        fillRow(row, contact);
        setModified(true);
        statusBar()->showMessage(tr("Changed %1").arg(contact.displayName()));
    });
    dialog->open();
}

void MainWindow::removeContact()
{
    const int row = m_table->currentRow();
    if (row < 0 || row >= m_contacts.size())
        return;
    // The same index is removed from the list and from the table, which keeps the two aligned.
    const Contact removed = m_contacts.takeAt(row);
    m_table->removeRow(row);
    // The selection moves to the row that took the removed one's place, or to the new last row:
    // removing row 2 of 3 selects row 1, since qMin(2, 1) is 1.
    if (m_table->rowCount() > 0)
        m_table->selectRow(qMin(row, m_table->rowCount() - 1));
    setModified(true);
    // Edit and Remove must be disabled once the last contact is gone.
    updateActions();
    updateCount();
    statusBar()->showMessage(tr("Removed %1").arg(removed.displayName()));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The first close with unsaved changes is ignored and turned into the question. After Save or
    // Discard, m_closeConfirmed lets the second close() through, while Cancel or a failed save
    // keeps the window open and the flag false.
    if (m_closeConfirmed || !isWindowModified()) {
        event->accept();
        return;
    }
    event->ignore();
    whenChangesAreSafe([this] {
        m_closeConfirmed = true;
        close();
    });
}

void MainWindow::whenChangesAreSafe(const std::function<void()> &next)
{
    if (!isWindowModified()) {
        next();
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Question, tr("Address Book"),
                                tr("The address book has unsaved changes. Save them?"),
                                QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("unsavedChangesBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    returnFocusAfter(box);
    // Cancel, and closing the box with Escape, match neither branch, so next never runs.
    connect(box, &QMessageBox::finished, this, [this, next](int button) {
        if (button == QMessageBox::Save)
            saveThen(next);
        else if (button == QMessageBox::Discard)
            next();
    });
    box->open();
}

void MainWindow::returnFocusAfter(QDialog *dialog)
{
    // A window manager gives the focus back to the window under a closed dialog; the
    // offscreen platform leaves no window active, and then no shortcut works.
    connect(dialog, &QDialog::finished, this, [this] { activateWindow(); });
}

// Clearing the selection first drops any selection of rows that may no longer exist, and
// setRowCount removes or adds rows before fillRow writes each one.
void MainWindow::showContacts()
{
    m_table->clearSelection();
    m_table->setRowCount(m_contacts.size());
    for (int row = 0; row < m_contacts.size(); ++row)
        fillRow(row, m_contacts.at(row));
    updateActions();
    updateCount();
}

// Items are created only where a cell has none, so refilling an existing row reuses its items.
void MainWindow::fillRow(int row, const Contact &contact)
{
    const QString texts[] = {contact.firstName, contact.lastName, contact.email, contact.phone};
    for (int column = 0; column < 4; ++column) {
        QTableWidgetItem *item = m_table->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            m_table->setItem(row, column, item);
        }
        item->setText(texts[column]);
    }
}

void MainWindow::setFileName(const QString &fileName)
{
    m_fileName = fileName;
    // The "[*]" placeholder shows the mark set by setWindowModified: a file "friends.json" gives
    // "friends.json[*] - Address Book", which is shown without the mark while nothing is unsaved.
    const QString shown = fileName.isEmpty() ? tr("Untitled") : QFileInfo(fileName).fileName();
    setWindowTitle(tr("%1[*] - Address Book").arg(shown));
}

void MainWindow::setModified(bool modified)
{
    setWindowModified(modified);
}

void MainWindow::updateActions()
{
    const bool selected = !m_table->selectedItems().isEmpty();
    m_editAction->setEnabled(selected);
    m_removeAction->setEnabled(selected);
}

void MainWindow::updateCount()
{
    const int count = m_contacts.size();
    // Uses three forms so that a single contact reads "1 contact", not "1 contacts".
    m_countLabel->setText(count == 0 ? tr("No contacts") : count == 1 ? tr("1 contact") : tr("%1 contacts").arg(count));
}

void MainWindow::showError(const QString &title, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("errorBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    returnFocusAfter(box);
    // open() returns at once, and the status bar keeps the title after the box is closed.
    box->open();
    statusBar()->showMessage(title);
}

} // namespace AddressBook
