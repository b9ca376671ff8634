/*
 * Checks GetOpt, the command-line parser. Options are registered with pointers to targets, parse
 * fills those targets from the token list, and its result reports success. A table of token lists
 * runs against one Targets set that has every kind of option, and checks both the filled targets
 * and the warnings Qt's logging received. Other tests cover stopping at the first switch and
 * handing back the remaining tokens, isSet, registration resetting targets, duplicate names and
 * the argv constructor. A Qt message handler installed around each test catches the warnings.
 */
#include "shared/getopt.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

using Pravik::GetOpt;

namespace {

struct Warning
{
    std::string category;
    std::string text;
};

// Qt's message handler is a plain function, so it reaches the running test's list through this
// pointer, which is null outside a test.
std::vector<Warning> *s_warnings = nullptr;

// Keeps only warnings, and only while a test is collecting them; a null category is stored as "".
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && s_warnings)
        s_warnings->push_back({context.category ? context.category : "", text.toStdString()});
}

// Collects the parser's warnings instead of letting them reach standard error.
class GetOptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_warnings = &m_warnings;
        // The pointer is set before the handler is installed, so no warning arrives with nowhere
        // to go; TearDown undoes both in reverse order.
        m_previousHandler = qInstallMessageHandler(&recordMessage);
    }

    void TearDown() override
    {
        qInstallMessageHandler(m_previousHandler);
        s_warnings = nullptr;
    }

    // Empty when there was none; the whole list when there was more than one, so that a
    // second warning shows up as a failure.
    std::string warningText() const
    {
        std::string all;
        for (const Warning &warning : m_warnings) {
            if (!all.empty())
                all += " | ";
            all += warning.text;
        }
        return all;
    }

    std::vector<Warning> m_warnings;
    QtMessageHandler m_previousHandler = nullptr;
};

