/*
 * Checks that HookEnvironment::preloadWithout removes the hook and its bootstrap from an
 * LD_PRELOAD value by file name, whatever their directory, keeps every other entry, and joins what
 * remains with colons.
 */
#include "hook/hookenvironment.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

TEST(HookEnvironmentTest, OnlyTheHookLeavesLdPreload)
{
    const QByteArray hook("/opt/pravik/lib/libpravikhook.so");
    // Each row holds a case name, the preload value passed in and the expected result. A
    // space-separated input comes back colon-separated, and "libpravikhook.so.bak" is kept because
    // only the exact file name is matched.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"only the hook", "/opt/pravik/lib/libpravikhook.so", ""},
        {"hook first", "/opt/pravik/lib/libpravikhook.so:/usr/lib/libother.so", "/usr/lib/libother.so"},
        {"space separated", "libfirst.so /opt/pravik/lib/libpravikhook.so libsecond.so", "libfirst.so:libsecond.so"},
        {"another copy of the hook", "/elsewhere/libpravikhook.so:libx.so", "libx.so"},
        {"the bootstrap that loaded the hook", "/opt/pravik/lib/libpravikbootstrap.so:libx.so", "libx.so"},
        {"similar name kept", "/usr/lib/libpravikhook.so.bak", "/usr/lib/libpravikhook.so.bak"},
        {"empty", "", ""},
    };
    // The case name is streamed into the failure message, so a failing row can be identified.
    for (const auto &[name, preload, expected] : cases)
        EXPECT_EQ(HookEnvironment::preloadWithout(preload, hook), QByteArray(expected)) << name;
}

} // namespace
} // namespace Pravik
