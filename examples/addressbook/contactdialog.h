#pragma once

#include "addressbook/contact.h"

#include <QDialog>

class QDialogButtonBox;
class QLineEdit;

namespace AddressBook {

// Adds or edits one contact. OK stays disabled until the contact has a name.
class ContactDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Mode { Add, Edit };

    explicit ContactDialog(Mode mode, QWidget *parent = nullptr);

    void setContact(const Contact &contact);
    Contact contact() const;

private:
    void updateOkButton();

    QLineEdit *m_firstName;
    QLineEdit *m_lastName;
    QLineEdit *m_email;
    QLineEdit *m_phone;
    QDialogButtonBox *m_buttons;
};

} // namespace AddressBook
