/*
 * Tests that EventRecorder turns recorded events into a JavaScript test script. The output has a
 * header, a snippet and separate gesture content. The header holds the source line for the
 * scripted names, the opening of main() and the first application start; the snippet holds one
 * call per event. The fixture gives the recorder an object map, a scripted object map and the name
 * of application 3. Objects are written as a matching scripted variable where one exists,
 * otherwise by a symbolic name. Unknown objects are added to the object map under new names. Text
 * from the application is escaped so it cannot leave its string or comment.
 */
#include "interpreter/eventrecorder.h"

#include "interpreter/scriptedobjectmap.h"
#include "objectmodel/eventdata.h"
#include "objectmodel/objectmap.h"
#include "coreapplicationguard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

// The application id used by default for every user event below.
const int App = 3;

EventData userEvent(const QString &object, const QString &event, const QVariantMap &arguments = QVariantMap(), int app = App)
{
    return EventData(EventData::Type::UserEvent, app, object, event, arguments);
}

class EventRecorderTest : public ::testing::Test
{
protected:
    // The application object must exist before the scripted map loads its JavaScript names.
    void SetUp() override
    {
        Testing::ensureCoreApplication();
        ASSERT_TRUE(scripted.loadFromString("var okButton = {type: 'QPushButton', text: 'OK'};", "names.js"));
        ASSERT_TRUE(objectMap.add(":Name_QLineEdit", "{type='QLineEdit' objectName='name'}"));
        recorder.setObjectMap(&objectMap);
        recorder.setScriptedObjectMap(&scripted);
        recorder.setApplicationName(App, "addressbook");
    }

    ScriptedObjectMap scripted;
    ObjectMap objectMap;
    EventRecorder recorder;
};

TEST_F(EventRecorderTest, WritesAReadableTestWithTheBestKnownNames)
{
    // The test data copy and the recorded start appear at the top of main(), in that order.
    recorder.addTestData("people.tsv");
    ASSERT_TRUE(recorder.recordEvent(EventData::applicationStarted(App)));
    // Consecutive type events on one object merge into a single call, so 'Ann', ' ' and 'Lee'
    // become "Ann Lee".
    for (const char *text : {"Ann", " ", "Lee"})
        recorder.recordEvent(userEvent(":Name_QLineEdit", "type", {{"text", text}}));
    // The same object, with its properties in another order, still maps to :Name_QLineEdit. This
    // keyPress also ends the merge, so the 'x' that follows gets a type call of its own.
    recorder.recordEvent(userEvent("{objectName='name' type='QLineEdit'}", "keyPress", {{"key", "A"}, {"modifiers", "Ctrl"}}));
    recorder.recordEvent(userEvent("{type='QLineEdit' objectName='name'}", "type", {{"text", "x"}}));
    // Both this real name and the symbolic ':okButton' resolve to the scripted variable okButton,
    // which is written unquoted.
    recorder.recordEvent(userEvent("{text='OK' type='QPushButton'}", "clickButton"));
    recorder.recordEvent(userEvent(":okButton", "clickButton"));
    // The map lacks this object, so it gets a new symbolic name built from its title and type,
    // ':File_QMenu'. Quotes in the item text are escaped.
    recorder.recordEvent(userEvent("{type='QMenu' title='File'}", "activateItem", {{"item", "Save \"as\"..."}}));
    // The button and modifier names come out as numbers in the call, as the expected line shows.
    recorder.recordEvent(userEvent("{type='QMenu' title='File'}", "mouseClick",
                                   {{"x", 5}, {"y", 7}, {"button", "right"}, {"modifiers", "Shift"}}));
    // A clickCount of 2 becomes doubleClick. An object with no title is named by its type alone,
    // ':Canvas'.
    recorder.recordEvent(userEvent("{type='Canvas'}", "mouseClick", {{"x", 1}, {"y", 2}, {"clickCount", 2}}));
    // A coordinate that is not a number is not turned into a call; the event is kept as a comment
    // line with its arguments.
    recorder.recordEvent(userEvent("{type='Canvas'}", "mouseClick", {{"x", "left"}, {"y", 2}}));
    recorder.recordEvent(userEvent("{type='QTableWidget'}", "clickItem", {{"item", "Ann"}}));
    recorder.recordEvent(userEvent("{type='QMenuBar'}", "activateItem", {{"item", "Edit|Add..."}}));
    recorder.recordEvent(userEvent("{type='QTabWidget'}", "clickTab", {{"tab", "Fonts & \"Colors\""}}));
    recorder.recordEvent(userEvent("{type='QDialog'}", "closeWindow"));

    EXPECT_EQ(recorder.script(),
              "source(\"../shared/scripts/names.js\");\n"
              "\n"
              "function main() {\n"
              "    testData.copy(\"people.tsv\");\n"
              "    startApplication(\"addressbook\");\n"
              "    type(waitForObject(\":Name_QLineEdit\"), \"Ann Lee\");\n"
              "    keyPress(waitForObject(\":Name_QLineEdit\"), \"Ctrl+A\");\n"
              "    type(waitForObject(\":Name_QLineEdit\"), \"x\");\n"
              "    clickButton(waitForObject(okButton));\n"
              "    clickButton(waitForObject(okButton));\n"
              "    activateItem(waitForObject(\":File_QMenu\"), \"Save \\\"as\\\"...\");\n"
              "    mouseClick(waitForObject(\":File_QMenu\"), 5, 7, 33554432, 2);\n"
              "    doubleClick(waitForObject(\":Canvas\"), 1, 2);\n"
              "    // Not turned into script: event \"mouseClick\" on \"{type='Canvas'}\" {\"x\": \"left\", \"y\": \"2\"}\n"
              "    clickItem(waitForObject(\":QTableWidget\"), \"Ann\");\n"
              "    activateItem(waitForObject(\":QMenuBar\"), \"Edit|Add...\");\n"
              "    clickTab(waitForObject(\":QTabWidget\"), \"Fonts & \\\"Colors\\\"\");\n"
              "    closeWindow(waitForObject(\":QDialog\"));\n"
              "}\n");
    // Objects the map did not know are in it now, to be saved with it.
    EXPECT_EQ(objectMap.realName(":File_QMenu"), "{type='QMenu' title='File'}");
    EXPECT_EQ(objectMap.realName(":Canvas"), "{type='Canvas'}");
    // A default-constructed EventData is refused.
    EXPECT_FALSE(recorder.recordEvent(EventData()));
}

