// The calculator takes keys only through its shortcuts: the digit and operator buttons', the
// Escape action's, the window's Return and F2. The window is never clicked first, so under a
// compositor without a real seat it is never active.
var calculator = {type: "QWidget", objectName: "calculator"};
var display = {type: "QLabel", objectName: "display"};
var memoryDialog = {type: "QDialog", objectName: "memoryDialog", visible: true};
var memoryEdit = {type: "QLineEdit", objectName: "memoryEdit"};

function main() {
    startApplication("calculatorapp");
    type(waitForObject(calculator), "6*7=");
    test.compare(waitForObject(display).text, "42");
    // A key typed twice in a row counts twice.
    type(waitForObject(calculator), "+11<Return>");
    test.compare(waitForObject(display).text, "53");
    keyPress(waitForObject(calculator), "Escape");
    test.compare(waitForObject(display).text, "0");

    // A dialog's Escape closes it unchanged; Return presses its default button.
    keyPress(waitForObject(calculator), "F2");
    type(waitForObject(memoryEdit), "99");
    keyPress(waitForObject(memoryEdit), "Escape");
    test.verify(!object.exists(memoryDialog), "Escape closed the dialog");
    test.compare(waitForObject(display).text, "0");
    keyPress(waitForObject(calculator), "F2");
    type(waitForObject(memoryEdit), "99<Return>");
    test.verify(!object.exists(memoryDialog), "Return closed the dialog");
    test.compare(waitForObject(display).text, "99");
}
