// A button at the bottom of a scroll area and a row far down a list: each action scrolls its
// object into view first, as a user does, and a hidden button stays refused.
var farButton = {type: "QPushButton", objectName: "farButton"};
var hiddenButton = {type: "QPushButton", objectName: "hiddenButton"};
var entries = {type: "QListWidget", objectName: "entries"};
var status = {type: "QLabel", objectName: "status"};

function main() {
    startApplication("scrollapp");
    clickButton(waitForObject(farButton));
    test.compare(waitForObject(status).text, "far button");
    test.verify(waitForObject({type: "QScrollBar", objectName: "sheetScrollBar"}).value > 0, "the area scrolled down");

    mouseClick(waitForObjectItem(entries, "Entry 250"));
    test.compare(waitForObject(status).text, "Entry 250");
    clickItem(waitForObject(entries), "Entry 3");
    test.compare(waitForObject(status).text, "Entry 3");

    var refused = false;
    try {
        clickButton(waitForObjectExists(hiddenButton));
    } catch (e) {
        refused = String(e).indexOf("not visible") >= 0;
    }
    test.verify(refused, "a hidden button is refused");
}
