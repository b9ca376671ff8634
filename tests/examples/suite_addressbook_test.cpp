// The sample suite, checked without an application: its suite.conf, its names, its test
// data, and every test script loaded the way the runner loads it. What the scripts do to
// the application is for the end-to-end runs.
#include "../interpreter/fakerunner.h"
#include "../support/scriptinspector.h"
#include "examples/widgetapplication.h"

#include "interpreter/dataset.h"
#include "interpreter/interpreter.h"
#include "interpreter/scriptedobjectmap.h"
#include "interpreter/scripttestcase.h"
#include "objectmodel/inspector.h"
#include "testlib/testresult.h"
#include "testlib/testsuite.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "objectmodel/qtprinters.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

// SAMPLE_SUITE_DIR is a macro set when the test is built; it holds the folder of the JavaScript
// sample suite.
const QString SuiteDir = QStringLiteral(SAMPLE_SUITE_DIR);
// Kept in sorted order, because it is compared directly with the suite's selected test cases;
// tst_deliberate_failure is left out and added where it is needed.
const QStringList DefaultTestCases{"tst_add_contact", "tst_data_driven", "tst_edit_contact", "tst_names_js",
                                   "tst_remove_contact"};
// The same suite written in Python, beside it.
const QString PythonSuiteDir = SuiteDir + QStringLiteral("_py");
// Compared as it stands with the Python suite's testCases(), so its order must match theirs.
const QStringList PythonTestCases{"tst_add_contact", "tst_csv_contacts", "tst_data_driven", "tst_edit_contact"};

// A file that cannot be opened is a non-fatal failure and reads as an empty string, so the
// caller's checks still run.
QString readFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    return QString::fromUtf8(file.readAll());
}

TEST(SampleSuite, ConfigurationNamesTheAddressBookAndTheDemoLeavesTheFailingCaseOut)
{
    TestSuite suite{QDir(SuiteDir)};
    ASSERT_FALSE(suite.hasConfigLoadError()) << qPrintable(suite.configLoadErrorMsg());
    EXPECT_EQ(suite.aut(), QStringLiteral("addressbook"));
    EXPECT_FALSE(suite.implicitAutStart()) << "every script starts the application itself";
    // testCases() lists every case in sorted order, so the deliberately failing case is added and
    // the list sorted before comparing.
    QStringList all = DefaultTestCases + QStringList{"tst_deliberate_failure"};
    all.sort();
    EXPECT_EQ(suite.testCases(), all);

    // What examples/run-demo.sh selects.
    suite.setTags({QStringLiteral("~failing")});
    EXPECT_EQ(suite.selectedTestCases({}, 0), DefaultTestCases);
    suite.setTags({QStringLiteral("failing")});
    EXPECT_EQ(suite.selectedTestCases({}, 0), QStringList{"tst_deliberate_failure"});
}

TEST(SampleSuite, PythonSuiteIsPythonAndHoldsItsTestCases)
{
    TestSuite suite{QDir(PythonSuiteDir)};
    ASSERT_FALSE(suite.hasConfigLoadError()) << qPrintable(suite.configLoadErrorMsg());
    EXPECT_EQ(suite.defaultLanguage(), QStringLiteral("Python"));
    EXPECT_EQ(suite.aut(), QStringLiteral("addressbook"));
    EXPECT_EQ(suite.testCases(), PythonTestCases);
}

// Every symbolic name a script uses (":name", "names.name") must be in names.js.
TEST(SampleSuite, NamesJsLoadsAndHoldsEveryNameTheScriptsUse)
{
    ensureWidgetApplication();
    ScriptedObjectMap names;
    QString error;
    ASSERT_TRUE(names.loadFromFile(SuiteDir + QStringLiteral("/shared/scripts/names.js"), &error)) << qPrintable(error);
    // The real name of okButton includes its dialog window, with that window's namespaced type,
    // objectName and visibility.
    EXPECT_EQ(names.getScriptedRealName(QStringLiteral("okButton")),
              QStringLiteral("{type='QPushButton' objectName='okButton' window={type='AddressBook::ContactDialog' "
                             "objectName='contactDialog' visible='true'}}"));

    // Matches a quoted ":name" or "names.name", for example ':okButton', and captures the bare
    // name for lookup in names.js.
    const QRegularExpression used(QStringLiteral(R"(["'](?::|names\.)(\w+)["'])"));
    int uses = 0;
    // Every tst_ folder is scanned, tst_deliberate_failure included, but only its test.js, since
    // this suite is written in JavaScript.
    for (const QString &testCase : QDir(SuiteDir).entryList({QStringLiteral("tst_*")}, QDir::Dirs)) {
        const QString script = readFile(SuiteDir + QLatin1Char('/') + testCase + QStringLiteral("/test.js"));
        for (auto match = used.globalMatch(script); match.hasNext(); ++uses) {
            const QString name = match.next().captured(1);
            EXPECT_FALSE(names.getScriptedRealName(name).isEmpty()) << qPrintable(testCase + ": " + name);
        }
    }
    // More than five uses are required, so a pattern that no longer matches the scripts fails
    // instead of passing with no checks.
    EXPECT_GT(uses, 5) << "tst_names_js uses symbolic names";
}

