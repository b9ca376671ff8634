/*
 * startAppDebugLogOptions returns "awl" only when the wrapper list holds exactly "Java" and the
 * given options contain no "p"; every other case, including an empty list, returns "pawl".
 */
#include "runner/startappdebuglog.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

TEST(StartAppDebugLog, JavaWithoutPGetsAwlEverythingElsePawl)
{
    // Java among other wrappers still counts.
    EXPECT_EQ(startAppDebugLogOptions({"Qt", "Java"}, "x"), "awl");
    EXPECT_EQ(startAppDebugLogOptions({"Java"}, QString()), "awl");
    EXPECT_EQ(startAppDebugLogOptions({"Java"}, "p"), "pawl");
    EXPECT_EQ(startAppDebugLogOptions({"Java"}, "xpy"), "pawl");
    // The wrapper must match exactly.
    EXPECT_EQ(startAppDebugLogOptions({"java"}, "x"), "pawl");
    EXPECT_EQ(startAppDebugLogOptions({"JavaFX"}, "x"), "pawl");
    EXPECT_EQ(startAppDebugLogOptions({}, "x"), "pawl");
}

} // namespace
} // namespace Pravik