// Converts from UTF-8, so the two bytes of the non-Latin-1 row become a single character.
QStringList tokens(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

// Commas keep the expected lists short enough to write inline.
std::string join(const QStringList &list)
{
    return list.join(QLatin1Char(',')).toStdString();
}

// The option set of a typical runner mode, one option of every kind.
struct Targets
{
    QString port;
    QString host;
    QString x;
    bool local = false;
    bool testsuite = false;
    QStringList tags;
    QStringList aut;
    QString random;
    QString argument;

    // Chooses which positional argument registerWith adds, if any: none, a required "testcase" or
    // an optional "file", all sharing the argument target.
    enum Slot { NoSlot, RequiredSlot, OptionalSlot };

    // 'p' is the only short letter; host, x and the rest have none. random stores "0" when it is
    // given without a value.
    void registerWith(GetOpt &getOpt, Slot slot)
    {
        getOpt.addOption('p', QStringLiteral("port"), &port);
        getOpt.addOption(QStringLiteral("host"), &host);
        getOpt.addOption(QStringLiteral("x"), &x);
        getOpt.addSwitch(QStringLiteral("local"), &local);
        getOpt.addSwitch(QStringLiteral("testsuite"), &testsuite);
        getOpt.addRepeatableOption(QStringLiteral("tags"), &tags);
        getOpt.addVarLengthOption(QStringLiteral("aut"), &aut);
        getOpt.addOptionalOption(QStringLiteral("random"), &random, QStringLiteral("0"));
        if (slot == RequiredSlot)
            getOpt.addArgument(QStringLiteral("testcase"), &argument);
        else if (slot == OptionalSlot)
            getOpt.addOptionalArgument(QStringLiteral("file"), &argument);
    }

    // Only the targets that parsing touched, so a row names exactly what it expects and
    // any stray assignment shows. A null string is absent; an empty one prints as "".
    std::string dump() const
    {
        // add puts a space between entries; lists print as [a,b] and switches only when true.
        std::string out;
        auto add = [&out](const char *name, const std::string &value) {
            if (!out.empty())
                out += ' ';
            out += name;
            out += '=';
            out += value;
        };
        auto addString = [&add](const char *name, const QString &value) {
            if (!value.isNull())
                add(name, value.isEmpty() ? std::string("\"\"") : value.toStdString());
        };
        auto addList = [&add](const char *name, const QStringList &value) {
            if (!value.isEmpty())
                add(name, '[' + join(value) + ']');
        };
        addString("port", port);
        addString("host", host);
        addString("x", x);
        if (local)
            add("local", "true");
        if (testsuite)
            add("testsuite", "true");
        addList("tags", tags);
        addList("aut", aut);
        addString("random", random);
        addString("arg", argument);
        return out;
    }
};

// ok is what parse must return, targets is what dump must print, and warning is the joined warning
// text, "" for none.
struct ParseCase
{
    const char *name;
    QStringList input;
    Targets::Slot slot;
    bool ok;
    const char *targets;
    const char *warning;
};

// gtest calls this to print a parameter in failure messages, so a row shows up by its name instead
// of as raw bytes.
void PrintTo(const ParseCase &parseCase, std::ostream *os)
{
    *os << parseCase.name;
}

class GetOptParseTest : public GetOptTest, public ::testing::WithParamInterface<ParseCase>
{
};

TEST_P(GetOptParseTest, FillsTargetsAndWarns)
{
    const ParseCase &c = GetParam();
    Targets targets;
    GetOpt getOpt(c.input);
    targets.registerWith(getOpt, c.slot);

    EXPECT_EQ(getOpt.parse(), c.ok);
    EXPECT_EQ(targets.dump(), c.targets);
    EXPECT_EQ(warningText(), c.warning);
    // Every warning must come from the default logging category.
    for (const Warning &warning : m_warnings)
        EXPECT_EQ(warning.category, "default");
}

// Short names for the table's slot column.
const Targets::Slot None = Targets::NoSlot;
const Targets::Slot Required = Targets::RequiredSlot;
const Targets::Slot Optional = Targets::OptionalSlot;

// A single dash before more than one character reads as a long name, so -p4322 and -p=1 look for
// long options "p4322" and "p". After a repeatable option's value, an unknown option fills the
// positional slot if it is empty. A var-length option takes every later token as it stands. An
// optional value takes a plain next token such as 7; before --local, --port=5 or --nope it stores
// its default, and --nope still fails as unknown. A plain argument with no slot is dropped.
const ParseCase kParseCases[] = {
    // Every spelling of a value option.
    {"LongWithEquals", tokens({"--port=4322"}), None, true, "port=4322", ""},
    {"LongSeparate", tokens({"--port", "4322"}), None, true, "port=4322", ""},
    {"SingleDashLongSeparate", tokens({"-port", "4322"}), None, true, "port=4322", ""},
    {"SingleDashLongWithEquals", tokens({"-port=4322"}), None, true, "port=4322", ""},
    {"ShortLetter", tokens({"-p", "4322"}), None, true, "port=4322", ""},
    {"ShortLetterWithValueAttachedIsLongName", tokens({"-p4322"}), None, false, "",
     "Unknown option --p4322"},
    {"ShortLetterWithEqualsIsLongName", tokens({"-p=1"}), None, false, "", "Unknown option --p"},
    {"SplitsAtFirstEquals", tokens({"--x=a=b"}), None, true, "x=a=b", ""},
    {"EmptyValueAfterEqualsIsPresent", tokens({"--host="}), None, true, "host=\"\"", ""},

    // A value option takes the next token whatever it looks like.
    {"ValueTakesDoubleDashToken", tokens({"--host", "--port"}), None, true, "host=--port", ""},
    {"ValueTakesSingleDashToken", tokens({"--host", "-p"}), None, true, "host=-p", ""},
    {"ValueTakesTokenWithEqualsWhole", tokens({"--host", "--a=b"}), None, true, "host=--a=b", ""},

    // Repeatable and rest options.
    {"ListCollectsEveryValue", tokens({"--tags", "a", "--local", "--tags", "b"}), None, true,
     "local=true tags=[a,b]", ""},
    {"ListValueLetsUnknownOptionThroughAsArgument", tokens({"--tags", "a", "--nope"}), Required,
     true, "tags=[a] arg=--nope", ""},
    {"ListValueLetsUnknownShortOptionThrough", tokens({"--tags", "a", "-z"}), Required, true,
     "tags=[a] arg=-z", ""},
    {"UnknownAfterListWithFilledArgumentIsTooMany", tokens({"tc", "--tags", "a", "--unknown"}),
     Required, false, "tags=[a] arg=tc",
     "Too many arguments after \"--testcase\": \"tc\" and \"--unknown\""},
    {"UnknownWithEqualsAfterListIsOneArgument", tokens({"--tags", "a", "--nope=v"}), Required,
     true, "tags=[a] arg=--nope=v", ""},
    {"RestSwallowsEveryToken", tokens({"--aut", "app", "-x", "--tags", "t"}), None, true,
     "aut=[app,-x,--tags,t]", ""},
    {"RestKeepsTokensUnsplit", tokens({"--aut", "--port=1", "-"}), None, true,
     "aut=[--port=1,-]", ""},
    {"RestAtEndStaysEmpty", tokens({"--local", "--aut"}), None, true, "local=true", ""},

    // An optional value.
    {"OptionalValueAtEndGetsDefault", tokens({"--random"}), None, true, "random=0", ""},
    {"OptionalValueTakesPlainToken", tokens({"--random", "7"}), None, true, "random=7", ""},
    {"OptionalValueBeforeSwitchGetsDefault", tokens({"--random", "--local"}), None, true,
     "local=true random=0", ""},
    {"OptionalValueBeforeValueWithEquals", tokens({"--random", "--port=5"}), Optional, true,
     "port=5 random=0", ""},
    {"OptionalValueThenArgument", tokens({"--random", "7", "tc"}), Required, true,
     "random=7 arg=tc", ""},
    {"OptionalValueBeforeUnknownFails", tokens({"--random", "--nope"}), None, false, "",
     "Unknown option --nope"},

    // Positional arguments.
    {"PlainArgumentWithoutSlotIsIgnored", tokens({"stray", "--local", "more"}), None, true,
     "local=true", ""},
    {"RequiredArgument", tokens({"--local", "tc"}), Required, true, "local=true arg=tc", ""},
    {"LoneDashIsArgument", tokens({"-"}), Required, true, "arg=-", ""},
    {"EmptyTokenIsArgument", tokens({""}), Required, true, "arg=\"\"", ""},
    {"OptionalArgument", tokens({"f"}), Optional, true, "arg=f", ""},
    {"OptionalArgumentMayBeMissing", tokens({"--local"}), Optional, true, "local=true", ""},
    {"SecondRequiredArgument", tokens({"a", "--port", "1", "b"}), Required, false,
     "port=1 arg=a", "Too many arguments after \"--testcase\": \"a\" and \"b\""},
    {"SecondOptionalArgument", tokens({"a", "b"}), Optional, false, "arg=a",
     "Too many arguments after \"--file\": \"a\" and \"b\""},
    {"LackingRequiredArgument", tokens({"--local"}), Required, false, "local=true",
     "Lacking required argument"},

    // Errors stop at the first one and keep what was assigned before it.
    {"UnknownLongOption", tokens({"--port", "1", "--nope", "--nope2"}), None, false, "port=1",
     "Unknown option --nope"},
    {"UnknownSingleDashLongOption", tokens({"-nope"}), None, false, "", "Unknown option --nope"},
    {"UnknownShortOption", tokens({"-z"}), None, false, "", "Unknown option -z"},
    {"NonLatin1LetterMatchesNoOption", tokens({"-\xd0\xb6", "1"}), None, false, "",
     "Unknown option -\xd0\xb6"},
    {"DoubleDashAloneIsUnknown", tokens({"--"}), None, false, "", "Unknown option --"},
    {"ValueMissingAfterLongName", tokens({"--local", "--port"}), None, false, "local=true",
     "Expected an argument after 'port' option"},
    {"ValueMissingAfterLetter", tokens({"-p"}), None, false, "",
     "Expected an argument after 'p' option"},
    {"ListValueMissing", tokens({"--tags", "a", "--tags"}), None, false, "tags=[a]",
     "Expected an argument after 'tags' option"},
};

// Each generated test is named after its row, so the names must be unique and usable as
// identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, GetOptParseTest, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase> &row) {
                             return std::string(row.param.name);
                         });

