// Finding the symbolic name a script passed, from its source, and naming it in lookup errors.

#include "runner/symbolicnamehint.h"

#include "interpreter/scriptedobjectmap.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>

namespace Pravik {
namespace {

// Renders each token as "text@line" so one comparison checks texts and lines together.
QStringList texts(const QVector<ScriptToken> &tokens)
{
    QStringList result;
    for (const ScriptToken &token : tokens)
        result << QStringLiteral("%1@%2").arg(token.text).arg(token.line);
    return result;
}

TEST(ScriptTokens, SplitAtSeparatorsKeepTheirLineAndJoinDottedPairsOnce)
{
    EXPECT_EQ(texts(scriptTokens(QStringLiteral("  waitForObject(names.okButton, 200);\r\n\tclick([a]);"))),
              QStringList({QStringLiteral("waitForObject@1"), QStringLiteral("names.okButton@1"), QStringLiteral("200@1"),
                           QStringLiteral("click@2"), QStringLiteral("a@2")}));
    // A name broken after its dot is one token on the line it starts; the joined token does
    // not take a third part.
    EXPECT_EQ(texts(scriptTokens(QStringLiteral("f(names.\n  okButton)\nx.\ny.\nz"))),
              QStringList({QStringLiteral("f@1"), QStringLiteral("names.okButton@1"), QStringLiteral("x.y.@3"),
                           QStringLiteral("z@5")}));
    // Input made of separators and a line feed yields no token at all.
    EXPECT_TRUE(scriptTokens(QStringLiteral(" ,;()[]\n")).isEmpty());
}

// fileName picks the search direction by its extension, line is the 1-based line of the failed
// call, realName is the real name the error shows, and hint is the expected symbolic name or
// empty.
struct HintCase
{
    const char *name;
    QString fileName;
    QString script;
    int line;
    QString realName;
    QString hint;
};

class SymbolicNameHint : public ::testing::TestWithParam<HintCase>
{
protected:
    // Runs once before the suite; an application made here is never deleted, and one that already
    // exists is reused.
    static void SetUpTestSuite()
    {
        // Loading names.js runs a script engine, which needs the application object.
        static int argc = 1;
        static char name[] = "runner_tests";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
};

// The real-name form of okButton from the map below, written as key='value' pairs.
const QString okReal = QStringLiteral("{type='QPushButton' text='OK'}");

TEST_P(SymbolicNameHint, NamesTheScriptedNameOfTheCallOnlyWhenItStandsForTheRealName)
{
    ScriptedObjectMap map;
    QString error;
    // Each case loads a fresh map with two names, okButton and cancelButton.
    ASSERT_TRUE(map.loadFromString(QStringLiteral("var okButton = {type: \"QPushButton\", text: \"OK\"};\n"
                                                  "var cancelButton = {type: \"QPushButton\", text: \"Cancel\"};\n"),
                                   QStringLiteral("names.js"), &error))
        << qPrintable(error);
    const HintCase &c = GetParam();
    // The call name is always "waitForObject" in these rows.
    EXPECT_EQ(symbolicNameHint(c.script, c.fileName, c.line, QStringLiteral("waitForObject"), c.realName, map), c.hint);
}

const QString twoCalls = QStringLiteral("waitForObject(cancelButton);\nx = 1;\nwaitForObject(okButton);\n");

INSTANTIATE_TEST_SUITE_P(
    Runner, SymbolicNameHint,
    ::testing::Values(
        HintCase{"VariableOnTheLine", QStringLiteral("test.js"), QStringLiteral("waitForObject(okButton);"), 1, okReal,
                 QStringLiteral("okButton")},
        HintCase{"NamesPrefix", QStringLiteral("test.js"), QStringLiteral("waitForObject(names.okButton, 20);"), 1, okReal,
                 QStringLiteral("okButton")},
        HintCase{"NameBrokenAfterItsDot", QStringLiteral("test.js"), QStringLiteral("waitForObject(names.\n okButton)"), 1,
                 okReal, QStringLiteral("okButton")},
        HintCase{"PropertiesInAnotherOrder", QStringLiteral("test.js"), QStringLiteral("waitForObject(okButton)"), 1,
                 QStringLiteral("{text='OK' type='QPushButton'}"), QStringLiteral("okButton")},
        HintCase{"ScriptFilesLookForwardFromTheLine", QStringLiteral("test.js"), twoCalls, 2, okReal, QStringLiteral("okButton")},
        HintCase{"PythonLooksBackFromTheLine", QStringLiteral("test.py"), twoCalls, 2,
                 QStringLiteral("{type='QPushButton' text='Cancel'}"), QStringLiteral("cancelButton")},
        HintCase{"RubyLooksBackFromTheLine", QStringLiteral("test.rb"), twoCalls, 3, okReal, QStringLiteral("okButton")},
        HintCase{"AnotherNameOfTheMap", QStringLiteral("test.js"), QStringLiteral("waitForObject(cancelButton)"), 1, okReal,
                 QString()},
        HintCase{"NotAName", QStringLiteral("test.js"), QStringLiteral("waitForObject(button)"), 1, okReal, QString()},
        HintCase{"QuotedSymbolicName", QStringLiteral("test.js"), QStringLiteral("waitForObject(\":okButton\")"), 1, okReal,
                 QStringLiteral("okButton")},
        HintCase{"QuotedNamesPrefix", QStringLiteral("test.js"), QStringLiteral("waitForObject('names.okButton', 9)"), 1,
                 okReal, QStringLiteral("okButton")},
        HintCase{"QuotedPlainTextIsNoName", QStringLiteral("test.js"), QStringLiteral("waitForObject(\"okButton\")"), 1,
                 okReal, QString()},
        HintCase{"UnbalancedQuoteIsNoName", QStringLiteral("test.js"), QStringLiteral("waitForObject(\":okButton')"), 1,
                 okReal, QString()},
        HintCase{"NoCallFromTheLineOn", QStringLiteral("test.js"), QStringLiteral("waitForObject(okButton);\nx = 1;"), 2,
                 okReal, QString()},
        HintCase{"CallWithoutArgument", QStringLiteral("test.js"), QStringLiteral("x = waitForObject"), 1, okReal, QString()}),
    [](const ::testing::TestParamInfo<HintCase> &param) { return std::string(param.param.name); });

// expected is the error text after the real name has been swapped for the script's name.
struct RewriteCase
{
    const char *name;
    QString error;
    QString expected;
};

class LookupErrorRewrite : public ::testing::TestWithParam<RewriteCase>
{
};

TEST_P(LookupErrorRewrite, PutsTheSymbolicNameInPlaceOfTheRealOne)
{
    // Arguments are the error, the real name, the symbolic name to put in its place, and the
    // scripted names whose quoted ':name' forms are unquoted.
    EXPECT_EQ(rewriteLookupError(GetParam().error, okReal, QStringLiteral("okButton"),
                                 {QStringLiteral("mainWindow"), QStringLiteral("okButton")}),
              GetParam().expected);
}

// Every copy of the real name is replaced; quoted names are unquoted only if listed; a bare "not
// found" gets " (okButton)" before its semicolon; other text is left as it is.
INSTANTIATE_TEST_SUITE_P(
    Runner, LookupErrorRewrite,
    ::testing::Values(
        RewriteCase{"EveryOccurrence", QStringLiteral("No object matches ") + okReal + QStringLiteral(" (") + okReal + ")",
                    QStringLiteral("No object matches okButton (okButton)")},
        RewriteCase{"QuotedScriptedNames", QStringLiteral("No container=':mainWindow' for ':okButton'"),
                    QStringLiteral("No container=mainWindow for okButton")},
        RewriteCase{"OtherQuotedNamesStay", QStringLiteral("No container=':other'"), QStringLiteral("No container=':other'")},
        RewriteCase{"BareNotFoundGetsTheScriptsName", QStringLiteral("not found; the closest that exist: {type='QPushButton'}"),
                    QStringLiteral("not found (okButton); the closest that exist: {type='QPushButton'}")},
        RewriteCase{"UnrelatedTextStays", QStringLiteral("Timeout in property get."), QStringLiteral("Timeout in property get.")}),
    [](const ::testing::TestParamInfo<RewriteCase> &param) { return std::string(param.param.name); });

} // namespace
} // namespace Pravik
