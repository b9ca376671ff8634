// Steps that several test cases of the address book share.
source("names.js");

// Chooses menu > entry of the main window, as a user would with the mouse.
function chooseMenu(menu, entry) {
    activateItem(waitForObject(menuBar), menu);
    activateItem(waitForObject(menu === "File" ? fileMenu : editMenu), entry);
}

// Fills the open contact dialog; fields left out of contact stay as they are.
function fillContactDialog(contact) {
    var edits = {firstName: firstNameEdit, lastName: lastNameEdit, email: emailEdit, phone: phoneEdit};
    for (var field in edits) {
        if (contact[field] === undefined)
            continue;
        var edit = waitForObject(edits[field]);
        type(edit, "<Ctrl+A>");
        type(edit, contact[field] === "" ? "<Backspace>" : contact[field]);
    }
}

// Adds a contact through Edit > Add... and its dialog.
function addContact(contact) {
    chooseMenu("Edit", "Add...");
    fillContactDialog(contact);
    clickButton(waitForObject(okButton));
}

// Checks that row holds the contact, cell by cell.
function verifyRow(row, contact) {
    var fields = ["firstName", "lastName", "email", "phone"];
    for (var column = 0; column < fields.length; ++column) {
        var expected = contact[fields[column]] === undefined ? "" : contact[fields[column]];
        test.compare(waitForObjectItem(contactTable, row, column).text, expected,
                     "row " + row + ", " + fields[column]);
    }
}

function verifyContactCount(count) {
    var expected = count === 0 ? "No contacts" : count === 1 ? "1 contact" : count + " contacts";
    test.compare(waitForObject(contactTable).rowCount, count, "rows in the table");
    test.compare(waitForObject(contactCountLabel).text, expected, "count in the status bar");
}