// Application 4 is named mailer; application 9 is given no name.
TEST_F(EventRecorderTest, SwitchesBetweenApplicationsByVariable)
{
    recorder.setApplicationName(4, "mailer");
    recorder.recordEvent(userEvent("{type='QPushButton' text='OK'}", "clickButton"));
    recorder.recordEvent(EventData::applicationStarted(4));
    recorder.recordEvent(userEvent("{type='QPushButton' text='OK'}", "clickButton", {}, 4));
    recorder.recordEvent(userEvent("{type='QPushButton' text='OK'}", "clickButton"));
    recorder.recordEvent(userEvent("{type='QDialog'}", "clickButton", {}, 9));
    // A second application appears, so the first start is stored in a variable named after its
    // application. The script can then switch back to it.
    EXPECT_EQ(recorder.scriptHeader(),
              "source(\"../shared/scripts/names.js\");\n\nfunction main() {\n"
              "    var addressbookContext = startApplication(\"addressbook\");\n");
    // Returning to an application that was already started is written as setApplicationContext.
    // Application 9 has no name, so it is awaited with waitForApplicationLaunch and its variable
    // is named from its id.
    EXPECT_EQ(recorder.scriptSnippet(),
              "    clickButton(waitForObject(okButton));\n"
              "    var mailerContext = startApplication(\"mailer\");\n"
              "    clickButton(waitForObject(okButton));\n"
              "    setApplicationContext(addressbookContext);\n"
              "    clickButton(waitForObject(okButton));\n"
              "    var application9Context = waitForApplicationLaunch();\n"
              "    clickButton(waitForObject(\":QDialog\"));\n");
}

TEST_F(EventRecorderTest, TextFromTheApplicationCannotLeaveItsStringOrComment)
{
    // A recorder with no maps and no application names. It is fed an object name, a text, an event
    // name and an argument built to end a string or comment early.
    EventRecorder plain;
    plain.recordEvent(userEvent("x\");\nevil();//", "type", {{"text", QString::fromUtf8("a\"\\\n\r\t\x01 \u2028b")}}));
    plain.recordEvent(userEvent("{type='W'}", "drag\n*/evil()", {{"to\nx", "1\n2"}}));
    const QStringList lines = plain.scriptSnippet().split('\n', Qt::SkipEmptyParts);
    // Exactly two lines means no newline in the input reached the script unescaped.
    ASSERT_EQ(lines.size(), 2) << plain.scriptSnippet().toStdString();
    // Quotes, backslashes, line breaks, tabs and control characters are written as escapes. This
    // includes U+2028, which JavaScript treats as a line terminator.
    EXPECT_EQ(lines.at(0), QStringLiteral("    type(waitForObject(\"x\\\");\\nevil();//\"), \"a\\\"\\\\\\n\\r\\t\\u0001 \\u2028b\");"));
    EXPECT_EQ(lines.at(1), QStringLiteral("    // Not turned into script: event \"drag\\n*/evil()\" on \"{type='W'}\" {\"to\\nx\": \"1\\n2\"}"));
    // With no application name, the header has no start call and no source line, only a reminder
    // comment.
    EXPECT_EQ(plain.scriptHeader(),
              "function main() {\n    // The recording does not name the application under test: start it here.\n");
}

