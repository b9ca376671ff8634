#include "interpreter/scriptlanguageinformation.h"
#include "interpreter/scriptlanguageplugin.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

TEST(ScriptLanguageInformationTest, JavaScriptIsKnownByNameIdentifierAndExtension)
{
    ASSERT_EQ(ScriptLanguageInformation::knownLanguages().size(), 1);
    const ScriptLanguageInformation *byName = ScriptLanguageInformation::forLanguageName(QStringLiteral("javascript"));
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->name(), QStringLiteral("JavaScript"));
    EXPECT_EQ(ScriptLanguageInformation::forFile(QFileInfo(QStringLiteral("/suite/tst_a/test.JS"))), byName);
    EXPECT_EQ(ScriptLanguageInformation::forFile(QFileInfo(QStringLiteral("test.py"))), nullptr);
    EXPECT_EQ(ScriptLanguageInformation::forLanguageName(QStringLiteral("Python")), nullptr);
    EXPECT_TRUE(ScriptLanguagePlugin(*byName).lastErrorMessage().isEmpty());
}

} // namespace
} // namespace Pravik
