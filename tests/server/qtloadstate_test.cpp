// What a started program's memory map tells of its way to the hook.

#include "server/qtloadstate.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

// One memory-map text and the sentence describeQtLoadState must make of it; name only labels the
// case, through the generator lambda at the end of the instantiation.
struct LoadCase
{
    const char *name;
    const char *maps;
    const char *expected;
};

class QtLoadState : public ::testing::TestWithParam<LoadCase>
{
};

TEST_P(QtLoadState, SaysHowFarTheProgramGot)
{
    // The expected text is converted from UTF-8 so both sides are compared as QStrings.
    EXPECT_EQ(describeQtLoadState(GetParam().maps), QString::fromUtf8(GetParam().expected));
}

// Shared by the empty map and the bootstrap-only map: libQtCore.so.4 and libQt5Gui.so.5 must not
// count as Qt Core, while libQt6Core and libQt5Core do, and their major version appears in the
// answer.
constexpr char kNoQt[] = "has not loaded Qt: it is not a Qt program, its Qt is linked statically, or it loads Qt "
                         "later than the start waits";

INSTANTIATE_TEST_SUITE_P(
    Maps, QtLoadState,
    ::testing::Values(
        LoadCase{"Empty", "", kNoQt},
        // The bootstrap alone, and libraries whose names only resemble Qt Core's.
        LoadCase{"BootstrapOnly",
                 "7f00-7f01 r-xp 00000000 08:01 12 /usr/lib/pravik/libpravikbootstrap.so\n"
                 "7f02-7f03 r-xp 00000000 08:01 13 /usr/lib/x86_64-linux-gnu/libQtCore.so.4\n"
                 "7f04-7f05 r-xp 00000000 08:01 14 /usr/lib/x86_64-linux-gnu/libQt5Gui.so.5\n"
                 "7f06-7f07 rw-p 00000000 00:00 0 [heap]\n",
                 kNoQt},
        LoadCase{"QtLoadedNotStarted",
                 "7f00-7f01 r-xp 00000000 08:01 12 /usr/lib/pravik/libpravikbootstrap.so\n"
                 "7f02-7f03 r-xp 00000000 08:01 13 /usr/lib/x86_64-linux-gnu/libQt6Core.so.6.4.2\n",
                 "has loaded Qt 6 but not made its QCoreApplication"},
        LoadCase{"HookLoaded",
                 "7f02-7f03 r-xp 00000000 08:01 13 /usr/lib/x86_64-linux-gnu/libQt5Core.so.5.15.8\n"
                 "7f04-7f05 r-xp 00000000 08:01 15 /usr/lib/pravik/libpravikhook.so\n",
                 "has started Qt 5 and loaded the Pravik hook, which has not connected to the server"}),
    [](const ::testing::TestParamInfo<LoadCase> &param) { return std::string(param.param.name); });

} // namespace
} // namespace Pravik
