// The everyday Qt API that the meta-object system does not list, called from scripts on Qt's
// own example programs from Debian (qtbase5-examples: the widget gallery, the spreadsheet,
// the regular expression dialog) and on the Qt Quick test program, through the real hook,
// server and runner.

#include "hookrun.h"

namespace Pravik::Testing {
namespace {

// Joins a relative path to Debian's Qt 5 widget example directory; "gallery/gallery" ends in
// ".../examples/widgets/gallery/gallery".
QString example(const QString &relative)
{
    return QStringLiteral("/usr/lib/x86_64-linux-gnu/qt5/examples/widgets/") + relative;
}

// Fixture that registers three Qt example programs and the Qt Quick test program before each test.
class QtApiRun : public HookRun
{
protected:
    void SetUp() override
    {
        HookRun::SetUp();
        QString programs;
        for (const QString &relative : {QStringLiteral("gallery/gallery"), QStringLiteral("itemviews/spreadsheet/spreadsheet"),
                                        QStringLiteral("tools/regularexpression/regularexpression")}) {
            // A missing example is a fatal failure in SetUp, so gtest skips the test body. The
            // message names the install script.
            ASSERT_TRUE(QFileInfo(example(relative)).isExecutable())
                << example(relative).toStdString() << " is missing: scripts/install-deps.sh installs qtbase5-examples";
            // The registered name is the last path part: "itemviews/spreadsheet/spreadsheet"
            // becomes "spreadsheet", as the scripts call it.
            programs += QStringLiteral("AUTs/%1 = \"%2\"\n").arg(QFileInfo(relative).fileName(), example(relative));
        }
        programs += QStringLiteral("AUTs/quicktestapp = \"%1\"\n").arg(QStringLiteral(QUICKTESTAPP_PATH));
        // All four entries are collected first and then given to the server in a single call.
        serverSettings(programs);
    }

