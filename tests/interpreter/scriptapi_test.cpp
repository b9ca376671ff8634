/*
 * Drives JavaScript test scripts through the script API with the fake runner and the fake
 * inspector. The tests check the exact calls that reach the facets and the object model, the
 * messages and script lines of the errors thrown back, and the entries written to the result. Most
 * tests use the fixture's run(). SuiteScriptTest instead builds a suite tree and makes its case
 * and work folders the current test data locations, for the dataset, copy and names.js checks.
 * Call logs are mostly compared as whole ordered lists, so an extra or missing call fails them.
 */
#include "scriptfixture.h"

#include "objectmodel/class.h"
#include "objectmodel/method.h"

#include "interpreter/eventrecorder.h"
#include "interpreter/scriptedobjectmap.h"
#include "interpreter/testdata.h"
#include "objectmodel/eventdata.h"

#include <QFileInfo>

namespace Pravik {
namespace {

using ScriptApiTest = ScriptFixture;

// Every lookup answers with button 1. Each property read, property write and method call on the
// proxy becomes one inspector line, in script order. Enumerating names, the 'in' test, the cast,
// and string or JSON conversion add no inspector line, as the exact six-line list shows. Both '' +
// b and JSON.stringify give 'QPushButton(id 1)'.
TEST_F(ScriptApiTest, ProxyTurnsPropertyAndMethodUseIntoObjectModelCalls)
{
    runner.objects.foundObject = inspector.makeButton(1);
    ASSERT_TRUE(run(QStringLiteral("function main() {\n"
                                   "  var b = waitForObject({type: 'QPushButton', text: 'OK'});\n"
                                   "  test.compare(b.text, 'OK');\n"
                                   "  b.text = 'Cancel';\n"
                                   "  b.click();\n"
                                   "  b.setText('Apply');\n"
                                   "  test.compare(b.add(2, 3), 5);\n"
                                   "  test.compare(b.enabled, true);\n"
                                   "  test.verify(b === waitForObject(b));\n"
                                   "  test.compare(Object.getOwnPropertyNames(b).join(), 'text,secret,enabled');\n"
                                   "  test.verify('click' in b && !('nothing' in b));\n"
                                   "  test.compare(className(cast(b, 'QWidget')), 'QWidget');\n"
                                   "  test.compare('' + b, 'QPushButton(id 1)');\n"
                                   "  test.compare(JSON.stringify({b: b}), '{\"b\":\"QPushButton(id 1)\"}');\n"
                                   "}\n")))
        << qPrintable(errors());
    EXPECT_EQ(entriesOf(ResultType::Fail).size(), 0u);
    EXPECT_EQ(runner.calls.first(), QStringLiteral("waitForObject {type='QPushButton' text='OK'} 1 20000"));
    // A proxy passed back to waitForObject is sent by its id, '#1', instead of a name.
    EXPECT_EQ(runner.calls.at(1), QStringLiteral("waitForObject #1 1 20000"));
    EXPECT_EQ(inspector.calls, QStringList({QStringLiteral("get text #1"), QStringLiteral("set text #1 Cancel"),
                                            QStringLiteral("invoke click #1 ()"),
                                            QStringLiteral("invoke setText #1 (Apply)"),
                                            QStringLiteral("invoke add #1 (2,3)"), QStringLiteral("get enabled #1")}));
}

struct ProxyMisuse
{
    const char *name;
    const char *statement;
    const char *message;
};

class ProxyMisuseTest : public ScriptFixture, public ::testing::WithParamInterface<ProxyMisuse>
{
};

TEST_P(ProxyMisuseTest, RaisesAClearErrorAtTheLine)
{
    runner.objects.foundObject = inspector.makeButton(1);
    EXPECT_FALSE(run(QStringLiteral("function main() {\n  var b = waitForObject(':OK');\n  %1;\n}\n")
                         .arg(QString::fromUtf8(GetParam().statement))));
    const std::vector<ResultEntry> errors = entriesOf(ResultType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, QString::fromUtf8(GetParam().message));
    EXPECT_EQ(errors[0].location(), LineInfo(scriptPath, 3));
}

// An unknown member is a TypeError, with a 'did you mean' hint for a close name ('clik' gives
// click) and also for a case-only difference ('Text' gives text). An object argument cannot be
// converted. A wrong argument count and an unreadable property pass on the object model's refusal
// as Error. cast() to an unknown class fails, and waitForObject refuses an array, and a function
// held inside a name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyMisuseTest,
    ::testing::Values(
        ProxyMisuse{"UnknownMember", "b.nothing", "TypeError: QPushButton has no property or method 'nothing'"},
        ProxyMisuse{"UnknownMethod", "b.nothing()", "TypeError: QPushButton has no property or method 'nothing'"},
        ProxyMisuse{"CloseMatches", "b.clik()", "TypeError: QPushButton has no property or method 'clik'; did you mean click?"},
        ProxyMisuse{"CloseMatchesOfAnyCase", "b.Text", "TypeError: QPushButton has no property or method 'Text'; did you mean text?"},
        ProxyMisuse{"ObjectArgument", "b.setText({})",
                    "TypeError: QPushButton.setText(): argument 1 (argument) cannot be passed to the application: an "
                    "object is no number, string, boolean, string array, application object or null"},
        ProxyMisuse{"WrongArgumentCount", "b.click(1)",
                    "Error: QPushButton.click(): calling QPushButton.click failed: Class 'QPushButton' has no method "
                    "'click' taking 1 arguments"},
        ProxyMisuse{"UnreadableProperty", "b.secret",
                    "Error: object.get(): reading QPushButton.secret failed: Property QPushButton::secret is not readable"},
        ProxyMisuse{"BadCast", "cast(b, 'QLabel')", "Error: cast(): unknown class 'QLabel'"},
        ProxyMisuse{"ArrayAsName", "waitForObject([1])",
                    "TypeError: waitForObject(): argument 1 (object) must be an object name (a string or an object like "
                    "{type: \"QPushButton\"}), not an array"},
        ProxyMisuse{"FunctionInName", "waitForObject({type: 'QPushButton', text: function () {}})",
                    "TypeError: waitForObject(): argument 1 (object) has property 'text' holding a function; names "
                    "hold strings, numbers, booleans, regular expressions and nested names"}),
    [](const ::testing::TestParamInfo<ProxyMisuse> &param) { return std::string(param.param.name); });

// Script object names become the runner's real-name text with type first and the other keys in
// alphabetical order, so {type, window, visible} comes out as type, visible, window. true becomes
// 'true', and a regular expression gives text~='O.*'. findObject goes to the inspector, not the
// runner, so it shows only in the inspector log.
TEST_F(ScriptApiTest, ObjectNamesFromScriptObjects)
{
    runner.objects.foundObject = inspector.makeButton(1);
    inspector.lookupAnswer = inspector.makeButton(2);
    ASSERT_TRUE(run(QStringLiteral(
        "function main() {\n"
        "  waitForObjectExists({type: 'QPushButton', window: {type: 'QMainWindow'}, visible: true}, 500);\n"
        "  waitForObject({text: /O.*/, container: ':Main_QMainWindow'}, 0);\n"
        "  findObject({type: 'QPushButton', occurrence: 2});\n"
        "  test.verify(object.exists('{type=\\'QLabel\\'}'));\n"
        "  waitForObjectItem(':List', 'Item 1');\n"
        "  waitForObjectItem(waitForObject(':Table'), 2, 3, 100);\n"
        "}\n")))
        << qPrintable(errors());
    // A proxy passed to waitForObjectItem leaves the name empty, hence the two spaces before '#1'.
    // Its two item arguments are joined as '2,3', and an omitted timeout is logged as 20000.
    EXPECT_EQ(runner.calls, QStringList({
                                QStringLiteral("waitForObjectExists {type='QPushButton' visible='true' "
                                               "window={type='QMainWindow'}} 0 500"),
                                QStringLiteral("waitForObject {container=':Main_QMainWindow' text~='O.*'} 1 0"),
                                QStringLiteral("objectExists {type='QLabel'}"),
                                QStringLiteral("waitForObjectItem :List #-1 Item 1 20000"),
                                QStringLiteral("waitForObject :Table 1 20000"),
                                QStringLiteral("waitForObjectItem  #1 2,3 100"),
                            }));
    EXPECT_EQ(inspector.calls.first(), QStringLiteral("findObject {type='QPushButton' occurrence='2'}"));
}

// object.exists on a name the fake does not find returns false rather than throwing, so the
// negated verify passes once.
TEST_F(ScriptApiTest, ObjectExistsIsFalseWithoutAnError)
{
    ASSERT_TRUE(run(QStringLiteral("function main() { test.verify(!object.exists(':Gone')); }"))) << qPrintable(errors());
    EXPECT_EQ(entriesOf(ResultType::Pass).size(), 1u);
}

// Contexts come from the fake applications facet. The name of 'addressbook --fast' is
// 'addressbook', without its arguments. setApplicationContext makes first current again, so the
// ids match. A default context with no application prints as 'no application'.
TEST_F(ScriptApiTest, ApplicationContexts)
{
    ASSERT_TRUE(run(QStringLiteral(
        "function main() {\n"
        "  var first = startApplication('addressbook --fast');\n"
        "  var second = attachToApplication('calc', 'remote', 4000, 5);\n"
        "  test.compare(first.name, 'addressbook');\n"
        "  test.compare(first.pid, 4001);\n"
        "  test.compare(first.environmentVariable('HOME'), 'value of HOME');\n"
        "  test.compare(applicationContextList().length, 2);\n"
        "  test.compare(currentApplicationContext().name, 'calc');\n"
        "  test.verify(setApplicationContext(first));\n"
        "  test.compare(currentApplicationContext().id, first.id);\n"
        "  test.compare(applicationContext('calc').port, 4322);\n"
        "  test.verify(!first.isFrozen(3));\n"
        "  test.compare(String(defaultApplicationContext()), 'no application');\n"
        "}\n")))
        << qPrintable(errors());
    EXPECT_EQ(entriesOf(ResultType::Fail).size(), 0u);
    // Only the first two runner calls are pinned; later context queries may log more.
    EXPECT_EQ(runner.calls.mid(0, 2), QStringList({QStringLiteral("startApplication addressbook --fast  -1 -1"),
                                                   QStringLiteral("attachToApplication calc remote 4000 5")}));
    EXPECT_TRUE(runner.calls.contains(QStringLiteral("isFrozen 3")));
}

// Argument checks count what the script actually passed: a number where a name is wanted, a
// missing path, reported as undefined, and two arguments to isFrozen. The first two throw inside
// test.exception and become passes whose detail is the TypeError text. The third is uncaught and
// ends the run with an Error.
TEST_F(ScriptApiTest, MethodsOfContextsAndConnectionsCountTheScriptsArguments)
{
    EXPECT_FALSE(run(QStringLiteral("function main() {\n"
                                    "  var app = startApplication('addressbook');\n"
                                    "  test.exception(function () { app.environmentVariable(5); });\n"
                                    "  test.exception(function () { connectToServer('h', 1).exists(); });\n"
                                    "  app.isFrozen(1, 2);\n"
                                    "}\n")));
    const std::vector<ResultEntry> passes = entriesOf(ResultType::Pass);
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].detail,
              QStringLiteral("TypeError: context.environmentVariable(): argument 1 (name) must be a string, not a number"));
    EXPECT_EQ(passes[1].detail,
              QStringLiteral("TypeError: connection.exists(): argument 1 (path) must be a string, not undefined"));
    ASSERT_EQ(entriesOf(ResultType::Error).size(), 1u);
    EXPECT_EQ(entriesOf(ResultType::Error)[0].message,
              QStringLiteral("TypeError: context.isFrozen(): takes at most 1 argument, got 2"));
}

