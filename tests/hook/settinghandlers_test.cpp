/*
 * Checks the hook's setting requests. Each well-formed call succeeds and leaves its value in the
 * context, filed under the request name and a key. Calls with a missing or wrongly typed argument
 * fail. Unmatched properties are handed out by a query that empties them.
 */
#include "hooktestsupport.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

class SettingHandlersTest : public Testing::HookFixture
{
};

TEST_F(SettingHandlersTest, SettingsAreKeptByRequestAndKeyAndMalformedOnesFail)
{
    // Each case gives the request name, its arguments, the key to read back and the value
    // expected. setExtensionCode passes no key, so its case names "" as the key.
    const std::tuple<const char *, ArgumentList, const char *, QVariant> cases[] = {
        {"setMouseTracking", {QStringLiteral("QTableView"), true}, "QTableView", true},
        {"setUniqueProperty", {QStringLiteral("QAction"), QStringLiteral("text")}, "QAction", QStringLiteral("text")},
        {"setExtensionCode", {QStringLiteral("code")}, "", QStringLiteral("code")},
        {"addPropertyDelegate", {QStringLiteral("QLabel"), QStringList{QStringLiteral("a"), QStringLiteral("b")}}, "QLabel",
         QStringList{QStringLiteral("a"), QStringLiteral("b")}},
    };
    for (const auto &[name, args, key, stored] : cases) {
        ASSERT_TRUE(call(QString::fromLatin1(name), args).succeeded()) << name;
        EXPECT_EQ(context.setting(QString::fromLatin1(name), QString::fromLatin1(key)), stored) << name;
    }
    // The first call lacks its boolean; the second passes a number where a string list is stored.
    EXPECT_TRUE(call(QStringLiteral("setMouseTracking"), {QStringLiteral("QTableView")}).failed());
    EXPECT_TRUE(call(QStringLiteral("addPropertyDelegate"), {QStringLiteral("QLabel"), 3}).failed());
}

TEST_F(SettingHandlersTest, UnmatchedPropertiesAreAnsweredOnce)
{
    context.noteUnmatchedProperty(QStringLiteral("caption"), QStringLiteral("{type='QLabel' caption='x'}"));
    // Noting the same property for the same object twice still leaves one entry holding one name.
    context.noteUnmatchedProperty(QStringLiteral("caption"), QStringLiteral("{type='QLabel' caption='x'}"));
    const QVariantMap map = value(QStringLiteral("getUnmatchedProperties")).toMap();
    ASSERT_EQ(map.size(), 1);
    EXPECT_EQ(map.value(QStringLiteral("caption")).toStringList().size(), 1);
    // The first query drains what was noted, so asking again answers an empty map.
    EXPECT_TRUE(value(QStringLiteral("getUnmatchedProperties")).toMap().isEmpty());
}

} // namespace
} // namespace Pravik
