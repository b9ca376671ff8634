// Removes contacts through the menu and with the Delete key; the selection moves on to
// the next row, and Remove is disabled once nothing is left.
source("../shared/scripts/addressbook.js");

function main() {
    startApplication("addressbook");
    addContact({firstName: "Ann", lastName: "Smith"});
    addContact({firstName: "Bob", lastName: "Jones"});
    addContact({firstName: "Cid", lastName: "Moreau"});

    clickItem(waitForObject(contactTable), "Bob");
    chooseMenu("Edit", "Remove");
    verifyContactCount(2);
    verifyRow(0, {firstName: "Ann", lastName: "Smith"});
    verifyRow(1, {firstName: "Cid", lastName: "Moreau"});

    // Cid, the row after Bob's, is selected now: the Delete key removes it.
    keyPress(waitForObject(contactTable), "<Delete>");
    verifyContactCount(1);
    verifyRow(0, {firstName: "Ann", lastName: "Smith"});

    keyPress(waitForObject(contactTable), "<Delete>");
    verifyContactCount(0);
    test.verify(!waitForObjectExists({type: "QAction", objectName: "removeAction"}).enabled,
                "nothing left to remove");
}
