/*
 * Tests the allow list that decides which peer addresses may connect. A table of entry lists and
 * peer addresses drives allows(), and each row checks both the verdict and the reason the call
 * fills in. A separate case builds a list from entries it cannot use and checks the warnings it
 * collects.
 */
#include "server/allowlist.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

struct AllowCase
{
    const char *name;
    QStringList entries;
    const char *peer;
    bool allowed;
};

class AllowListDecides : public ::testing::TestWithParam<AllowCase>
{
};

TEST_P(AllowListDecides, OnEachPeer)
{
    const AllowList list(GetParam().entries);
    QString reason;
    EXPECT_EQ(list.allows(QHostAddress(QString::fromLatin1(GetParam().peer)), &reason), GetParam().allowed);
    // A refused peer always gets a reason, and an allowed one leaves it empty, so this ties the
    // reason to the verdict.
    EXPECT_EQ(reason.isEmpty(), GetParam().allowed);
}

// With an empty list, only loopback gets through, IPv4 or IPv6. An IPv4-mapped IPv6 peer is
// matched against an IPv4 subnet.
INSTANTIATE_TEST_SUITE_P(
    Peers, AllowListDecides,
    ::testing::Values(AllowCase{"LoopbackWithEmptyList", {}, "127.0.0.1", true},
                      AllowCase{"IPv6LoopbackWithEmptyList", {}, "::1", true},
                      AllowCase{"RemoteWithEmptyList", {}, "192.168.1.5", false},
                      AllowCase{"ExactAddress", {"192.168.1.5"}, "192.168.1.5", true},
                      AllowCase{"OtherAddress", {"192.168.1.5"}, "192.168.1.6", false},
                      AllowCase{"InSubnet", {"10.0.0.0/8"}, "10.200.1.1", true},
                      AllowCase{"OutsideSubnet", {"10.0.0.0/8"}, "11.0.0.1", false},
                      AllowCase{"MappedIPv4", {"10.0.0.0/8"}, "::ffff:10.1.1.1", true},
                      AllowCase{"IPv6Subnet", {"fd00::/8"}, "fd12::1", true}),
    [](const ::testing::TestParamInfo<AllowCase> &param) { return std::string(param.param.name); });

TEST(AllowList, ReportsEntriesItCannotUse)
{
    // None of the three entries is usable, so the list ends empty; two warnings are expected for
    // the three entries.
    const AllowList list({QStringLiteral("10.0.0.0/99"), QStringLiteral("no-such-host.invalid"), QString()});
    EXPECT_EQ(list.warnings().size(), 2);
    EXPECT_TRUE(list.isEmpty());
}

} // namespace
} // namespace Pravik