// remaining is the tokens left after the stop, joined by commas.
struct StopCase
{
    const char *name;
    QStringList input;
    const char *targets;
    const char *remaining;
};

void PrintTo(const StopCase &stopCase, std::ostream *os)
{
    *os << stopCase.name;
}

class GetOptStopAtSwitchTest : public GetOptTest, public ::testing::WithParamInterface<StopCase>
{
};

// The main entry reads the global options this way and hands the rest to a mode's parser,
// so the remaining tokens must be exactly those after the switch, as given.
TEST_P(GetOptStopAtSwitchTest, LeavesTokensAfterFirstSwitch)
{
    const StopCase &c = GetParam();
    Targets targets;
    GetOpt getOpt(c.input);
    targets.registerWith(getOpt, Targets::RequiredSlot);

    // parse(true) ends after the first switch and leaves the tokens after it unparsed in
    // remainingArguments, without checking the required testcase slot. A value attached to the
    // switch with = becomes the first remaining token, and an optional value before the switch
    // still takes its default.
    EXPECT_TRUE(getOpt.parse(true));
    EXPECT_EQ(targets.dump(), c.targets);
    EXPECT_EQ(join(getOpt.remainingArguments()), c.remaining);
    EXPECT_EQ(warningText(), "");
}

const StopCase kStopCases[] = {
    {"ModeSwitchAfterGlobalOption", tokens({"-p", "5000", "--testsuite", "s", "--port", "1"}),
     "port=5000 testsuite=true", "s,--port,1"},
    {"RemainingKeepEquals", tokens({"--port=5", "--testsuite", "--port=1"}),
     "port=5 testsuite=true", "--port=1"},
    {"SwitchAfterOptionalValueStillStops", tokens({"--random", "--testsuite", "x"}),
     "testsuite=true random=0", "x"},
    {"SwitchAsLastToken", tokens({"a", "--testsuite"}), "testsuite=true arg=a", ""},
    {"SwitchWithValueLeavesTheValueToTheMode", tokens({"--testsuite=s", "--port", "1"}),
     "testsuite=true", "s,--port,1"},
    {"RequiredArgumentNotCheckedWhenStopping", tokens({"--testsuite", "a"}), "testsuite=true",
     "a"},
};

