# Adds one contact through Edit > Add... and checks the table and the status bar.
# Every object is named inline by its properties, as a dict.


def main():
    startApplication("addressbook")

    table = waitForObject({"type": "QTableWidget", "objectName": "contactTable"})
    test.compare(table.rowCount, 0, "a new address book is empty")

    activateItem(waitForObject({"type": "QMenuBar", "objectName": "menuBar"}), "Edit")
    activateItem(waitForObject({"type": "QMenu", "objectName": "editMenu"}), "Add...")

    dialog = {"type": "AddressBook::ContactDialog", "objectName": "contactDialog", "visible": True}
    # Disabled until a name is typed: it exists, but is not ready for input yet.
    ok = waitForObjectExists({"type": "QPushButton", "objectName": "okButton", "window": dialog})
    test.verify(not ok.enabled, "OK waits for a name")

    type(waitForObject({"type": "QLineEdit", "objectName": "firstNameEdit", "window": dialog}), "Ann")
    type(waitForObject({"type": "QLineEdit", "objectName": "lastNameEdit", "window": dialog}), "Smith")
    type(waitForObject({"type": "QLineEdit", "objectName": "emailEdit", "window": dialog}), "ann.smith@example.com")
    mouseClick(waitForObject({"type": "QLineEdit", "objectName": "phoneEdit", "window": dialog}))
    type(waitForObject({"type": "QLineEdit", "objectName": "phoneEdit", "window": dialog}), "+47 555 0101")
    test.verify(ok.enabled, "OK can be pressed once there is a name")
    clickButton(ok)

    test.compare(table.rowCount, 1, "one row after adding")
    for column, expected in enumerate(["Ann", "Smith", "ann.smith@example.com", "+47 555 0101"]):
        test.compare(waitForObjectItem(table, 0, column).text, expected)
    test.compare(waitForObject({"type": "QLabel", "objectName": "contactCountLabel"}).text, "1 contact")
    test.verify(waitForObject({"type": "AddressBook::MainWindow", "objectName": "mainWindow"}).windowModified,
                "the window shows unsaved changes")
