# Steps that several test cases of the address book share; a test case imports them.
import names

FIELDS = ["firstName", "lastName", "email", "phone"]


def choose_menu(menu, entry):
    """Chooses menu > entry of the main window, as a user would with the mouse."""
    activateItem(waitForObject(names.menu_bar), menu)
    activateItem(waitForObject(names.file_menu if menu == "File" else names.edit_menu), entry)


def fill_contact_dialog(contact):
    """Fills the open contact dialog; fields left out of contact stay as they are."""
    edits = {"firstName": names.first_name_edit, "lastName": names.last_name_edit,
             "email": names.email_edit, "phone": names.phone_edit}
    for field, name in edits.items():
        if field not in contact:
            continue
        edit = waitForObject(name)
        type(edit, "<Ctrl+A>")
        type(edit, contact[field] if contact[field] else "<Backspace>")


def add_contact(contact):
    """Adds a contact through Edit > Add... and its dialog."""
    choose_menu("Edit", "Add...")
    fill_contact_dialog(contact)
    clickButton(waitForObject(names.ok_button))


def verify_row(row, contact):
    """Checks that row holds the contact, cell by cell."""
    for column, field in enumerate(FIELDS):
        test.compare(waitForObjectItem(names.contact_table, row, column).text, contact.get(field, ""),
                     "row %d, %s" % (row, field))


def verify_contact_count(count):
    expected = "No contacts" if count == 0 else "1 contact" if count == 1 else "%d contacts" % count
    test.compare(waitForObject(names.contact_table).rowCount, count, "rows in the table")
    test.compare(waitForObject(names.contact_count_label).text, expected, "count in the status bar")
