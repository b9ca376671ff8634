// Changes a contact: activating its row opens the edit dialog, a double click on a word
// selects it so that typing replaces it, and <Return> presses OK.
source("../shared/scripts/addressbook.js");

function main() {
    startApplication("addressbook");
    addContact({firstName: "Ann", lastName: "Smith", email: "ann@example.com"});
    addContact({firstName: "Bob", lastName: "Jones", phone: "555 0102"});

    activateItem(waitForObject(contactTable), "Ann");
    var lastName = waitForObject(lastNameEdit);
    test.compare(lastName.text, "Smith", "the dialog shows the contact");
    test.compare(waitForObject(contactDialog).windowTitle, "Edit Contact");
    doubleClick(lastName);
    type(lastName, "Berg");
    type(lastName, "<Return>");

    verifyRow(0, {firstName: "Ann", lastName: "Berg", email: "ann@example.com"});
    verifyRow(1, {firstName: "Bob", lastName: "Jones", phone: "555 0102"});
    verifyContactCount(2);

    // Cancel keeps the contact as it was.
    mouseClick(waitForObjectItem(contactTable, 1, 0));
    chooseMenu("Edit", "Edit...");
    fillContactDialog({phone: "000"});
    clickButton(waitForObject(cancelButton));
    verifyRow(1, {firstName: "Bob", lastName: "Jones", phone: "555 0102"});
}
