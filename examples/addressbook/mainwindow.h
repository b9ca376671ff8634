#pragma once

#include "addressbook/contact.h"

#include <QKeySequence>
#include <QMainWindow>
#include <QVector>

#include <functional>

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QTableWidget;

namespace AddressBook {

// The address book's window: the table of contacts, the File and Edit menus and a status
// bar. Every dialog it shows is window-modal and opened without a nested event loop, so
// that whoever drives the window (a user, a test tool) gets control back at once.
class MainWindow : public QMainWindow
{
    Q_OBJECT
    Q_PROPERTY(QString fileName READ fileName)
    Q_PROPERTY(int contactCount READ contactCount)

public:
    explicit MainWindow(QWidget *parent = nullptr);

    // Replaces the contacts with the file's; false, leaving everything as it was, on error.
    bool openFile(const QString &fileName, QString *error);
    bool saveFile(const QString &fileName, QString *error);

    QVector<Contact> contacts() const { return m_contacts; }
    int contactCount() const { return m_contacts.size(); }
    QString fileName() const { return m_fileName; }

    // The menu actions.
    void newAddressBook();
    void open();
    void save();
    void saveAs();
    void addContact();
    void editContact();
    void removeContact();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createMenus();
    QAction *addMenuAction(QMenu *menu, const QString &text, const char *objectName,
                           const QKeySequence &shortcut, void (MainWindow::*slot)());

    void showContacts();
    void fillRow(int row, const Contact &contact);
    void setFileName(const QString &fileName);
    void setModified(bool modified);
    void updateActions();
    void updateCount();
    void showError(const QString &title, const QString &text);
    void returnFocusAfter(QDialog *dialog);

    // Runs next once unsaved changes are saved or discarded; not when the user cancels.
    void whenChangesAreSafe(const std::function<void()> &next);
    void saveThen(const std::function<void()> &next);
    void saveAsThen(const std::function<void()> &next);

    QVector<Contact> m_contacts;
    QString m_fileName;
    QTableWidget *m_table = nullptr;
    QLabel *m_countLabel = nullptr;
    QAction *m_editAction = nullptr;
    QAction *m_removeAction = nullptr;
    bool m_closeConfirmed = false;
};

} // namespace AddressBook
