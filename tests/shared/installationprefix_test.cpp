#include "shared/installationprefix.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

TEST(InstallationPrefix, TheEnvironmentWinsElseTheFolderAboveTheExecutables)
{
    EXPECT_EQ(installationPrefixFor(QStringLiteral("/opt/pravik/"), QStringLiteral("/usr/bin/x")), QStringLiteral("/opt/pravik"));
    EXPECT_EQ(installationPrefixFor(QString(), QStringLiteral("/opt/pravik/bin/pravikrunner")), QStringLiteral("/opt/pravik"));
    EXPECT_EQ(installationPrefixFor(QString(), QStringLiteral("/opt/pravik/lib/_pravikserver")), QStringLiteral("/opt/pravik"));
    // This test program lives in <build>/tests, so its prefix is the build tree.
    EXPECT_TRUE(installationPrefix().endsWith(QLatin1String("build")) || !qgetenv("PRAVIK_PREFIX").isEmpty())
        << qPrintable(installationPrefix());
}

} // namespace
} // namespace Pravik