    // Runs the script; every result line must be a pass, and there must be passes.
    void expectAllPass(const QString &script, int passes)
    {
        testCase(script);
        expectOnlyPasses(passes);
    }
};

TEST_F(QtApiRun, TextEditsModelsViewsAndApplicationStatics)
{
    // Sixteen compares, one pass each. rich.document is used both as document() and as a property
    // with methods. insertText("Oh ") at the start must leave the script's cursor at position 3.
    // mapFromGlobal(mapToGlobal(0, 0)) must give back 0,0.
    expectAllPass(QStringLiteral(
        "function main() {\n"
        "    startApplication(\"gallery\");\n"
        "    var plain = waitForObjectExists({type: \"QPlainTextEdit\", objectName: \"plainTextEdit\"});\n"
        "    var document = plain.document();\n"
        "    test.compare(className(document), \"QTextDocument\", \"document()\");\n"
        "    test.compare(document.isModified(), false, \"isModified()\");\n"
        "    test.compare(plain.toPlainText().split(\"\\n\")[0], \"Twinkle, twinkle, little star,\", \"toPlainText()\");\n"
        "    var rich = waitForObjectExists({type: \"QTextEdit\", objectName: \"textEdit\"});\n"
        "    test.compare(className(rich.document()), \"QTextDocument\", \"a property read the way its Qt getter is\");\n"
        "    test.compare(rich.document().isModified(), rich.document.isModified(), \"and as the property\");\n"
        "    var cursor = plain.textCursor();\n"
        "    cursor.insertText(\"Oh \");\n"
        "    test.compare(document.isModified(), true, \"a cursor's insertText() changed the document\");\n"
        "    test.compare(cursor.position(), 3, \"and the cursor the test holds moved\");\n"
        "    var combo = waitForObject({type: \"QComboBox\", objectName: \"styleComboBox\"});\n"
        "    test.compare(combo.itemText(combo.findText(\"Fusion\")), \"Fusion\", \"itemText(i)\");\n"
        "    var model = waitForObjectExists({type: \"QListView\", objectName: \"listView\"}).model();\n"
        "    test.compare(model.rowCount(), 2, \"view.model().rowCount()\");\n"
        "    var index = model.index(1, 0);\n"
        "    test.compare(model.data(index), \"Computer\", \"model.data(model.index(r, c))\");\n"
        "    test.compare(index.row() + \",\" + index.isValid() + \",\" + index.data(), \"1,true,Computer\", \"an index's own API\");\n"
        "    var tabs = waitForObject({type: \"QTabWidget\", objectName: \"bottomLeftTabWidget\"});\n"
        "    test.compare(tabs.tabText(2), \"&List\", \"tabText(i)\");\n"
        "    var origin = combo.mapToGlobal(0, 0);\n"
        "    var inside = combo.mapFromGlobal(origin);\n"
        "    test.compare(inside.x() + \",\" + inside.y(), \"0,0\", \"mapToGlobal() gives a point that maps back\");\n"
        "    test.compare(combo.geometry.width() > 0, true, \"a QRect property has its API\");\n"
        "    test.compare(className(QApplication.focusWidget()), \"QComboBox\", \"QApplication.focusWidget()\");\n"
        "    test.compare(QApplication.topLevelWidgets().size() > 0, true, \"a list has size()\");\n"
        "}\n"),
        16);
}

TEST_F(QtApiRun, TableAndTreeItemsAreHandlesThatNoticeWhenTheirItemIsGone)
{
    // Six passes: three compares on the spreadsheet, two on the tree, and the verify in the catch
    // block. Row 900 has no item, so item() gives null. After tree.clear() the held top item must
    // throw an error containing "the QTreeWidgetItem is gone"; if it answers, test.fail adds a
    // failure line.
    expectAllPass(QStringLiteral(
        "function main() {\n"
        "    startApplication(\"spreadsheet\");\n"
        "    var table = waitForObject({type: \"QTableWidget\"});\n"
        "    var item = table.item(1, 0);\n"
        "    test.compare(className(item) + \" \" + item.text(), \"QTableWidgetItem AirportBus\", \"table.item(r, c).text()\");\n"
        "    test.compare(table.row(item), 1, \"an item passes back as an argument\");\n"
        "    test.compare(table.item(900, 0), null, \"no item is null\");\n"
        "    startApplication(\"regularexpression\");\n"
        "    var tree = waitForObject({type: \"QTreeWidget\"});\n"
        "    var top = tree.topLevelItem(0);\n"
        "    test.compare(top.text(0) + \" \" + top.childCount(), \"0 4\", \"tree.topLevelItem(0)\");\n"
        "    test.compare(top.child(1).parent().text(0), \"0\", \"a child's parent\");\n"
        "    tree.clear();\n"
        "    try {\n"
        "        top.text(0);\n"
        "        test.fail(\"a deleted item answered\");\n"
        "    } catch (e) {\n"
        "        test.verify(String(e).indexOf(\"the QTreeWidgetItem is gone\") >= 0, String(e));\n"
        "    }\n"
        "}\n"),
        6);
}

TEST_F(QtApiRun, QuickItemsAndWindows)
{
    // Four compares. status.width, a property, is compared with size().width(), a QSizeF method.
    expectAllPass(QStringLiteral(
        "function main() {\n"
        "    startApplication(\"quicktestapp\");\n"
        "    var status = waitForObject({type: \"QQuickText\", objectName: \"status\"});\n"
        "    var window = status.window();\n"
        "    test.compare(window.isSceneGraphInitialized(), true, \"QQuickWindow's API\");\n"
        "    test.compare(window.contentItem.isAncestorOf(status), true, \"QQuickItem's API\");\n"
        "    test.compare(status.parentItem().childItems().size() > 0, true, \"child items as a list\");\n"
        "    test.compare(status.size().width(), status.width, \"a QSizeF has its API\");\n"
        "}\n"),
        4);
}

} // namespace
} // namespace Pravik::Testing
