/*
 * Checks that KeySequenceParser::parse splits a string into text runs and bracketed keys with
 * modifiers. Each ParseCase goes through one parameterised test, which renders the strokes to a
 * single line and compares it with the expected text. For a case that must fail, it checks that
 * the error text starts with the expected text. Each test instance is named after its case's name.
 */
#include "hook/keysequenceparser.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

// The strokes as one readable line: text in quotes, keys as "key:modifiers" in hex.
QString render(const QVector<KeyStroke> &strokes)
{
    // An empty stroke list joins to an empty string, which is what the "Empty" case expects. Key
    // numbers are written in hex with no padding, so Ctrl+A renders as "41:4000000".
    QStringList parts;
    for (const KeyStroke &stroke : strokes) {
        // Key strokes and text strokes are rendered differently, so a quoted run can never be
        // mistaken for a key.
        if (stroke.isKey())
            parts << QStringLiteral("%1:%2").arg(stroke.key, 0, 16).arg(stroke.modifiers, 0, 16);
        else
            parts << QLatin1Char('"') + stroke.text + QLatin1Char('"');
    }
    return parts.join(QLatin1Char(' '));
}

// One row of the suite; the name doubles as the gtest instance name, so names must be unique and
// usable as identifiers.
struct ParseCase
{
    const char *name;
    const char *input;
    const char *expected; // rendered strokes, or the start of the error text
    // Selects the branch in the test: true compares rendered strokes, false treats expected as an
    // error-text prefix.
    bool ok;
};

class KeySequenceParserTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(KeySequenceParserTest, ReadsTextAndBracketedKeys)
{
    const ParseCase &c = GetParam();
    // Modifiers combine bitwise within one bracket, e.g. <Ctrl+Shift+Home> gives 0x4000000 |
    // 0x2000000 = 6000000 on key 1000010.
    const auto result = KeySequenceParser::parse(QString::fromUtf8(c.input));
    if (c.ok) {
        // Asserting first stops the test before value() is rendered for a failed parse, and the
        // message shows why parsing failed.
        ASSERT_TRUE(result.succeeded()) << qPrintable(result.errorText());
        EXPECT_EQ(render(result.value()), QString::fromUtf8(c.expected));
    } else {
        // If parsing unexpectedly succeeded, the message shows which strokes it produced.
        ASSERT_TRUE(result.failed()) << qPrintable(render(result.value()));
        // Only a prefix is checked, so cases such as UnknownModifier need not spell out the
        // position part of the message.
        EXPECT_TRUE(result.errorText().startsWith(QString::fromUtf8(c.expected))) << qPrintable(result.errorText());
    }
}

// Keys: Return 1000004, Tab 1000001, Esc 1000000, Left 1000012, Home 1000010, Backspace 1000003,
// F5 1000034, A 41, Plus 2b, Less 3c; modifiers: Shift 2000000, Ctrl 4000000, Alt 8000000.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeySequenceParserTest,
    ::testing::Values(ParseCase{"Empty", "", "", true}, ParseCase{"PlainText", "Ann Smith", "\"Ann Smith\"", true},
                      ParseCase{"TextThenKey", "Ann<Return>", "\"Ann\" 1000004:0", true},
                      ParseCase{"KeysBetweenText", "a<Tab>b<Tab>", "\"a\" 1000001:0 \"b\" 1000001:0", true},
                      ParseCase{"CtrlLetter", "<Ctrl+A>", "41:4000000", true},
                      ParseCase{"ShiftArrow", "<Shift+Left>", "1000012:2000000", true},
                      ParseCase{"TwoModifiers", "<Ctrl+Shift+Home>", "1000010:6000000", true},
                      ParseCase{"EscAndEscape", "<Esc><Escape>", "1000000:0 1000000:0", true},
                      ParseCase{"CaseInsensitive", "<return><CTRL+a>", "1000004:0 41:4000000", true},
                      ParseCase{"FunctionKey", "<F5>", "1000034:0", true},
                      ParseCase{"Backspace", "ab<Backspace>", "\"ab\" 1000003:0", true},
                      ParseCase{"PlusKeyWithCtrl", "<Ctrl++>", "2b:4000000", true},
                      ParseCase{"LessByName", "<Less>", "3c:0", true},
                      ParseCase{"ModifierKeyAlone", "<Shift>", "1000020:0", true},
                      ParseCase{"SpacedBracketIsText", "a < b > c", "\"a < b > c\"", true},
                      ParseCase{"UnclosedBracketIsText", "x<y", "\"x<y\"", true},
                      ParseCase{"DoubledBracketIsLiteral", "<<Tab>", "\"<Tab>\"", true},
                      ParseCase{"EmptyBracketsAreText", "<>", "\"<>\"", true},
                      ParseCase{"NonLatinText", "Grüße 日本", "\"Grüße 日本\"", true},
                      ParseCase{"UnknownKey", "ab<Retrun>", "Unknown key <Retrun> at position 3", false},
                      ParseCase{"UnknownModifier", "<Hyper+A>", "Unknown key <Hyper+A>", false},
                      ParseCase{"ModifierWithoutKey", "<Ctrl+>", "Unknown key <Ctrl+>", false},
                      ParseCase{"TwoKeysInOneBracket", "<A,B>", "Unknown key <A,B>", false}),
    [](const ::testing::TestParamInfo<ParseCase> &param) { return std::string(param.param.name); });

} // namespace
} // namespace Pravik
