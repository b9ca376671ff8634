/*
 * Checks ObjectName parsing, canonical output, matching and comparison through tables of cases. A
 * name is braces around key, operator and value. Values are quoted text, bare text, a symbolic
 * name starting with a colon, or a nested name. Operators are '=', the wildcard '?=' and the
 * regular expression '~='. Canonical text puts type first and the rest alphabetically, with single
 * quotes and escapes, and must parse back to an equal name. Errors name what is wrong and give a
 * 1-based column.
 */
#include "objectmodel/objectname.h"

#include "qtprinters.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

struct NormaliseCase
{
    const char *label;
    const char *input;
    const char *canonical;
};

class ObjectNameNormalise : public ::testing::TestWithParam<NormaliseCase>
{
};

TEST_P(ObjectNameNormalise, GivesTheCanonicalTextWhichIsStable)
{
    // Parse, print, then parse again: the second parse must equal the first and print the same
    // text, so canonical output is a fixed point.
    const NormaliseCase &c = GetParam();
    const FunctionCallResult<ObjectName> name = ObjectName::parse(QString::fromUtf8(c.input));
    ASSERT_TRUE(name.succeeded()) << qPrintable(name.errorText());
    EXPECT_EQ(name.value().toString(), QString::fromUtf8(c.canonical));
    // The canonical text reads back as the same name and writes the same text.
    const FunctionCallResult<ObjectName> again = ObjectName::parse(name.value().toString());
    ASSERT_TRUE(again.succeeded()) << qPrintable(again.errorText());
    EXPECT_EQ(again.value(), name.value());
    EXPECT_EQ(again.value().toString(), QString::fromUtf8(c.canonical));
}

// Rows cover reordering, and double quotes becoming single ones with the apostrophe escaped. They
// also cover bare values gaining quotes and a bare :Main becoming a symbolic name. An escaped
// colon keeps text that merely starts with a colon. The rest are both pattern operators and a
// nested name canonicalised on its own.
INSTANTIATE_TEST_SUITE_P(
    Table, ObjectNameNormalise,
    ::testing::Values(
        NormaliseCase{"Plain", "{type='QPushButton' text='OK'}", "{type='QPushButton' text='OK'}"},
        NormaliseCase{"TypeFirstThenAlphabetical", "{ window=':Main_QMainWindow'  text='OK' type='QPushButton' }",
                      "{type='QPushButton' text='OK' window=':Main_QMainWindow'}"},
        NormaliseCase{"EscapedQuoteAndBackslash", R"({text='It\'s C:\\temp'})", R"({text='It\'s C:\\temp'})"},
        NormaliseCase{"DoubleQuotes", R"({text="It's"})", R"({text='It\'s'})"},
        NormaliseCase{"LineBreaksAndTabs", R"({text='a\nb\tc\r'})", R"({text='a\nb\tc\r'})"},
        NormaliseCase{"BareValues", "{occurrence=2 type=QPushButton}", "{type='QPushButton' occurrence='2'}"},
        NormaliseCase{"BareSymbolicName", "{window=:Main type='QLabel'}", "{type='QLabel' window=':Main'}"},
        NormaliseCase{"TextStartingWithAColon", R"({text='\:00'})", R"({text='\:00'})"},
        NormaliseCase{"Wildcard", "{text?='Save*'}", "{text?='Save*'}"},
        NormaliseCase{"RegularExpression", R"({text~='^Save.*$'})", R"({text~='^Save.*$'})"},
        NormaliseCase{"NestedName", "{container={windowTitle='Main' type='QMainWindow'} type='QLabel'}",
                      "{type='QLabel' container={type='QMainWindow' windowTitle='Main'}}"},
        NormaliseCase{"Unicode", "{text='Größe ✓'}", "{text='Größe ✓'}"}),
    [](const ::testing::TestParamInfo<NormaliseCase> &param) { return std::string(param.param.label); });

// input is a QString rather than a char pointer, so the generated deep nesting can be a row.
struct ErrorCase
{
    const char *label;
    QString input;
    const char *error;
};

class ObjectNameErrors : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(ObjectNameErrors, SaysWhatIsWrongAndWhere)
{
    const FunctionCallResult<ObjectName> name = ObjectName::parse(GetParam().input);
    ASSERT_TRUE(name.failed());
    EXPECT_EQ(name.errorText(), QString::fromUtf8(GetParam().error));
}