TEST_F(ScriptApiTest, FailedStartThrowsTheRunnersReason)
{
    runner.applications.startError = QStringLiteral("Application 'nope' could not be started");
    EXPECT_FALSE(run(QStringLiteral("function main() {\n  startApplication('nope');\n}\n")));
    ASSERT_EQ(entriesOf(ResultType::Error).size(), 1u);
    EXPECT_EQ(entriesOf(ResultType::Error)[0].message,
              QStringLiteral("Error: startApplication(): Application 'nope' could not be started"));
    EXPECT_EQ(entriesOf(ResultType::Error)[0].location(), LineInfo(scriptPath, 2));
}

// installEventHandler picks the object-model call from its arguments. An event and a handler
// install a global handler, a proxy first installs one on that object (#3), and a class name first
// installs a class handler. A handler given as a named function reaches the inspector as its name,
// 'onCrash'.
TEST_F(ScriptApiTest, EventHandlersGoToTheObjectModel)
{
    runner.objects.foundObject = inspector.makeButton(3);
    ASSERT_TRUE(run(QStringLiteral("function onCrash() {}\n"
                                   "function main() {\n"
                                   "  installEventHandler('Crash', onCrash);\n"
                                   "  installEventHandler('Timeout', 'onTimeout');\n"
                                   "  installEventHandler(waitForObject(':B'), 'Clicked', 'onClick');\n"
                                   "  installEventHandler('QPushButton', 'Clicked', 'onClick');\n"
                                   "  uninstallEventHandler('Crash', 'onCrash');\n"
                                   "}\n")))
        << qPrintable(errors());
    EXPECT_EQ(inspector.calls, QStringList({QStringLiteral("installGlobalEventHandler Crash onCrash"),
                                            QStringLiteral("installGlobalEventHandler Timeout onTimeout"),
                                            QStringLiteral("installEventHandler #3 Clicked onClick"),
                                            QStringLiteral("installClassEventHandler QPushButton Clicked onClick"),
                                            QStringLiteral("uninstallGlobalEventHandler Crash onCrash")}));
}