TEST_F(EventRecorderTest, GesturesGoToSafelyNamedFiles)
{
    // Each point is 'x,y,time', and the empty entry ends one stroke and starts the next. The name
    // tries to climb out of the gestures folder.
    const QVariantMap gesture{{"points", QStringList{"0,0,0", "10,5,40", "", "3,3,50"}},
                              {"width", 200}, {"height", 100}, {"name", "../../etc/swipe"}};
    recorder.recordEvent(userEvent("{type='Canvas'}", "gesture", gesture));
    recorder.recordEvent(userEvent("{type='Canvas'}", "gesture", gesture));
    recorder.recordEvent(userEvent("{type='Canvas'}", "gesture", {{"points", QStringList{"1,x,0"}}}));
    // Each of the six dots and slashes in '../../etc/swipe' becomes '_', and the repeated name
    // gets '_2'. The third gesture has the point '1,x,0', so it adds no entry.
    EXPECT_EQ(recorder.gestures().keys(), (QStringList{"______etc_swipe", "______etc_swipe_2"}));
    EXPECT_EQ(recorder.gestures().first(),
              " <gesture name='______etc_swipe' areaWidth='200' areaHeight='100'>\n"
              "  <stroke>\n    <point x='0' y='0' time='0'/>\n    <point x='10' y='5' time='40'/>\n  </stroke>\n"
              "  <stroke>\n    <point x='3' y='3' time='50'/>\n  </stroke>\n"
              " </gesture>\n");
    EXPECT_TRUE(recorder.scriptSnippet().contains(
        "    gesture(waitForObject(\":Canvas\"), readGesture(\"______etc_swipe_2\"));\n"));
    // Points that are no numbers are not made up into a gesture.
    EXPECT_TRUE(recorder.scriptSnippet().contains("// Not turned into script: event \"gesture\""));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    // Each key is saved as its own file in a gestures subfolder, with a .gesture suffix.
    ASSERT_TRUE(recorder.saveGestures(dir.path(), &error)) << error.toStdString();
    EXPECT_EQ(QDir(dir.filePath("gestures")).entryList(QDir::Files),
              (QStringList{"______etc_swipe.gesture", "______etc_swipe_2.gesture"}));
    QFile file(dir.filePath("gestures/______etc_swipe.gesture"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), EventRecorder::gestureFileContent(recorder.gestures().first()));
}

TEST(EventRecorderNames, SafeGestureNames)
{
    // Letters, digits, '-' and '_' are kept, but a leading '-' is replaced. A name of only dots,
    // or an empty name, falls back to 'gesture'. A non-ASCII letter becomes '_', and the result is
    // cut to 64 characters.
    EXPECT_EQ(EventRecorder::safeGestureName("swipe-left_2"), "swipe-left_2");
    EXPECT_EQ(EventRecorder::safeGestureName("--x"), "_-x");
    EXPECT_EQ(EventRecorder::safeGestureName(".."), "gesture");
    EXPECT_EQ(EventRecorder::safeGestureName(""), "gesture");
    EXPECT_EQ(EventRecorder::safeGestureName(QString::fromUtf8("zwölf/..")), "zw_lf___");
    EXPECT_EQ(EventRecorder::safeGestureName(QString(100, 'a')).size(), 64);
}

TEST(EventRecorderGestures, ManyGesturesOfOneLongNameStaySafeAndDistinct)
{
    EventRecorder recorder;
    const QVariantMap gesture{{"points", QStringList{"0,0,0"}}, {"name", QString(80, 'g')}};
    // This records 1001 gestures with one 80-character name, and the first is cut to 64. Later
    // ones shorten the base so that name and counter still fit: 59 g's plus '_1001' make 64
    // characters.
    for (int i = 0; i < 1001; ++i)
        recorder.recordEvent(userEvent("{type='Canvas'}", "gesture", gesture));
    ASSERT_EQ(recorder.gestures().size(), 1001);
    // Every key passes through safeGestureName unchanged, so saving cannot turn it into a
    // different file name.
    for (const QString &name : recorder.gestures().keys())
        ASSERT_EQ(EventRecorder::safeGestureName(name), name);
    EXPECT_TRUE(recorder.gestures().contains(QString(59, 'g') + "_1001"));
}

} // namespace
} // namespace Pravik
