/*
 * Tests for the object map read from a names script. Top-level script variables that hold objects
 * become symbolic names, and each maps to a canonical real name. The tests cover both lookup
 * directions, the legacy text form that ObjectMap reads, rewriting of script tokens and
 * declarations, and loading from a file. They also check load failures: each must report file and
 * line and leave the names from the last good load in place. Every map is a fresh
 * ScriptedObjectMap, and the core application exists before each test.
 */
#include "interpreter/scriptedobjectmap.h"

#include "objectmodel/objectmap.h"
#include "coreapplicationguard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace Pravik {
namespace {

// Only variables that hold objects become names, so the string, the function and the property with
// a blank in its key add none. export, const and let are accepted too. A nested object such as
// container is written out in full inside its user's real name.
const char NamesJs[] = R"(// names of the address book
console.log("loading names");
this["not a variable"] = {type: "QWidget"};
var mainWindow = {"type": "QMainWindow", "visible": true};
var okButton = {"container": mainWindow, "text": "OK", "type": "QPushButton"};
export var nameEdit = {"type": "QLineEdit", "window": mainWindow, "occurrence": 2};
const fileMenu = {type: "QMenu", title: /F.le/i};
let helpText = "not a name";
function helper() { return 1; }
)";

class ScriptedObjectMapTest : public ::testing::Test
{
protected:
    void SetUp() override { Testing::ensureCoreApplication(); }

    // Every load passes the same path, so errors start with names.js.
    bool load(const QString &script, QString *error = nullptr)
    {
        return map.loadFromString(script, QStringLiteral("/suite/shared/scripts/names.js"), error);
    }

    ScriptedObjectMap map;
};

TEST_F(ScriptedObjectMapTest, ObjectVariablesBecomeCanonicalRealNames)
{
    QString error;
    ASSERT_TRUE(load(QString::fromUtf8(NamesJs), &error)) << error.toStdString();
    // Names come back sorted, not in script order.
    EXPECT_EQ(map.getScriptedSymbolicNames(),
              (QStringList{"fileMenu", "mainWindow", "nameEdit", "okButton"}));
    EXPECT_EQ(map.getScriptedRealName("mainWindow"), "{type='QMainWindow' visible='true'}");
    // In the real name, type comes first and the other properties follow in alphabetical order:
    // container, then text.
    EXPECT_EQ(map.getScriptedRealName("okButton"),
              "{type='QPushButton' container={type='QMainWindow' visible='true'} text='OK'}");
    EXPECT_EQ(map.getScriptedRealName("nameEdit"),
              "{type='QLineEdit' occurrence='2' window={type='QMainWindow' visible='true'}}");
    // A regular expression becomes a ~= property, and its i flag becomes a leading (?i).
    EXPECT_EQ(map.getScriptedRealName("fileMenu"), "{type='QMenu' title~='(?i)F.le'}");
    // The spellings a script or the object map use for the same name.
    EXPECT_EQ(map.getScriptedRealName(":okButton"), map.getScriptedRealName("okButton"));
    EXPECT_EQ(map.getScriptedRealName("names.okButton"), map.getScriptedRealName("okButton"));
    // A name bound to a non-object, or one never defined, yields an empty string.
    EXPECT_EQ(map.getScriptedRealName("helpText"), "");
    EXPECT_EQ(map.getScriptedRealName("unknown"), "");
}

TEST_F(ScriptedObjectMapTest, ReverseLookupIgnoresPropertyOrderAndAcceptsSymbolicContainers)
{
    ASSERT_TRUE(load(QString::fromUtf8(NamesJs)));
    // The lookup compares properties as a set, so their order in the query does not matter.
    EXPECT_EQ(map.getSymbolicName("{visible='true' type='QMainWindow'}"), "mainWindow");
    EXPECT_EQ(map.getSymbolicName("{text='OK' container={visible='true' type='QMainWindow'} type='QPushButton'}"), "okButton");
    // A container may be given as a symbolic name in place of its spelled-out real name.
    EXPECT_EQ(map.getSymbolicName("{text='OK' container=':mainWindow' type='QPushButton'}"), "okButton");
    // Leaving out a property makes the match fail; it is not a partial match.
    EXPECT_EQ(map.getSymbolicName("{text='OK' type='QPushButton'}"), "");
    EXPECT_EQ(map.getSymbolicName("{not a name"), "");
}

