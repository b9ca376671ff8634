/*
 * Checks how a launcher command line is built. splitLauncherWords breaks text at spaces outside
 * double quotes, and applicationLauncher prefers the browser over the launcher.
 * applicationLauncherArguments joins the launcher words, then the browser words, then a --device
 * pair when a device is given.
 */
#include "runner/launcherarguments.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

struct SplitCase
{
    const char *name;
    QString text;
    QStringList words;
};

class LauncherWords : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(LauncherWords, SplitAtBlanksOutsideQuotes)
{
    EXPECT_EQ(splitLauncherWords(GetParam().text), GetParam().words);
}

// Only spaces split words: tabs stay inside a word, a backslash does not escape a quote, and
// quotes join with the text beside them.
INSTANTIATE_TEST_SUITE_P(
    Split, LauncherWords,
    ::testing::Values(SplitCase{"Empty", "", {}},
                      SplitCase{"OnlyBlanks", "   ", {}},
                      SplitCase{"QuotedWordKeepsItsBlank", "a \"b c\" d", {"a", "b c", "d"}},
                      SplitCase{"RepeatedBlanksMakeNoEmptyWords", "  a   b ", {"a", "b"}},
                      SplitCase{"EmptyQuotesAreDropped", "a \"\" b", {"a", "b"}},
                      SplitCase{"QuotesJoinWithTheirNeighbours", "x\"y z\"w", {"xy zw"}},
                      SplitCase{"UnclosedQuoteRunsToTheEnd", "a \"b c", {"a", "b c"}},
                      SplitCase{"BackslashIsNoEscape", "a\\\" b\"", {"a\\ b"}},
                      SplitCase{"TabsAreNotBlanks", "a\tb c", {"a\tb", "c"}}),
    [](const ::testing::TestParamInfo<SplitCase> &row) { return std::string(row.param.name); });

TEST(LauncherArguments, BrowserWinsOverLauncher)
{
    EXPECT_EQ(applicationLauncher("firefox", "launch"), "firefox");
    EXPECT_EQ(applicationLauncher("", "launch"), "launch");
    EXPECT_EQ(applicationLauncher("", ""), "");
}

TEST(LauncherArguments, LauncherThenBrowserWordsThenDevice)
{
    EXPECT_EQ(applicationLauncherArguments("-a \"b c\"", "--private x", "emulator-5554"),
              QStringList({"-a", "b c", "--private", "x", "--device", "emulator-5554"}));
    // With every part empty the list is empty; a device alone still gets its --device flag.
    EXPECT_EQ(applicationLauncherArguments("", "", ""), QStringList());
    EXPECT_EQ(applicationLauncherArguments("", "", "d"), QStringList({"--device", "d"}));
}

} // namespace
} // namespace Pravik