// An anonymous function has no global name to hand over, so argument 2 is refused.
TEST_F(ScriptApiTest, AnonymousHandlerIsATypeError)
{
    EXPECT_FALSE(run(QStringLiteral("function main() { installEventHandler('Crash', function () {}); }")));
    ASSERT_EQ(entriesOf(ResultType::Error).size(), 1u);
    EXPECT_TRUE(entriesOf(ResultType::Error)[0].message.startsWith(
        QStringLiteral("TypeError: installEventHandler(): argument 2 (handler) must be a global function")));
}

TEST_F(ScriptApiTest, ServerConnectionsAndRemoteFiles)
{
    EXPECT_FALSE(run(QStringLiteral("function main() {\n"
                                    "  var c = connectToServer('build-host', 4000);\n"
                                    "  test.verify(c.exists('/tmp'));\n"
                                    "  test.compare(c.listDirectory('/tmp', true), ['a.txt', 'b.txt']);\n"
                                    "  c.close();\n"
                                    "  c.exists('/forbidden');\n"
                                    "}\n")));
    EXPECT_EQ(entriesOf(ResultType::Pass).size(), 2u);
    EXPECT_EQ(runner.calls, QStringList({QStringLiteral("connectToPravikServer build-host 4000"),
                                         QStringLiteral("remotePathExists 7 /tmp"),
                                         QStringLiteral("getRemoteDirectoryContent 7 /tmp 1"), QStringLiteral("close 7"),
                                         QStringLiteral("remotePathExists 7 /forbidden")}));
    ASSERT_EQ(entriesOf(ResultType::Error).size(), 1u);
    EXPECT_EQ(entriesOf(ResultType::Error)[0].message, QStringLiteral("Error: connection.exists(): Permission denied"));
    EXPECT_EQ(entriesOf(ResultType::Error)[0].location(), LineInfo(scriptPath, 6));
}