TEST_F(ScriptedObjectMapTest, LegacyRepresentationLoadsIntoTheObjectMap)
{
    ASSERT_TRUE(load(QString::fromUtf8(NamesJs)));
    // One line per name, of the form colon, name, tab, real name, with the names sorted so
    // fileMenu comes first.
    const QString legacy = map.loadLegacyRepresentation();
    EXPECT_TRUE(legacy.startsWith(":fileMenu\t{type='QMenu' title~='(?i)F.le'}\n")) << legacy.toStdString();
    ObjectMap objectMap;
    QString error;
    ASSERT_TRUE(objectMap.loadFromString(legacy, &error)) << error.toStdString();
    EXPECT_EQ(objectMap.size(), 4);
    EXPECT_EQ(objectMap.realName(":okButton"), map.getScriptedRealName("okButton"));
}

TEST_F(ScriptedObjectMapTest, TokensFromScriptsMapToScriptedNames)
{
    // The method is static and needs no load; quotes, surrounding blanks and deeper dotted paths
    // are all handled here.
    EXPECT_EQ(ScriptedObjectMap::symbolicNameForToken("names.okButton"), "okButton");
    EXPECT_EQ(ScriptedObjectMap::symbolicNameForToken(":okButton"), "okButton");
    EXPECT_EQ(ScriptedObjectMap::symbolicNameForToken(" okButton "), "okButton");
    EXPECT_EQ(ScriptedObjectMap::symbolicNameForToken("\"{type='X'}\""), "");
    EXPECT_EQ(ScriptedObjectMap::symbolicNameForToken("a.b.c"), "");
}

TEST_F(ScriptedObjectMapTest, GlobalScriptKeepsLinesAndColumns)
{
    // Keywords at the start of a line become var or blanks of equal width, so positions in error
    // messages still match the source. An indented let stays as it is.
    EXPECT_EQ(ScriptedObjectMap::globalScript("export var a = {};\r\nconst b = 1;\n  let c = 2;\nlet\td = 3;"),
              "       var a = {};\r\nvar   b = 1;\n  let c = 2;\nvar\td = 3;");
}

struct BadNamesCase
{
    const char *name;
    const char *script;
    const char *expectedError;
};

class ScriptedObjectMapErrorTest : public ScriptedObjectMapTest, public ::testing::WithParamInterface<BadNamesCase>
{
};