// Builds depth levels of {a= around 'x'. Each opening adds three characters, so the nth opening
// brace sits at column 3(n-1)+1.
QString deeplyNested(int depth)
{
    QString text;
    for (int i = 0; i < depth; ++i)
        text += QStringLiteral("{a=");
    text += QStringLiteral("'x'");
    for (int i = 0; i < depth; ++i)
        text += QLatin1Char('}');
    return text;
}

// Columns are 1-based over the whole text; in {type='X}, the quote opening the unterminated value
// is column 7. TooDeep, with 40 levels, fails at the 33rd opening brace, column 3×32+1 = 97, the
// first one past the 32-level limit.
INSTANTIATE_TEST_SUITE_P(
    Table, ObjectNameErrors,
    ::testing::Values(
        ErrorCase{"Empty", QString(), "Expected '{' at column 1, found the end of the name"},
        ErrorCase{"NoBraces", QStringLiteral("type='X'"), "Expected '{' at column 1, found 't'"},
        ErrorCase{"Unclosed", QStringLiteral("{type='X'"), "Missing '}' to close the '{' at column 1"},
        ErrorCase{"UnterminatedValue", QStringLiteral("{type='X}"), "Unterminated value of 'type' starting at column 7"},
        ErrorCase{"DuplicateKey", QStringLiteral("{type='X' type='Y'}"), "Property 'type' appears twice"},
        ErrorCase{"MissingOperator", QStringLiteral("{type 'X'}"), "Expected '=', '?=' or '~=' after 'type' at column 6"},
        ErrorCase{"MissingKey", QStringLiteral("{='X'}"), "Expected a property name at column 2, found '='"},
        ErrorCase{"MissingValue", QStringLiteral("{type=}"), "Missing value of 'type' at column 7"},
        ErrorCase{"NoProperties", QStringLiteral("{ }"), "The name at column 1 has no properties"},
        ErrorCase{"UnknownEscape", QStringLiteral("{text='a\\qb'}"),
                  "Unknown escape '\\q' in the value of 'text' at column 9 (write '\\\\' for a backslash)"},
        ErrorCase{"BadRegularExpression", QStringLiteral("{text~='('}"),
                  "Invalid regular expression for 'text': missing closing parenthesis at offset 1 of the pattern"},
        ErrorCase{"PatternForAName", QStringLiteral("{window?=':Main'}"), "Property 'window' names an object: only '=' applies (column 10)"},
        ErrorCase{"TrailingText", QStringLiteral("{type='X'} extra"), "Unexpected text after the closing '}' at column 12"},
        ErrorCase{"NoBlankBetween", QStringLiteral("{type='X'text='Y'}"), "Expected a blank or '}' after the value of 'type' at column 10"},
        ErrorCase{"EmptySymbolicName", QStringLiteral("{window=':'}"), "Empty symbolic name as value of 'window' at column 9"},
        ErrorCase{"TooDeep", deeplyNested(40), "Names nest deeper than 32 levels at column 97"}),
    [](const ::testing::TestParamInfo<ErrorCase> &param) { return std::string(param.param.label); });

struct MatchCase
{
    const char *label;
    const char *name;
    const char *key;
    const char *actual;
    bool matches;
};

class ObjectNameMatches : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(ObjectNameMatches, ComparesOneProperty)
{
    const MatchCase &c = GetParam();
    // matches checks one actual property value against the constraint the name places on that key.
    const FunctionCallResult<ObjectName> name = ObjectName::parse(QString::fromUtf8(c.name));
    ASSERT_TRUE(name.succeeded()) << qPrintable(name.errorText());
    EXPECT_EQ(name.value().matches(QString::fromUtf8(c.key), QString::fromUtf8(c.actual)), c.matches);
}

