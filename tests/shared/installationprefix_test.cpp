#include "shared/installationprefix.h"

#include <QDir>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

TEST(InstallationPrefix, TheEnvironmentWinsElseTheFolderAboveTheExecutables)
{
    EXPECT_EQ(installationPrefixFor(QStringLiteral("/opt/pravik/"), QStringLiteral("/usr/bin/x")), QStringLiteral("/opt/pravik"));
    EXPECT_EQ(installationPrefixFor(QString(), QStringLiteral("/opt/pravik/bin/pravikrunner")), QStringLiteral("/opt/pravik"));
    EXPECT_EQ(installationPrefixFor(QString(), QStringLiteral("/opt/pravik/lib/_pravikserver")), QStringLiteral("/opt/pravik"));
    // This test program lives in <build>/tests, so its prefix is the build tree.
    if (qEnvironmentVariableIsEmpty("PRAVIK_PREFIX")) {
        EXPECT_EQ(QDir(installationPrefix()).canonicalPath(), QDir(QStringLiteral(PRAVIK_BUILD_DIR)).canonicalPath());
    }
}

} // namespace
} // namespace Pravik
