// Names as scripts write them, read into real names, and the symbolic names the spy proposes.

#include "spy/namenotation.h"

#include <gtest/gtest.h>

namespace Pravik::Spy {
namespace {

// One row of the table: name becomes the test's suffix through the lambda at instantiation, script
// is the text as a script writes it, and a refused case expects an empty real name plus an error
// that contains reason.
struct NotationCase
{
    const char *name;
    const char *script;
    const char *realName; // empty: refused
    const char *reason;
};

class ScriptNotation : public ::testing::TestWithParam<NotationCase>
{
};

// Each case checks recognition and conversion together, and prints the error text when its
// fragment is not found.
TEST_P(ScriptNotation, ReadsAsNamesJsWritesIt)
{
    const NotationCase &c = GetParam();
    const QString script = QString::fromUtf8(c.script);
    // Refused cases must still count as script notation: recognising the shape and converting it
    // are separate steps, so a refusal only shows up in realNameOf.
    EXPECT_TRUE(NameNotation::isScriptNotation(script));
    QString error;
    const QString realName = NameNotation::realNameOf(script, &error);
    EXPECT_EQ(realName, QString::fromUtf8(c.realName));
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << qPrintable(error);
}

// Traced from the cases: type moves to the front whatever its place, keys lose their quotes,
// values get single quotes (an inner ' is escaped), numbers and booleans turn into quoted text,
// and /F.le/i becomes title~='(?i)F.le'.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptNotation,
    ::testing::Values(
        NotationCase{"TypeLeads", R"({text: "OK", type: "QPushButton"})", "{type='QPushButton' text='OK'}", ""},
        NotationCase{"QuotedKeysAndSingleQuotes", R"({"type": 'QLabel', 'objectName': "it's"})",
                     R"({type='QLabel' objectName='it\'s'})", ""},
        NotationCase{"NumbersBooleansAndTrailingComma", "{type: \"QLineEdit\", occurrence: 2, visible: true,}",
                     "{type='QLineEdit' occurrence='2' visible='true'}", ""},
        NotationCase{"NestedContainer", R"({type: "QTableWidget", window: {type: "QMainWindow", objectName: "main"}})",
                     "{type='QTableWidget' window={type='QMainWindow' objectName='main'}}", ""},
        NotationCase{"RegularExpression", R"({type: "QMenu", title: /F.le/i})", "{type='QMenu' title~='(?i)F.le'}", ""},
        NotationCase{"EscapesInTexts", R"({text: "a\tb\\c\u00e9"})", "{text='a\\tb\\\\c\u00e9'}", ""},
        NotationCase{"AVariableOfNamesJs", R"({type: "QTableWidget", window: mainWindow})", "", "'mainWindow' is a variable"},
        NotationCase{"UnclosedText", R"({type: "QLabel)", "", "no closing \""},
        NotationCase{"UnclosedName", R"({type: "QLabel")", "", "no closing }"},
        NotationCase{"MissingComma", R"({type: "QLabel" text: "x"})", "", "',' or '}' must follow the value of 'type'"}),
    [](const ::testing::TestParamInfo<NotationCase> &param) { return std::string(param.param.name); });

// None of these is script notation: the real name keeps single-quoted values even with a colon
// inside them, and a leading colon, a bare word or a ~= match are other kinds of names.
TEST(NameNotation, RealNamesAndSymbolicNamesAreNoScriptNotation)
{
    for (const char *name : {"{type='QLabel' text='a: b'}", ":OK_QPushButton", "okButton", "{type~='Q.*'}"})
        EXPECT_FALSE(NameNotation::isScriptNotation(QString::fromUtf8(name))) << name;
}

// The traced rules: only the object's own properties count, not those of its window ('Not mine').
// Text wins over objectName. 'Save as\'...' keeps its words, joined by _, and loses the quote and
// dots. A name with only a type gives just the type, and an empty name gives :Object.
TEST(NameNotation, AProposedSymbolicNameIsTheLabelAndTypeAsARecordingGivesIt)
{
    EXPECT_EQ(NameNotation::proposedSymbolicName(
                  QStringLiteral("{type='QTableWidget' objectName='contactTable' window={type='AddressBook::MainWindow' "
                                 "objectName='mainWindow' text='Not mine'}}")),
              QStringLiteral(":contactTable_QTableWidget"));
    EXPECT_EQ(NameNotation::proposedSymbolicName(QStringLiteral("{type='QPushButton' text='Save as\\'...' objectName='save'}")),
              QStringLiteral(":Save_as_QPushButton"));
    EXPECT_EQ(NameNotation::proposedSymbolicName(QStringLiteral("{type='QWidget'}")), QStringLiteral(":QWidget"));
    EXPECT_EQ(NameNotation::proposedSymbolicName(QStringLiteral("{}")), QStringLiteral(":Object"));
}

} // namespace
} // namespace Pravik::Spy