// execute takes an argument list and an options object. The options map to cwd, environment,
// timeout, mergeStderr and stdin, and detached stays off. Without options the fake sees an empty
// cwd and environment, timeout 0 and both flags off. A plain command string is refused before it
// reaches the runner, so only two executeCommand lines follow the connect line that mid(1) skips.
TEST_F(ScriptApiTest, ExecuteRunsAnArgumentListWithItsOptions)
{
    EXPECT_FALSE(run(QStringLiteral("function main() {\n"
                                    "  var c = connectToServer('build-host', 4000);\n"
                                    "  var r = c.execute(['make', 'check'], {cwd: '/src', environment: {CI: '1'},\n"
                                    "                    timeout: 5000, mergeStderr: true, stdin: 'y'});\n"
                                    "  test.compare(r.stdout, 'ok\\n');\n"
                                    "  c.execute(['ls']);\n"
                                    "  c.execute('make check');\n"
                                    "}\n")));
    EXPECT_EQ(entriesOf(ResultType::Pass).size(), 1u);
    EXPECT_EQ(runner.calls.mid(1),
              QStringList({QStringLiteral("executeCommand 7 [make,check] cwd=/src env=[CI=1] timeout=5000 merge=1 "
                                          "detached=0 stdin=y"),
                           QStringLiteral("executeCommand 7 [ls] cwd= env=[] timeout=0 merge=0 detached=0 stdin=")}));
    ASSERT_EQ(entriesOf(ResultType::Error).size(), 1u);
    EXPECT_EQ(entriesOf(ResultType::Error)[0].message,
              QStringLiteral("TypeError: connection.execute(): argument 1 (command) must be a non-empty array of "
                             "strings, not a string"));
    EXPECT_EQ(entriesOf(ResultType::Error)[0].location(), LineInfo(scriptPath, 7));
}