INSTANTIATE_TEST_SUITE_P(Cases, GetOptStopAtSwitchTest, ::testing::ValuesIn(kStopCases),
                         [](const ::testing::TestParamInfo<StopCase> &row) {
                             return std::string(row.param.name);
                         });

TEST_F(GetOptTest, WithoutStopAtSwitchEveryTokenIsConsumed)
{
    Targets targets;
    GetOpt getOpt(tokens({"--testsuite", "s", "--port=1"}));
    targets.registerWith(getOpt, Targets::RequiredSlot);

    // Plain parse treats --testsuite as an ordinary switch, so s fills the testcase slot and
    // nothing is left over.
    EXPECT_TRUE(getOpt.parse());
    EXPECT_EQ(targets.dump(), "port=1 testsuite=true arg=s");
    EXPECT_TRUE(getOpt.remainingArguments().isEmpty());
}

TEST_F(GetOptTest, IsSetKnowsLongNamesAndShortLetters)
{
    Targets targets;
    GetOpt getOpt(tokens({"-p", "1", "--local", "--tags", "t", "--random"}));
    targets.registerWith(getOpt, Targets::NoSlot);
    ASSERT_TRUE(getOpt.parse());

    // port was given by its letter, yet both its long name and its letter report set, and random
    // counts as set with its default.
    for (const char *name : {"port", "p", "local", "tags", "random"})
        EXPECT_TRUE(getOpt.isSet(QString::fromLatin1(name))) << name;
    // An option without a letter must not make the empty letter look seen.
    for (const char *name : {"host", "testsuite", "aut", "h", "t"})
        EXPECT_FALSE(getOpt.isSet(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(getOpt.isSet(QString(QChar(0))));
}

TEST_F(GetOptTest, IsSetByLongNameWhenGivenByLetter)
{
    QString port;
    GetOpt getOpt(tokens({"-p", "1"}));
    getOpt.addOption('p', QStringLiteral("port"), &port);
    ASSERT_TRUE(getOpt.parse());
    EXPECT_TRUE(getOpt.isSet(QStringLiteral("port")));
    EXPECT_TRUE(getOpt.isSet(QStringLiteral("p")));
}

TEST_F(GetOptTest, RegistrationResetsTargets)
{
    bool flag = true;
    QString value = QStringLiteral("old");
    QString optional = QStringLiteral("old");
    QStringList list{QStringLiteral("old")};
    QStringList rest{QStringLiteral("old")};
    QString argument = QStringLiteral("old");
    QString optionalArgument = QStringLiteral("old");

    // With no tokens and no call to parse, registration alone must put each target in its empty
    // state: false, null strings, empty lists.
    GetOpt getOpt(QStringList{});
    getOpt.addSwitch(QStringLiteral("flag"), &flag);
    getOpt.addOption('v', QStringLiteral("value"), &value);
    getOpt.addOptionalOption(QStringLiteral("optional"), &optional, QStringLiteral("d"));
    getOpt.addRepeatableOption(QStringLiteral("list"), &list);
    getOpt.addVarLengthOption(QStringLiteral("rest"), &rest);
    getOpt.addArgument(QStringLiteral("argument"), &argument);
    getOpt.addOptionalArgument(QStringLiteral("optionalArgument"), &optionalArgument);

    EXPECT_FALSE(flag);
    EXPECT_TRUE(value.isNull());
    EXPECT_TRUE(optional.isNull());
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(rest.isEmpty());
    EXPECT_TRUE(argument.isNull());
    EXPECT_TRUE(optionalArgument.isNull());
}

TEST_F(GetOptTest, FirstRegistrationWins)
{
    QString first;
    bool second = false;
    QString letterFirst;
    QString letterSecond;
    GetOpt getOpt(tokens({"--dup", "v", "-l", "w"}));
    // A second option under a long name or letter already taken is ignored: the first target gets
    // the value, and the second only gets the reset from its registration.
    getOpt.addOption(QStringLiteral("dup"), &first);
    getOpt.addSwitch(QStringLiteral("dup"), &second);
    getOpt.addOption('l', QStringLiteral("one"), &letterFirst);
    getOpt.addOption('l', QStringLiteral("two"), &letterSecond);

    EXPECT_TRUE(getOpt.parse());
    EXPECT_EQ(first, QStringLiteral("v"));
    EXPECT_FALSE(second);
    EXPECT_EQ(letterFirst, QStringLiteral("w"));
    EXPECT_TRUE(letterSecond.isNull());
}

// Null tokens can only come from the list constructor; a stored value must still count as
// present.
TEST_F(GetOptTest, NullTokensAndDefaultsStoreAsPresent)
{
    QString value;
    QString optional;
    QString argument;
    // The null token after --value is its value, the second null token fills argument, and
    // --optional at the end stores its null default. Each must still come out as a non-null, and
    // so present, string.
    GetOpt getOpt(QStringList{QStringLiteral("--value"), QString(), QString(),
                              QStringLiteral("--optional")});
    getOpt.addOption(QStringLiteral("value"), &value);
    getOpt.addOptionalOption(QStringLiteral("optional"), &optional, QString());
    getOpt.addArgument(QStringLiteral("argument"), &argument);

    EXPECT_TRUE(getOpt.parse());
    EXPECT_FALSE(value.isNull());
    EXPECT_FALSE(argument.isNull());
    EXPECT_FALSE(optional.isNull());
    EXPECT_EQ(warningText(), "");
}

TEST_F(GetOptTest, ArgvConstructorDropsProgramName)
{
    char program[] = "pravikrunner";
    char option[] = "--port";
    char value[] = "4322";
    char argument[] = "tc";
    // The count of 4 includes the program name, which the constructor drops; the trailing nullptr
    // is not counted.
    char *argv[] = {program, option, value, argument, nullptr};

    QString port;
    QString testCase;
    GetOpt getOpt(4, argv);
    getOpt.addOption(QStringLiteral("port"), &port);
    getOpt.addArgument(QStringLiteral("testcase"), &testCase);

    // Before parse, remainingArguments holds every token given.
    EXPECT_EQ(join(getOpt.remainingArguments()), "--port,4322,tc");
    EXPECT_TRUE(getOpt.parse());
    EXPECT_EQ(port, QStringLiteral("4322"));
    EXPECT_EQ(testCase, QStringLiteral("tc"));
}

} // namespace
