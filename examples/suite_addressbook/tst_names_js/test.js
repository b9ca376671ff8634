// Names the objects by the symbolic names of shared/scripts/names.js. ":contactTable" is looked
// up there without further ado; source() makes the same names JavaScript variables too.
source("../shared/scripts/names.js");

function main() {
    startApplication("addressbook");
    test.compare(waitForObject(":mainWindow").fileName, "", "a new address book has no file yet");
    test.compare(waitForObject(":contactTable").rowCount, 0);

    activateItem(waitForObject(":menuBar"), "Edit");
    activateItem(waitForObject(":editMenu"), "Add...");
    type(waitForObject(":firstNameEdit"), "Ann");
    test.verify(waitForObject("names.okButton").enabled, "OK can be pressed once there is a name");
    test.verify(waitForObject(okButton) === waitForObject(":okButton"), "a variable and its symbolic name are one object");

    // Closing the dialog's window cancels it.
    closeWindow(waitForObject(":contactDialog"));
    test.verify(!object.exists(":contactDialog"), "the dialog is closed");
    test.compare(waitForObject(contactTable).rowCount, 0, "closing the dialog adds nothing");
    test.compare(waitForObject(contactCountLabel).text, "No contacts");
}