// With no arguments connectToServer asks for the default server. The fake refuses it, and its
// error text is thrown.
TEST_F(ScriptApiTest, DefaultServerConnectionFailureThrows)
{
    EXPECT_FALSE(run(QStringLiteral("function main() { connectToServer(); }")));
    ASSERT_EQ(entriesOf(ResultType::Error).size(), 1u);
    EXPECT_EQ(entriesOf(ResultType::Error)[0].message, QStringLiteral("Error: connectToServer(): Connection refused"));
}

// A static method added late to the global class can be called as a global function of that name.
// A proxy argument arrives as '#4' in the inspector's invoke line, with 'global' as the target. A
// call with no arguments matches no form, and the error lists the known signatures.
TEST_F(ScriptApiTest, GlobalFunctionsAnnouncedByTheApplicationBecomeCallable)
{
    auto *mouseClick = new Method(Class::globalClass(), 900, QStringLiteral("scriptTestClick"), Method::Static);
    mouseClick->addArgument(QStringLiteral("QObject*"), QStringLiteral("object"));
    Class::globalClass()->lateAddMethod(mouseClick);
    runner.objects.foundObject = inspector.makeButton(4);
    EXPECT_FALSE(run(QStringLiteral("function main() {\n"
                                    "  scriptTestClick(waitForObject(':B'));\n"
                                    "  scriptTestClick();\n"
                                    "}\n")));
    EXPECT_EQ(inspector.calls, QStringList({QStringLiteral("invoke scriptTestClick global (#4)")}));
    ASSERT_EQ(entriesOf(ResultType::Error).size(), 1u);
    EXPECT_EQ(entriesOf(ResultType::Error)[0].message,
              QStringLiteral("TypeError: scriptTestClick(): no form takes 0 arguments; known forms: "
                             "void scriptTestClick(QObject* object)"));
}

TEST_F(ScriptApiTest, ExceptionChecks)
{
    ASSERT_TRUE(run(QStringLiteral("function main() {\n"
                                   "  test.exception(function () { throw new RangeError('out'); });\n"
                                   "  test.exception('var x = 1;', 'no throw');\n"
                                   "}\n")));
    ASSERT_EQ(entriesOf(ResultType::Pass).size(), 1u);
    EXPECT_EQ(entriesOf(ResultType::Pass)[0].detail, QStringLiteral("RangeError: out"));
    ASSERT_EQ(entriesOf(ResultType::Fail).size(), 1u);
    EXPECT_EQ(entriesOf(ResultType::Fail)[0].location(), LineInfo(scriptPath, 3));
}

// A screenshot is asked for only at a failed check and at an uncaught error, each at its script
// line: the compare at 3 and the throw at 6. The passing verify, the expected failure of
// xverify(false) and the log ask for none.
TEST_F(ScriptApiTest, FailuresAskForAScreenshotWhereTheyHappen)
{
    EXPECT_FALSE(run(QStringLiteral("function main() {\n"
                                    "  test.verify(true);\n"
                                    "  test.compare(1, 2);\n"
                                    "  test.xverify(false);\n"
                                    "  test.log('note');\n"
                                    "  throw new Error('broken');\n"
                                    "}\n")));
    EXPECT_EQ(runner.artifacts.screenshots, (std::vector<LineInfo>{LineInfo(scriptPath, 3), LineInfo(scriptPath, 6)}));
}

