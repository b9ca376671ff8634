/*
 * A form for one contact's four fields whose OK button is enabled only while the trimmed first or
 * last name is not empty. The caller fills it with setContact and, once the dialog is accepted,
 * reads the result back with contact().
 */
#include "addressbook/contactdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace AddressBook {

namespace {

// Each edit gets an objectName so that tests can find it, and it joins the dialog's widget tree
// once the form is placed in the dialog's layout.
QLineEdit *addField(QFormLayout *form, const QString &label, const char *objectName)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QLatin1String(objectName));
    form->addRow(label, edit);
    return edit;
}

} // namespace

ContactDialog::ContactDialog(Mode mode, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("contactDialog"));
    setWindowTitle(mode == Mode::Add ? tr("Add Contact") : tr("Edit Contact"));

    auto *form = new QFormLayout;
    m_firstName = addField(form, tr("First name:"), "firstNameEdit");
    m_lastName = addField(form, tr("Last name:"), "lastNameEdit");
    m_email = addField(form, tr("Email:"), "emailEdit");
    m_phone = addField(form, tr("Phone:"), "phoneEdit");

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_buttons->setObjectName(QStringLiteral("buttonBox"));
    m_buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    m_buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_buttons);

    // Only the two name fields decide validity, so only they re-check OK; the call after the loop
    // disables OK for an empty Add dialog.
    for (QLineEdit *edit : {m_firstName, m_lastName})
        connect(edit, &QLineEdit::textChanged, this, &ContactDialog::updateOkButton);
    updateOkButton();
}

void ContactDialog::setContact(const Contact &contact)
{
    m_firstName->setText(contact.firstName);
    m_lastName->setText(contact.lastName);
    m_email->setText(contact.email);
    m_phone->setText(contact.phone);
}

Contact ContactDialog::contact() const
{
    // Because every field is trimmed, a name made only of spaces counts as empty, and stored
    // contacts carry no outer blanks.
    return Contact{m_firstName->text().trimmed(), m_lastName->text().trimmed(), m_email->text().trimmed(),
                   m_phone->text().trimmed()};
}

void ContactDialog::updateOkButton()
{
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(contact().isValid());
}

} // namespace AddressBook