TEST(SampleSuite, ContactsDatasetHasTheDialogsFields)
{
    const FunctionCallResult<Dataset> contacts =
        Dataset::fromFile(SuiteDir + QStringLiteral("/tst_data_driven/testdata/contacts.tsv"));
    ASSERT_TRUE(contacts.succeeded()) << qPrintable(contacts.errorText());
    EXPECT_EQ(contacts.value().fieldNames(), (QStringList{"firstName", "lastName", "email", "phone"}));
    EXPECT_GE(contacts.value().size(), 3);
    // The dialog accepts no contact without a name, so each record needs a first or a last name;
    // the line number in the message points to the offending record.
    for (const DatasetRecord &record : contacts.value().records())
        EXPECT_FALSE(record.field(QStringLiteral("firstName")).isEmpty() && record.field(QStringLiteral("lastName")).isEmpty())
            << "line " << record.lineNumber() << ": the dialog takes no contact without a name";
}

// Gives each test a ScriptInspector as the global Inspector's model and removes it afterwards, so
// the Inspector never keeps a pointer to a destroyed fixture member.
class SampleTestScript : public ::testing::TestWithParam<QString>
{
protected:
    static void SetUpTestSuite() { ensureWidgetApplication(); }
    void SetUp() override { Inspector::self()->setModel(&m_inspector); }
    void TearDown() override { Inspector::self()->setModel(nullptr); }

    ScriptInspector m_inspector;
};

// Loading runs the top-level code: the source() calls and names.js, as in a real run.
void expectLoadsAndDefinesMain(const QDir &testCase, const QString &scriptName)
{
    // Loads the script as the runner does, checks that it defines main() without calling the
    // application, and then fails on any Error or Fatal entry in the recorded results.
    const QString scriptPath = testCase.filePath(scriptName);
    TestResult result;
    // Opens the test-case record that the ScriptTestCase writes into; the loop at 618 reads its
    // entries through testCases.back().
    result.start(testCase.dirName(), testCase, QString(), QString());
    FakeRunner runner;
    {
        // Created in an inner scope, so the script test case is destroyed, and has reported
        // everything, before its entries are read.
        ScriptTestCase script(&result, testCase, runner.facets(), {});
        ASSERT_TRUE(script.load(scriptPath, Debugger::NoDebugging));
        // evaluate runs the top-level code, including source() calls and the loading of names.js,
        // but does not call main().
        EXPECT_TRUE(script.evaluate(readFile(scriptPath)));
        EXPECT_TRUE(script.interpreter()->hasFunction(QStringLiteral("main")));
        // The top level only defines; the application is started by main().
        EXPECT_TRUE(runner.calls.isEmpty()) << qPrintable(runner.calls.join(QLatin1Char('\n')));
    }
    QString errors;
    // Only Error and Fatal entries count; entries of every other type are ignored.
    for (const ResultEntry &entry : result.record().testCases.back().entries) {
        if (entry.type == ResultType::Error || entry.type == ResultType::Fatal)
            errors += entry.message + QLatin1Char(' ') + entry.detail + QLatin1Char('\n');
    }
    EXPECT_TRUE(errors.isEmpty()) << qPrintable(errors);
}

TEST_P(SampleTestScript, LoadsWithoutErrorsAndDefinesMain)
{
    expectLoadsAndDefinesMain(QDir(SuiteDir + QLatin1Char('/') + GetParam()), QStringLiteral("test.js"));
}

// A separate fixture type gives the Python scripts their own parameter list and suite name while
// sharing the inspector setup.
class SamplePythonTestScript : public SampleTestScript
{
};

TEST_P(SamplePythonTestScript, LoadsWithoutErrorsAndDefinesMain)
{
    expectLoadsAndDefinesMain(QDir(PythonSuiteDir + QLatin1Char('/') + GetParam()), QStringLiteral("test.py"));
}

// Each Python test case becomes one test, named after its folder.
INSTANTIATE_TEST_SUITE_P(TestCases, SamplePythonTestScript, ::testing::ValuesIn(PythonTestCases),
                         [](const ::testing::TestParamInfo<QString> &param) { return param.param.toStdString(); });

// tst_deliberate_failure is included: its run is meant to fail, but its script must still load and
// define main().
INSTANTIATE_TEST_SUITE_P(TestCases, SampleTestScript,
                         ::testing::ValuesIn(DefaultTestCases + QStringList{"tst_deliberate_failure"}),
                         [](const ::testing::TestParamInfo<QString> &param) { return param.param.toStdString(); });

} // namespace
} // namespace Pravik