// With the artifacts facet removed, a failed verify still records a Fail, but no screenshot is
// requested and startVideoCapture throws. The test builds its own ScriptTestCase from the altered
// facets, with test.js directly in the fixture directory. No other facet is called in its place,
// as the empty runner log shows.
TEST_F(ScriptApiTest, WithoutArtifactsChecksStillFailButNothingIsRecorded)
{
    RunnerFacets facets = runner.facets();
    facets.artifacts = nullptr;
    const QString script = QStringLiteral("function main() {\n  test.verify(false);\n  startVideoCapture();\n}\n");
    scriptPath = write(QStringLiteral("test.js"), script);
    testCase = std::make_unique<ScriptTestCase>(&result, QDir(dir.path()), facets, QStringList());
    ASSERT_TRUE(testCase->load(scriptPath, Debugger::NoDebugging) && testCase->evaluate(script));
    EXPECT_FALSE(testCase->run(false));
    EXPECT_EQ(entriesOf(ResultType::Fail).size(), 1u);
    ASSERT_EQ(entriesOf(ResultType::Error).size(), 1u);
    EXPECT_EQ(entriesOf(ResultType::Error)[0].message,
              QStringLiteral("Error: startVideoCapture(): No script interpreter with a runner is available"));
    EXPECT_TRUE(runner.artifacts.screenshots.empty());
    EXPECT_TRUE(runner.calls.isEmpty());
}

TEST_F(ScriptApiTest, VideoCaptureAttachesTheFileWhenTheRecordingStops)
{
    runner.artifacts.resultDir = dir.path();
    auto *task = new FakeTask;
    runner.artifacts.recordAnswer = QSharedPointer<BackgroundTask>(task);
    SharedPtr<ApplicationContext> aut(new ApplicationContext(3, QStringLiteral("/usr/bin/addressbook")));
    runner.applications.contexts.append(aut);
    runner.applications.current = aut;
    ASSERT_TRUE(run(QStringLiteral("function main() { startVideoCapture(); }"))) << qPrintable(errors());
    ASSERT_TRUE(runner.artifacts.recordedDevice);
    runner.artifacts.recordedDevice->write("mp4 bytes");
    runner.artifacts.recordedDevice->close();
    task->stop(QStringLiteral("Video capture terminated by test end"), {});
    const std::vector<ResultEntry> attachments = entriesOf(ResultType::Attachment);
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].file, QDir(dir.path()).filePath(QStringLiteral("video_addressbook_1.mp4")));
    delete runner.artifacts.recordedDevice;
}

// With no recording task set on the fake, startVideoCapture throws 'no recording'.
TEST_F(ScriptApiTest, VideoCaptureFailureIsAScriptError)
{
    SharedPtr<ApplicationContext> aut(new ApplicationContext(3, QStringLiteral("addressbook")));
    runner.applications.current = aut;
    runner.artifacts.resultDir = dir.path();
    EXPECT_FALSE(run(QStringLiteral("function main() { startVideoCapture(); }")));
    ASSERT_EQ(entriesOf(ResultType::Error).size(), 1u);
    EXPECT_EQ(entriesOf(ResultType::Error)[0].message, QStringLiteral("Error: startVideoCapture(): no recording"));
}

} // namespace
} // namespace Pravik

namespace Pravik {
namespace {

// A suite with a test case directory, so that names.js and the testdata folders are found.
class SuiteScriptTest : public ScriptFixture
{
protected:
    // Builds the suite layout before each test and makes the case and work folders the current
    // test data locations that dataset, copy and copyTestData use. The ASSERTs stop SetUp if a
    // folder cannot be made.
    void SetUp() override
    {
        ScriptFixture::SetUp();
        QDir suite(dir.path());
        ASSERT_TRUE(suite.mkpath(QStringLiteral("tst_case/testdata")));
        ASSERT_TRUE(suite.mkpath(QStringLiteral("shared/scripts")));
        ASSERT_TRUE(suite.mkpath(QStringLiteral("shared/testdata")));
        ASSERT_TRUE(suite.mkpath(QStringLiteral("work")));
        caseDir = suite.filePath(QStringLiteral("tst_case"));
        workDir = suite.filePath(QStringLiteral("work"));
        TestDataLocations::setCurrent(TestDataLocations(caseDir, workDir));
    }

