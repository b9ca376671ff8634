// Class names as scripts see them, against a widget program whose classes live in a C++
// namespace: className() finds the object again, the name without the namespace matches
// too, and a member the class lacks is one clear error with the close matches.

#include "hookrun.h"

namespace Pravik::Testing {
namespace {

// Fixture for the namespaced widget program: it runs the base setup first and then adds one
// program entry, so each test can start "namespacedapp" by name.
class ClassNames : public HookRun
{
protected:
    void SetUp() override
    {
        HookRun::SetUp();
        // Registers the executable whose path comes from the NAMESPACEDAPP_PATH build macro under
        // the name "namespacedapp", the name the scripts pass to startApplication.
        serverSettings(QStringLiteral("AUTs/namespacedapp = \"%1\"\n").arg(QStringLiteral(NAMESPACEDAPP_PATH)));
    }
};

TEST_F(ClassNames, NamespacedClassesAreNamedWithTheirNamespaceAndFoundByEitherForm)
{
    // The second comparison feeds className()'s own result back in as a type, the third drops
    // "Ns::", and cast() to "QTextEdit" reaches a Qt base class. The five test.compare calls are
    // the five passes expected below.
    testCase(QStringLiteral(
        "function main() {\n"
        "    startApplication(\"namespacedapp\");\n"
        "    var main = waitForObject({type: \"Ns::MainWin\", windowTitle: \"Namespaced\"});\n"
        "    test.compare(className(main), \"Ns::MainWin\", \"className\");\n"
        "    test.compare(waitForObject({type: className(main)}).objectName, \"main\", \"found again by className\");\n"
        "    test.compare(waitForObject({type: \"MainWin\"}).objectName, \"main\", \"found without the namespace\");\n"
        "    var editor = waitForObject({type: \"TextEdit\", objectName: \"editor\"});\n"
        "    test.compare(className(editor), \"Ns::TextEdit\", \"a child's className\");\n"
        "    test.compare(String(cast(editor, \"QTextEdit\").objectName), \"editor\", \"cast to a base class\");\n"
        "}\n"));
    expectOnlyPasses(5);
}

TEST_F(ClassNames, ANamespacedSubclassKeepsItsInheritedMembersWhateverWasFetchedFirst)
{
    // Each order in a test case of its own, so that each starts with an empty object model.
    const struct
    {
        const char *name;
        // Script text put in front of the spin box lookup. The empty string lets the spin box be
        // the first object fetched; the other entry fetches the menu bar first.
        const char *before;
    } orders[] = {
        {"tst_spin_first", ""},
        {"tst_menubar_first", "    test.verify(waitForObject({type: \"QMenuBar\"}).visible, \"menu bar\");\n"},
    };
    for (const auto &order : orders) {
        // Writes one test case per order under suite/<name>/test.js; "%1" takes order.before, so
        // the empty entry leaves the script unchanged.
        write(QStringLiteral("suite/%1/test.js").arg(QLatin1String(order.name)),
              QStringLiteral("function main() {\n"
                             "    startApplication(\"namespacedapp\");\n"
                             "%1"
                             "    var spin = waitForObject({type: \"Ns::SpinBoxSubclass\", objectName: \"spin\"});\n"
                             "    test.compare(spin.value, 7, \"inherited property\");\n"
                             "    test.compare(spin.maximum, 99, \"another inherited property\");\n"
                             "}\n")
                  .arg(QLatin1String(order.before)));
    }
    // All the written test cases run in one suite run, and their results are read per case below.
    const ProcessRun run = runSuite();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QLatin1String("Missing super"))) << run.err.toStdString();
    for (const auto &order : orders) {
        const QStringList lines = results(QLatin1String(order.name));
        // Every result line must start with "pass|": counting those lines and comparing with the
        // total fails on any error or failure line. The lines are printed when the check fails.
        EXPECT_EQ(linesWith(lines, {"pass|"}).size(), lines.size()) << order.name << "\n" << joined(lines);
        // Keeps an empty result from passing the check above; each script has at least the two
        // compares.
        EXPECT_GE(lines.size(), 2) << order.name;
    }
}

TEST_F(ClassNames, AMissingMemberIsOneErrorWithTheCloseMatches)
{
    // Each call fails in a test case of its own, so that every message is seen.
    const struct
    {
        const char *name;
        const char *statement;
        // The full expected text after "error|". A name close to a real member adds "; did you
        // mean X?" ('plainTxt' gives plainText), while 'frobnicate' ends after the quoted name.
        const char *message;
    } cases[] = {
        {"tst_method", "editor.frobnicate()", "TypeError: Ns::TextEdit has no property or method 'frobnicate'"},
        {"tst_property", "editor.plainTxt", "TypeError: Ns::TextEdit has no property or method 'plainTxt'; did you mean plainText?"},
        {"tst_slot", "editor.selctAll()", "TypeError: Ns::TextEdit has no property or method 'selctAll'; did you mean selectAll?"},
    };
    for (const auto &testCase : cases) {
        // The statement becomes one line of the script. It throws, so nothing after it would run,
        // which is why each case has a file of its own.
        write(QStringLiteral("suite/%1/test.js").arg(QLatin1String(testCase.name)),
              QStringLiteral("function main() {\n"
                             "    startApplication(\"namespacedapp\");\n"
                             "    var editor = waitForObject({type: \"Ns::TextEdit\"});\n"
                             "    %1;\n"
                             "}\n")
                  .arg(QLatin1String(testCase.statement)));
    }
    const ProcessRun run = runSuite();
    // The run must still exit with 0 even though every case ends in an error; the errors
    // themselves are checked in the result lines.
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const auto &testCase : cases) {
        const QStringList lines = results(QLatin1String(testCase.name));
        // Exactly one "error|<message>" line per case, so the error is neither missing nor
        // reported twice.
        EXPECT_EQ(linesWith(lines, {QStringLiteral("error|%1").arg(QLatin1String(testCase.message))}).size(), 1)
            << testCase.name << "\n"
            << joined(lines);
    }
}

} // namespace
} // namespace Pravik::Testing