// A key the name does not mention accepts any value. Wildcards and regular expressions must cover
// the whole value, '?' is exactly one character, and '*' may be empty and may need backtracking.
// Symbolic names compare as written, and nested names compare regardless of property order.
INSTANTIATE_TEST_SUITE_P(
    Table, ObjectNameMatches,
    ::testing::Values(
        MatchCase{"ExactEqual", "{text='OK'}", "text", "OK", true},
        MatchCase{"ExactIsCaseSensitive", "{text='OK'}", "text", "ok", false},
        MatchCase{"AbsentPropertyDoesNotConstrain", "{type='X'}", "text", "anything", true},
        MatchCase{"WildcardStar", "{text?='Save*'}", "text", "Save as...", true},
        MatchCase{"WildcardIsWholeValue", "{text?='Save*'}", "text", "Unsaved", false},
        MatchCase{"WildcardQuestionMark", "{text?='S?ve'}", "text", "Save", true},
        MatchCase{"WildcardQuestionMarkIsOneCharacter", "{text?='S?ve'}", "text", "Saave", false},
        MatchCase{"WildcardStarMatchesEmpty", "{text?='*'}", "text", "", true},
        MatchCase{"WildcardBacktracks", "{text?='a*b*c'}", "text", "aXbYbc", true},
        MatchCase{"WildcardNeedsTheEnd", "{text?='a*b*c'}", "text", "aXbY", false},
        MatchCase{"RegularExpression", "{text~='Save.*'}", "text", "Save as", true},
        MatchCase{"RegularExpressionIsWholeValue", "{text~='Save'}", "text", "Save as", false},
        MatchCase{"SymbolicName", "{window=':Main'}", "window", ":Main", true},
        MatchCase{"OtherSymbolicName", "{window=':Main'}", "window", ":Other", false},
        MatchCase{"NestedNameInAnyOrder", "{container={type='A' name='b'}}", "container", "{name='b' type='A'}", true},
        MatchCase{"NestedNameDiffers", "{container={type='A' name='b'}}", "container", "{type='A'}", false}),
    [](const ::testing::TestParamInfo<MatchCase> &param) { return std::string(param.param.label); });

TEST(ObjectName, ComparesRegardlessOfOrderButWithOperatorsAndKinds)
{
    // value() is taken without checking, so every text here must parse.
    auto parse = [](const char *text) { return ObjectName::parse(QString::fromUtf8(text)).value(); };
    EXPECT_EQ(parse("{a='1' b='2'}"), parse("{b='2' a='1'}"));
    // The operator and the kind of value take part in equality: '=' differs from '?=', a symbolic
    // name differs from text with an escaped colon, and nested names differ by their contents.
    EXPECT_NE(parse("{a='1'}"), parse("{a?='1'}"));
    EXPECT_NE(parse("{a=':x'}"), parse("{a='\\:x'}"));
    EXPECT_NE(parse("{a={b='1'}}"), parse("{a={b='2'}}"));

    ObjectName built;
    // symbolicName is given Main without a colon, and it is printed and returned with one.
    built.setProperty(ObjectName::Property::symbolicName(QStringLiteral("window"), QStringLiteral("Main")));
    built.setProperty(ObjectName::Property::text(QStringLiteral("text"), QStringLiteral("O'K")));
    built.setProperty(ObjectName::Property::text(QStringLiteral("type"), QStringLiteral("QPushButton")));
    // type is written first although it was set last, and the apostrophe in O'K is escaped.
    EXPECT_EQ(built.toString(), QStringLiteral("{type='QPushButton' text='O\\'K' window=':Main'}"));
    built.removeProperty(QStringLiteral("text"));
    EXPECT_EQ(built.value(QStringLiteral("window")), QStringLiteral(":Main"));
    EXPECT_EQ(built.property(QStringLiteral("window"))->kind(), ObjectName::ValueKind::SymbolicName);
    EXPECT_FALSE(built.hasProperty(QStringLiteral("text")));
}

TEST(ObjectName, RecognisesAndNormalisesOnlyMultiPropertyNames)
{
    // Blanks around the braces are allowed, but a lone '{' does not count.
    EXPECT_TRUE(ObjectName::isMultiPropertyName(QStringLiteral("  {type='X'} ")));
    EXPECT_FALSE(ObjectName::isMultiPropertyName(QStringLiteral(":Main_QMainWindow")));
    EXPECT_FALSE(ObjectName::isMultiPropertyName(QStringLiteral("MainWindow.okButton")));
    EXPECT_FALSE(ObjectName::isMultiPropertyName(QStringLiteral("{")));

    // normalise returns legacy names as they are and multi-property names in canonical form, with
    // bare values quoted, and fails when a braced name does not parse.
    EXPECT_EQ(ObjectName::normalise(QStringLiteral("MainWindow.okButton")).value(), QStringLiteral("MainWindow.okButton"));
    EXPECT_EQ(ObjectName::normalise(QStringLiteral("{b=1 a=2}")).value(), QStringLiteral("{a='2' b='1'}"));
    EXPECT_TRUE(ObjectName::normalise(QStringLiteral("{b=}")).failed());
}

} // namespace
} // namespace Pravik