    // Resets the current locations to a default value before the fixture's own teardown, so the
    // next test does not see this test's folders.
    void TearDown() override
    {
        TestDataLocations::setCurrent(TestDataLocations());
        ScriptFixture::TearDown();
    }

    // Runs the same chain as the fixture, but writes test.js inside tst_case and passes the case
    // folder as the test case directory.
    bool runInCase(const QString &script)
    {
        scriptPath = write(QStringLiteral("tst_case/test.js"), script);
        testCase = std::make_unique<ScriptTestCase>(&result, QDir(caseDir), runner.facets(), QStringList());
        return testCase->load(scriptPath, Debugger::NoDebugging) && testCase->evaluate(script) && testCase->run(false);
    }

    QString caseDir;
    QString workDir;
};

TEST_F(SuiteScriptTest, DatasetRecordsAreReadByFieldName)
{
    write(QStringLiteral("tst_case/testdata/people.csv"), QStringLiteral("name,city\nAnn,Oslo\n\"Smith, Bob\",Bergen\n"));
    EXPECT_FALSE(runInCase(QStringLiteral("function main() {\n"
                                          "  var records = testData.dataset('people.csv');\n"
                                          "  test.compare(records.length, 2);\n"
                                          "  test.compare(testData.field(records[1], 'name'), 'Smith, Bob');\n"
                                          "  test.compare(records[0].city, 'Oslo');\n"
                                          "  test.compare(testData.fieldNames(records[0]), ['name', 'city']);\n"
                                          "  test.compare(testData.lineNumber(records[1]), 3);\n"
                                          "  testData.field(records[0], 'age');\n"
                                          "}\n")));
    EXPECT_EQ(entriesOf(ResultType::Pass).size(), 5u);
    const std::vector<ResultEntry> errors = entriesOf(ResultType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message,
              QStringLiteral("Error: testData.field(): no field 'age' in the record of %1:2; its fields are name, city")
                  .arg(QDir(caseDir).filePath(QStringLiteral("testdata/people.csv"))));
    EXPECT_EQ(errors[0].location(), LineInfo(scriptPath, 8));
}

TEST_F(SuiteScriptTest, BrokenDatasetErrorNamesFileAndLine)
{
    write(QStringLiteral("shared/testdata/bad.tsv"), QStringLiteral("a\tb\n1\n"));
    EXPECT_FALSE(runInCase(QStringLiteral("function main() { testData.dataset('bad.tsv'); }")));
    ASSERT_EQ(entriesOf(ResultType::Error).size(), 1u);
    EXPECT_TRUE(entriesOf(ResultType::Error)[0].message.contains(QStringLiteral("bad.tsv:2:")))
        << qPrintable(entriesOf(ResultType::Error)[0].message);
}

// copyTestData returns the destination path in the work folder, and the file exists there
// afterwards. testData.copy with '..' throws, which test.exception counts as a pass.
TEST_F(SuiteScriptTest, CopyTestDataPutsTheFileIntoTheWorkingDirectory)
{
    write(QStringLiteral("tst_case/testdata/input.txt"), QStringLiteral("data"));
    ASSERT_TRUE(runInCase(QStringLiteral("function main() {\n"
                                         "  test.compare(copyTestData('input.txt'), '%1');\n"
                                         "  test.exception(function () { testData.copy('../escape.txt'); });\n"
                                         "}\n")
                              .arg(QDir(workDir).filePath(QStringLiteral("input.txt")))))
        << qPrintable(errors());
    EXPECT_EQ(entriesOf(ResultType::Pass).size(), 2u);
    EXPECT_TRUE(QFileInfo::exists(QDir(workDir).filePath(QStringLiteral("input.txt"))));
}

// The names.js variables work both as a ':okButton' name and as the object itself, giving the same
// real name, with the nested container expanded inline after type. A /F.le/i literal becomes
// '(?i)F.le'.
TEST_F(SuiteScriptTest, NamesJsNamesWorkInLookups)
{
    write(QStringLiteral("shared/scripts/names.js"),
          QStringLiteral("var mainWindow = {\"type\": \"QMainWindow\"};\n"
                         "var okButton = {\"container\": mainWindow, \"text\": \"OK\", \"type\": \"QPushButton\"};\n"));
    runner.objects.foundObject = inspector.makeButton(1);
    ASSERT_TRUE(runInCase(QStringLiteral("source('../shared/scripts/names.js');\n"
                                         "function main() {\n"
                                         "  waitForObject(':okButton');\n"
                                         "  waitForObject(okButton);\n"
                                         "  waitForObject({type: 'QMenu', title: /F.le/i});\n"
                                         "}\n")))
        << qPrintable(errors());
    const QString realName = QStringLiteral("{type='QPushButton' container={type='QMainWindow'} text='OK'}");
    EXPECT_EQ(runner.calls, QStringList({QStringLiteral("waitForObject %1 1 20000").arg(realName),
                                         QStringLiteral("waitForObject %1 1 20000").arg(realName),
                                         QStringLiteral("waitForObject {type='QMenu' title~='(?i)F.le'} 1 20000")}));
}

// A names.js with a syntax error gives one Error entry, yet main still runs and passes, and the
// run returns true.
TEST_F(SuiteScriptTest, BrokenNamesJsIsReportedButTheTestRuns)
{
    write(QStringLiteral("shared/scripts/names.js"), QStringLiteral("var a = {;\n"));
    ASSERT_TRUE(runInCase(QStringLiteral("function main() { test.pass('ran'); }")));
    ASSERT_EQ(entriesOf(ResultType::Error).size(), 1u);
    EXPECT_EQ(entriesOf(ResultType::Error)[0].message, QStringLiteral("The suite's names.js could not be loaded"));
    EXPECT_EQ(entriesOf(ResultType::Pass).size(), 1u);
}

} // namespace
} // namespace Pravik