TEST_P(ScriptedObjectMapErrorTest, FailsWithFileAndLineAndKeepsTheOldNames)
{
    // A good load first, so the test can show that a failed load keeps its names.
    ASSERT_TRUE(load("var kept = {type: 'QWidget'};"));
    QString error;
    EXPECT_FALSE(load(QString::fromUtf8(GetParam().script), &error));
    EXPECT_TRUE(error.contains(QString::fromUtf8(GetParam().expectedError))) << error.toStdString();
    // The error reported through the out parameter also stays readable from the map afterwards.
    EXPECT_EQ(map.errorString(), error);
    EXPECT_EQ(map.getScriptedSymbolicNames(), QStringList{"kept"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptedObjectMapErrorTest,
    ::testing::Values(
        BadNamesCase{"SyntaxError", "var a = {type: 'A'};\n\nvar b = {type: };\n", "names.js:3: SyntaxError"},
        BadNamesCase{"ThrownError", "var a = {type: 'A'};\nthrow new Error('broken names');\n",
                     "names.js:2: Error: broken names"},
        BadNamesCase{"ThrownText", "throw 'plain text';\n", "names.js: uncaught exception: plain text"},
        BadNamesCase{"UsedBeforeDefined", "var b = {type: 'B', window: a};\nvar a = {type: 'A'};\n",
                     "names.js:1: property 'window' of 'b' is undefined"},
        BadNamesCase{"ArrayValue", "var a = {type: ['A']};\n", "names.js:1: property 'type' of 'a' is an array"},
        BadNamesCase{"EmptyObject", "\nvar a = {};\n", "names.js:2: 'a' holds an object without properties"},
        BadNamesCase{"KeyWithBlank", "var a = {'my key': 'x'};\n", "'a' cannot be written as a real name"},
        BadNamesCase{"SelfContaining", "var a = {type: 'A'};\na.parent = a;\n", "nests names more than 32 deep"},
        BadNamesCase{"SharedManyTimesOver",
                     "var n = {type: 'A'};\nfor (var i = 0; i < 30; ++i) n = {l: n, r: n};\n",
                     "names.js:1: 'n' spells out to more than 10000 properties"}),
    [](const ::testing::TestParamInfo<BadNamesCase> &param) { return std::string(param.param.name); });

// Only setTimeout stops this endless loop, and its value shows up in the message.
TEST_F(ScriptedObjectMapTest, EndlessLoopIsStoppedByTheTimeout)
{
    // The guard is generous; the test only asserts that the load ends with the error.
    map.setTimeout(2000);
    QString error;
    EXPECT_FALSE(load("var a = {type: 'A'};\nwhile (true) {}\n", &error));
    EXPECT_TRUE(error.contains("stopped after 2000 ms")) << error.toStdString();
}

TEST_F(ScriptedObjectMapTest, InterruptFromAnotherThreadStopsTheLoad)
{
    // The timeout is only a safety net: the interrupt comes once the load is known to run.
    map.setTimeout(60000);
    // Waiting for isLoading makes sure the interrupt reaches a load that is already running.
    std::thread interrupter([&] {
        while (!map.isLoading())
            std::this_thread::yield();
        map.interrupt();
    });
    QString error;
    const bool loaded = load("while (true) {}\n", &error);
    // Joined before the result is checked, so the thread never outlives the map it uses.
    interrupter.join();
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(error.contains("loading was interrupted")) << error.toStdString();
}

// A process asked to end stops the load that runs and every later one, not only one map's.
// That lasts for the rest of the process, so the checks run in a child process.
TEST_F(ScriptedObjectMapTest, InterruptAllStopsTheRunningLoadAndEveryLaterOne)
{
    // The child prints both errors to stderr for the matcher. It reports through its exit code,
    // and std::_Exit leaves without running destructors or atexit handlers.
    EXPECT_EXIT(
        {
            map.setTimeout(60000);
            std::thread interrupter([&] {
                while (!map.isLoading())
                    std::this_thread::yield();
                ScriptedObjectMap::interruptAll();
            });
            QString error;
            const bool loaded = load("while (true) {}\n", &error);
            interrupter.join();
            ScriptedObjectMap later;
            later.setTimeout(60000);
            QString laterError;
            const bool laterLoaded = later.loadFromString("while (true) {}\n", QStringLiteral("later.js"), &laterError);
            std::fprintf(stderr, "%s\n%s\n", qPrintable(error), qPrintable(laterError));
            const bool stopped = !loaded && !laterLoaded && error.endsWith(QLatin1String("names.js: loading was interrupted"))
                && laterError == QLatin1String("later.js: loading was interrupted");
            std::_Exit(stopped ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "later.js: loading was interrupted");
}

TEST_F(ScriptedObjectMapTest, LoadsAFileWithByteOrderMark)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Opening the file, not the path, decides success, so the name may differ from the one given
    // to load.
    const QString path = dir.filePath("names.js");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file starts with the byte order mark the test name refers to, and the rest must decode
    // to the text the later expectation spells out.
    file.write("\xEF\xBB\xBFvar okButton = {type: 'QPushButton', text: 'Gr\xC3\xBC\xC3\x9F Gott'};\n");
    file.close();
    QString error;
    ASSERT_TRUE(map.loadFromFile(path, &error)) << error.toStdString();
    EXPECT_EQ(map.getScriptedRealName("okButton"), QString::fromUtf8("{type='QPushButton' text='Grüß Gott'}"));
    EXPECT_EQ(map.fileName(), path);
    // A missing path and a directory each fail with their own message.
    EXPECT_FALSE(map.loadFromFile(dir.filePath("missing.js"), &error));
    EXPECT_TRUE(error.contains("missing.js: no such file"));
    EXPECT_FALSE(map.loadFromFile(dir.path(), &error));
    EXPECT_TRUE(error.contains("not a regular file"));
}

} // namespace
} // namespace Pravik
