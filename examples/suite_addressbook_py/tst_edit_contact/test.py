# Changes a contact: activating its row opens the edit dialog, a double click on a word
# selects it so that typing replaces it, and <Return> presses OK.
import names
from addressbook import add_contact, choose_menu, fill_contact_dialog, verify_contact_count, verify_row


def main():
    startApplication("addressbook")
    add_contact({"firstName": "Ann", "lastName": "Smith", "email": "ann@example.com"})
    add_contact({"firstName": "Bob", "lastName": "Jones", "phone": "555 0102"})

    activateItem(waitForObject(names.contact_table), "Ann")
    last_name = waitForObject(names.last_name_edit)
    test.compare(last_name.text, "Smith", "the dialog shows the contact")
    test.compare(waitForObject(names.contact_dialog).windowTitle, "Edit Contact")
    doubleClick(last_name)
    type(last_name, "Berg")
    type(last_name, "<Return>")

    verify_row(0, {"firstName": "Ann", "lastName": "Berg", "email": "ann@example.com"})
    verify_row(1, {"firstName": "Bob", "lastName": "Jones", "phone": "555 0102"})
    verify_contact_count(2)

    # Cancel keeps the contact as it was.
    mouseClick(waitForObjectItem(names.contact_table, 1, 0))
    choose_menu("Edit", "Edit...")
    fill_contact_dialog({"phone": "000"})
    clickButton(waitForObject(names.cancel_button))
    verify_row(1, {"firstName": "Bob", "lastName": "Jones", "phone": "555 0102"})

    # An object the application does not have is a LookupError the script can handle.
    try:
        waitForObject({"type": "QPushButton", "objectName": "noSuchButton"}, 500)
        test.fail("found a button the address book does not have")
    except LookupError as error:
        test.log("as expected: %s" % error)