namespace Pravik {
namespace {

// The recorder, given the names.js map, writes a script that starts application 2, copies
// people.tsv and clicks the OK button. Run in the suite, it starts addressbook, invokes the click
// on button 6 as a global method, and leaves people.tsv in the work folder.
TEST_F(SuiteScriptTest, ARecordedScriptRunsAsRecorded)
{
    write(QStringLiteral("shared/scripts/names.js"),
          QStringLiteral("var okButton = {\"type\": \"QPushButton\", \"text\": \"OK\"};\n"));
    write(QStringLiteral("tst_case/testdata/people.tsv"), QStringLiteral("name\nAnn\n"));
    auto *click = new Method(Class::globalClass(), 901, QStringLiteral("recordedClick"), Method::Static);
    click->addArgument(QStringLiteral("QObject*"));
    Class::globalClass()->lateAddMethod(click);
    ScriptedObjectMap names;
    ASSERT_TRUE(names.loadFromFile(QDir(dir.path()).filePath(QStringLiteral("shared/scripts/names.js"))));
    EventRecorder recorder;
    recorder.setScriptedObjectMap(&names);
    recorder.setApplicationName(2, QStringLiteral("addressbook"));
    recorder.addTestData(QStringLiteral("people.tsv"));
    ASSERT_TRUE(recorder.recordEvent(EventData::applicationStarted(2)));
    recorder.recordEvent(EventData(EventData::Type::UserEvent, 2, QStringLiteral("{type='QPushButton' text='OK'}"),
                                   QStringLiteral("clickButton")));
    // The hook announces the toolkit's functions under their own names; the recorder writes
    // clickButton, which this test's model calls recordedClick.
    const QString script = recorder.script().replace(QStringLiteral("clickButton("), QStringLiteral("recordedClick("));
    runner.objects.foundObject = inspector.makeButton(6);
    // The script is added to the failure message, so a failed run also shows the generated text.
    ASSERT_TRUE(runInCase(script)) << qPrintable(errors() + script);
    // The recorded start passes no arguments, which leaves an empty argument field in the log
    // line.
    EXPECT_EQ(runner.calls.first(), QStringLiteral("startApplication addressbook  -1 -1"));
    EXPECT_EQ(inspector.calls, QStringList({QStringLiteral("invoke recordedClick global (#6)")}));
    EXPECT_TRUE(QFileInfo::exists(QDir(workDir).filePath(QStringLiteral("people.tsv"))));
}

} // namespace
} // namespace Pravik
