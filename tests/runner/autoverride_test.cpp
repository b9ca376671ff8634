/*
 * Checks how a list of AUT command tokens becomes one override text. Test modes join the tokens
 * with single blanks as they are. Start-app mode wraps each token that contains blanks in double
 * quotes, and splitLauncherWords must turn that quoted text back into the very same list.
 */
#include "runner/autoverride.h"

#include "runner/launcherarguments.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

TEST(AutOverride, TestModesJoinTokensAsTheyAre)
{
    EXPECT_EQ(autOverrideText({}), "");
    EXPECT_EQ(autOverrideText({"app", "my file", "-x"}), "app my file -x");
}

TEST(AutOverride, StartAppQuotesTokensWithBlanks)
{
    EXPECT_EQ(startAppAutOverrideText({}), "");
    EXPECT_EQ(startAppAutOverrideText({"app", "my file", "-x"}), "app \"my file\" -x");
    EXPECT_EQ(startAppAutOverrideText({"/opt/My App/bin/app"}), "\"/opt/My App/bin/app\"");
}

TEST(AutOverride, StartAppTextSplitsBackIntoTheSameTokens)
{
    // A lone blank, doubled blanks and a tab each have to survive the round trip, so quoting must
    // cover every such character.
    const QStringList tokens = {"/opt/My App/app", " ", "-x", "two  blanks", "tab\there"};
    EXPECT_EQ(splitLauncherWords(startAppAutOverrideText(tokens)), tokens);
}

} // namespace
} // namespace Pravik
