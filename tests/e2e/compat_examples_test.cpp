// Short scenarios against Qt's own example programs from Debian's packages, run as a user
// would run them: the Qt Quick Controls 2 gallery (a drawer, StackView pages, check boxes,
// a text field, a modal dialog) and the Qt Quick views example (QML names, a Loader, a
// GridView's delegates). scripts/install-deps.sh installs them.

#include "hookrun.h"

namespace Pravik::Testing {
namespace {

// Example programs are looked up only under this x86-64 multiarch folder.
const char kExamples[] = "/usr/lib/x86_64-linux-gnu/qt5/examples";

// Adds two steps to HookRun: register an example program as the suite's AUT, then check that one
// suite run gave exactly a given number of results, all of them passes.
class QtExamples : public HookRun
{
protected:
    // The example's program, or a failure that says which package brings it.
    void useExample(const QString &name, const QString &relativePath, const char *package)
    {
        const QString program = QStringLiteral("%1/%2").arg(QLatin1String(kExamples), relativePath);
        // The failure names the Debian package to install, so a missing example reads as a missing
        // dependency, not as a broken feature.
        ASSERT_TRUE(QFileInfo(program).isExecutable())
            << program.toStdString() << " is missing: install " << package << " (scripts/install-deps.sh)";
        // Maps the AUT name to the program: for "gallery", the program is kExamples followed by
        // quickcontrols2/gallery/gallery.
        serverSettings(QStringLiteral("AUTs/%1 = \"%2\"\n").arg(name, program));
        // With IMPLICITAUTSTART=false the runner does not start the AUT before the script; the
        // script's startApplication(name) starts it.
        write(QStringLiteral("suite/suite.conf"),
              QStringLiteral("AUT=%1\nLANGUAGE=JavaScript\nWRAPPERS=Qt\nIMPLICITAUTSTART=false\n").arg(name));
    }

    void expectAllPass(int count)
    {
        // With --exitCodeOnFail 3 a failed run exits with 3, so the expected 0 also means no test
        // failed.
        const ProcessRun run = runSuite({"--exitCodeOnFail", "3"});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // QML types' classes reach the runner whole, however many objects share them.
        for (const char *inconsistency : {"Remote object-model inconsistency", "Invalid class id"})
            EXPECT_FALSE(run.err.contains(QLatin1String(inconsistency))) << run.err.toStdString();
        const QStringList lines = results();
        // The two checks together mean every result line is a pass and there are exactly count of
        // them, so no fail, warning or log line slipped in.
        EXPECT_EQ(linesWith(lines, {"pass|"}).size(), count) << joined(lines);
        EXPECT_EQ(lines.size(), count) << joined(lines);
    }
};

TEST_F(QtExamples, ControlsGalleryDrawerPagesControlsAndAModalDialog)
{
    // The name must match the startApplication("gallery") call in the script.
    useExample(QStringLiteral("gallery"), QStringLiteral("quickcontrols2/gallery/gallery"), "qtquickcontrols2-5-examples");
    // The eleven passes are the window title, the top-level object, the three pages opened
    // (CheckBox, TextField, Dialog), unchecked, checked, typed into, the dialog opened, the modal
    // cover and the dialog closed. The 500 ms wait inside the try is meant to throw; if it
    // returns, test.fail adds a failure and the count no longer matches.
    testCase(QStringLiteral(
        "function openPage(title) {\n"
        "    mouseClick(waitForObject({type: \"ToolButton\", occurrence: 1}));\n"
        "    // The list makes delegates only near where it is scrolled to: the item lookup\n"
        "    // positions it, and the click scrolls the delegate into view.\n"
        "    mouseClick(waitForObjectItem({type: \"ListView\", container: {type: \"Drawer\"}}, title));\n"
        "    test.compare(waitForObject({type: \"Label\", text: title}).text, title, \"the page \" + title);\n"
        "}\n"
        "function back() {\n"
        "    mouseClick(waitForObject({type: \"ToolButton\", occurrence: 1}));\n"
        "}\n"
        "function main() {\n"
        "    startApplication(\"gallery\");\n"
        "    var window = waitForObject({type: \"ApplicationWindow\"});\n"
        "    test.compare(window.title, \"Qt Quick Controls 2\", \"the window by its QML type\");\n"
        "    test.compare(className(object.topLevelObjects()[0]), className(window), \"the top-level object\");\n"
        "    openPage(\"CheckBox\");\n"
        "    var check = waitForObject({type: \"CheckBox\", text: \"Second\"});\n"
        "    test.compare(check.checked, false, \"unchecked\");\n"
        "    mouseClick(check);\n"
        "    test.compare(check.checked, true, \"checked by a click\");\n"
        "    back();\n"
        "    openPage(\"TextField\");\n"
        "    var field = waitForObject({type: \"TextField\"});\n"
        "    type(field, \"Pravik\");\n"
        "    test.compare(field.text, \"Pravik\", \"typed into\");\n"
        "    back();\n"
        "    openPage(\"Dialog\");\n"
        "    mouseClick(waitForObject({type: \"Button\", text: \"Confirmation\"}));\n"
        "    var dialog = waitForObject({type: \"Dialog\", title: \"Confirmation\"});\n"
        "    test.verify(dialog.visible, \"a click on a Button opens its dialog\");\n"
        "    try {\n"
        "        waitForObject({type: \"Button\", text: \"Message\"}, 500);\n"
        "        test.fail(\"a button behind the modal dialog is ready\");\n"
        "    } catch (e) {\n"
        "        test.verify(String(e).indexOf(\"is not ready: A modal Dialog covers the object\") >= 0, \"covered: \" + e);\n"
        "    }\n"
        "    mouseClick(waitForObject({type: \"Button\", text: \"No\", container: {type: \"Dialog\", title: \"Confirmation\"}}));\n"
        "    waitForObject({type: \"Button\", text: \"Message\"});\n"
        "    test.verify(!dialog.visible, \"the dialog's button closes it\");\n"
        "}\n"));
    expectAllPass(11);
}

// Checks that QML type names and class names both find objects, and that delegates show up as
// children of their view.
TEST_F(QtExamples, QuickViewsQmlNamesALoaderAndAGridViewsDelegates)
{
    useExample(QStringLiteral("views"), QStringLiteral("quick/views/views"), "qtdeclarative5-examples");
    // The four passes are className, found again, the launcher's children and the grid's
    // delegates. QQmlComponent children are filtered out so that only the delegates are counted
    // against grid.count.
    testCase(QStringLiteral(
        "function main() {\n"
        "    startApplication(\"views\");\n"
        "    var entry = waitForObject({type: \"Text\", text: \"GridView\"});\n"
        "    test.compare(className(entry), \"QQuickText\", \"a Text by its QML name\");\n"
        "    test.compare(waitForObject({type: className(entry), text: \"GridView\"}).text, \"GridView\", \"found again by its class\");\n"
        "    var launcher = waitForObject({type: \"ListView\"});\n"
        "    test.verify(object.children(launcher).length >= 12, \"the launcher's rows are its children\");\n"
        "    mouseClick(entry);\n"
        "    var grid = waitForObject({type: \"GridView\"});\n"
        "    var cells = object.children(grid).filter(function (child) { return className(child) !== \"QQmlComponent\"; });\n"
        "    test.verify(grid.count > 0 && cells.length >= grid.count, \"the loaded GridView's delegates are its children\");\n"
        "}\n"));
    // Four passes, matching the four checks in the script.
    expectAllPass(4);
}

} // namespace
} // namespace Pravik::Testing
