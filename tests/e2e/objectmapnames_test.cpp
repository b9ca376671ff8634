// objectMap.realName, objectMap.symbolicName and objectMap.add in a script against the real
// address book.

#include "hookrun.h"

namespace Pravik::Testing {
namespace {

TEST_F(HookRun, ScriptsGetTheNamesTheInspectorShowsAndAddThemToTheObjectMap)
{
    // The second objectMap.add of the same object must return the first symbolic name, and
    // symbolicName must find that name from the real-name string as well as from the object.
    testCase(QStringLiteral(
        "function main() {\n"
        "    startApplication(\"addressbook\");\n"
        "    var table = waitForObject({type: \"QTableWidget\", objectName: \"contactTable\"});\n"
        "    var real = objectMap.realName(table);\n"
        "    test.compare(real, \"{type='QTableWidget' objectName='contactTable' "
        "window={type='AddressBook::MainWindow' objectName='mainWindow'}}\", \"real name\");\n"
        "    test.compare(objectMap.symbolicName(table), \"\", \"not in the map yet\");\n"
        "    var symbolic = objectMap.add(table);\n"
        "    test.compare(symbolic, \":contactTable_QTableWidget\", \"generated\");\n"
        "    test.compare(objectMap.add(table), symbolic, \"added once\");\n"
        "    test.compare(objectMap.symbolicName(real), symbolic, \"by real name\");\n"
        "    test.compare(waitForObject(symbolic).objectName, \"contactTable\", \"the new name finds it\");\n"
        "}\n"));
    const ProcessRun run = runSuite({"--exitCodeOnFail", "3"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = results();
    // Six is one pass line for each test.compare in the script, so any failed comparison shows up
    // as a missing pass line.
    EXPECT_EQ(linesWith(lines, {"pass|"}).size(), 6) << joined(lines);
    // objectMap.add must persist the new entry: after the run the name has to appear in
    // suite/objects.map under the test's directory.
    QFile map(path(QStringLiteral("suite/objects.map")));
    ASSERT_TRUE(map.open(QIODevice::ReadOnly)) << "the added name is saved";
    EXPECT_TRUE(map.readAll().contains(":contactTable_QTableWidget"));
}

} // namespace
} // namespace Pravik::Testing
