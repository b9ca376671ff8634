// A test case against a Qt Quick program with the real hook, server and runner: waiting for
// QML items, clicking one, reading the text it changed, typing into a text input, and the
// items of a list; the same for QML shown by a QQuickWidget in a widget window.

#include "hookrun.h"

namespace Pravik::Testing {
namespace {

TEST_P(HookRunPerQt, QtQuickItemsAreFoundClickedAndTypedInto)
{
    // The program path is the QUICKTESTAPP_PATH build macro passed through program(), registered
    // as "quicktestapp".
    serverSettings(QStringLiteral("AUTs/quicktestapp = \"%1\"\n").arg(program(QUICKTESTAPP_PATH)));
    // status is kept as a name, not an object, so each waitForObject looks it up again before
    // reading text. Both the rectangle and its "Press" label count clicks (1, then 2).
    // "Helo<Left>l" types Helo, moves the cursor from 4 to 3, and inserts l, giving "Hello".
    // container limits the Banana lookup to the fruits list, and waitForObjectItem(list, 2, 0)
    // reads the third row.
    testCase(QStringLiteral(
        "function main() {\n"
        "    startApplication(\"quicktestapp\");\n"
        "    var status = {type: \"QQuickText\", objectName: \"status\"};\n"
        "    test.compare(waitForObject(status).text, \"idle\", \"before\");\n"
        "    mouseClick(waitForObject({type: \"QQuickRectangle\", objectName: \"button\"}));\n"
        "    test.compare(waitForObject(status).text, \"pressed 1\", \"a click on the button\");\n"
        "    clickButton(waitForObject({type: \"QQuickText\", text: \"Press\"}));\n"
        "    test.compare(waitForObject(status).text, \"pressed 2\", \"a click on its label\");\n"
        "    var input = waitForObject({type: \"QQuickTextInput\", objectName: \"input\"});\n"
        "    type(input, \"Helo<Left>l\");\n"
        "    test.compare(input.text, \"Hello\", \"typed\");\n"
        "    test.compare(waitForObject({type: \"QQuickText\", objectName: \"echo\"}).text, \"echo: Hello\", \"echoed\");\n"
        "    var list = {type: \"QQuickListView\", objectName: \"fruits\"};\n"
        "    test.compare(waitForObject({type: \"QQuickText\", text: \"Banana\", container: list}).y, 30, \"a delegate in its list\");\n"
        "    test.compare(waitForObjectItem(list, 2, 0).text, \"Cherry\", \"a list's row\");\n"
        "    clickItem(waitForObject(list), \"Cherry\");\n"
        "    test.compare(waitForObject(status).text, \"chose Cherry\", \"a click on a list's item\");\n"
        "}\n"));
    // Eight compares in the script, so eight passes.
    expectOnlyPasses(8);
}

TEST_P(HookRunPerQt, ItemsInAQuickWidgetAreFoundClickedAndTypedInto)
{
    // Same checks against the program that shows the QML inside a QQuickWidget, from
    // QUICKWIDGETTESTAPP_PATH.
    serverSettings(QStringLiteral("AUTs/quickwidgettestapp = \"%1\"\n").arg(program(QUICKWIDGETTESTAPP_PATH)));
    // The window entry in status limits matches to items under the window titled "Widget host".
    // "host.quick.root" is a dotted name string rather than a property map, and the item's width
    // must read 240.
    testCase(QStringLiteral(
        "function main() {\n"
        "    startApplication(\"quickwidgettestapp\");\n"
        "    var status = {type: \"QQuickText\", objectName: \"status\", window: {windowTitle: \"Widget host\"}};\n"
        "    test.compare(waitForObject(status).text, \"idle\", \"before\");\n"
        "    mouseClick(waitForObject({type: \"QQuickRectangle\", objectName: \"button\"}));\n"
        "    test.compare(waitForObject(status).text, \"pressed 1\", \"a click on the button\");\n"
        "    var input = waitForObject({type: \"QQuickTextInput\", objectName: \"input\"});\n"
        "    type(input, \"Helo<Left>l\");\n"
        "    test.compare(input.text, \"Hello\", \"typed\");\n"
        "    test.compare(waitForObject(\"host.quick.root\").width, 240, \"the root item below its widget\");\n"
        "}\n"));
    // Four compares: idle, pressed 1, the typed text and the root item's width.
    expectOnlyPasses(4);
}

// A Qt Quick Controls 2 form (Qt 6's Controls with the Qt 6 build), found by its controls'
// QML type names and driven through them.
TEST_P(HookRunPerQt, AQtQuickControlsFormIsDrivenThroughItsControls)
{
    // The same program as the first test; the "controls" argument in the script below starts it
    // with the Controls form.
    serverSettings(QStringLiteral("AUTs/quicktestapp = \"%1\"\n").arg(program(QUICKTESTAPP_PATH)));
    // Controls are found by QML type names such as "Button" and "TextField". clicks, checked,
    // currentText and currentIndex are read back as properties after each action. clickItem
    // chooses "Banana" in the combo box and clickTab chooses the "Details" tab, index 1.
    testCase(QStringLiteral(
        "function main() {\n"
        "    startApplication(\"quicktestapp controls\");\n"
        "    var add = waitForObject({type: \"Button\", text: \"Add\"});\n"
        "    clickButton(add);\n"
        "    test.compare(add.clicks, 1, \"a click on the button\");\n"
        "    var name = waitForObject({type: \"TextField\", objectName: \"name\"});\n"
        "    mouseClick(name);\n"
        "    type(name, \"Ann\");\n"
        "    test.compare(name.text, \"Ann\", \"typed into the text field\");\n"
        "    clickButton(waitForObject({type: \"CheckBox\", text: \"Urgent\"}));\n"
        "    test.compare(waitForObject({type: \"CheckBox\"}).checked, true, \"checked\");\n"
        "    clickItem(waitForObject({type: \"ComboBox\", objectName: \"fruit\"}), \"Banana\");\n"
        "    test.compare(waitForObject({type: \"ComboBox\"}).currentText, \"Banana\", \"an entry chosen\");\n"
        "    clickTab(waitForObject({type: \"TabBar\"}), \"Details\");\n"
        "    test.compare(waitForObject({type: \"TabBar\"}).currentIndex, 1, \"a tab chosen\");\n"
        "}\n"));
    // Five compares: clicks, text, checked, currentText and currentIndex.
    expectOnlyPasses(5);
}

} // namespace
} // namespace Pravik::Testing
