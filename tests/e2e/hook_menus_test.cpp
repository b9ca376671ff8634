// Menus of Debian example programs (Qt's mainwindows/menus and the widget gallery, from
// qtbase5-examples) with the real hook, server and runner: a path through nested menus from
// the menu bar and from an open menu, a context menu opened by a right click and a tool
// button's menu, each leaving no menu open, so that the window is ready for the next step.

#include "hookrun.h"

namespace Pravik::Testing {
namespace {

const char kMenusExample[] = "/usr/lib/x86_64-linux-gnu/qt5/examples/widgets/mainwindows/menus/menus";
const char kGalleryExample[] = "/usr/lib/x86_64-linux-gnu/qt5/examples/widgets/gallery/gallery";

TEST_P(HookRunPerQt, MenuPathsAndContextMenusCloseEveryMenuTheyOpened)
{
    ASSERT_TRUE(QFileInfo(QString::fromLatin1(kMenusExample)).isExecutable())
        << kMenusExample << " is missing: scripts/install-deps.sh installs qtbase5-examples";
    serverSettings(QStringLiteral("AUTs/menus = \"%1\"\n").arg(QString::fromLatin1(kMenusExample)));
    testCase(QStringLiteral(
        "function openMenus() {\n"
        "    return object.topLevelObjects().filter(function (o) { return className(o) == \"QMenu\" && o.visible; }).length;\n"
        "}\n"
        "function main() {\n"
        "    startApplication(\"menus\");\n"
        "    var bar = waitForObject({type: \"QMenuBar\"});\n"
        "    activateItem(bar, \"Edit|Format|Bold\");\n"
        "    waitForObject({type: \"QLabel\", text: \"Invoked <b>Edit|Format|Bold</b>\"});\n"
        "    test.compare(openMenus(), 0, \"from the menu bar\");\n"
        "    activateItem(bar, \"Edit\");\n"
        "    activateItem(waitForObject({type: \"QMenu\", title: \"&Edit\"}), \"Format|Italic\");\n"
        "    waitForObject({type: \"QLabel\", text: \"Invoked <b>Edit|Format|Italic</b>\"});\n"
        "    test.compare(openMenus(), 0, \"from an open menu\");\n"
        "    mouseClick(waitForObject({type: \"MainWindow\"}), 100, 200, 0, 2);\n"
        "    activateItem(waitForObject({type: \"QMenu\", visible: true}), \"Copy\");\n"
        "    waitForObject({type: \"QLabel\", text: \"Invoked <b>Edit|Copy</b>\"});\n"
        "    test.compare(openMenus(), 0, \"a context menu\");\n"
        "}\n"));
    expectOnlyPasses(3);
}

TEST_P(HookRunPerQt, AToolButtonsMenuClosesAfterItsEntryWasChosen)
{
    ASSERT_TRUE(QFileInfo(QString::fromLatin1(kGalleryExample)).isExecutable())
        << kGalleryExample << " is missing: scripts/install-deps.sh installs qtbase5-examples";
    serverSettings(QStringLiteral("AUTs/gallery = \"%1\"\n").arg(QString::fromLatin1(kGalleryExample)));
    testCase(QStringLiteral(
        "function main() {\n"
        "    startApplication(\"gallery\");\n"
        "    var button = waitForObject({type: \"QToolButton\", objectName: \"menuButton\"});\n"
        "    clickButton(button);\n"
        "    var menu = waitForObject({type: \"QMenu\", visible: true});\n"
        "    activateItem(menu, \"Checkable Option\");\n"
        "    test.compare(menu.visible, false, \"the menu closed\");\n"
        "    test.compare(menu.actions().at(2).checked, true, \"its entry was chosen\");\n"
        "    clickButton(waitForObject({type: \"QPushButton\", objectName: \"togglePushButton\"}));\n"
        "}\n"));
    expectOnlyPasses(2);
}

} // namespace
} // namespace Pravik::Testing
