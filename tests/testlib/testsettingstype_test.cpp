/*
 * Checks the process-wide state kept by TestSettingsType. initialize takes an optional TestResult,
 * a list of default wrappers, a map of settings and a map of passwords, and the static queries
 * then read what it stored. All of that state is static and shared across tests, so the fixture
 * resets it after each test.
 */
#include "testlib/testsettingstype.h"

#include "testlib/testresult.h"

#include <QDir>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

class TestSettingsTypeTest : public ::testing::Test
{
protected:
    // Resets the static state by clearing the case name and calling initialize with no result and
    // empty lists, so wrappers, passwords or a name set by one test cannot leak into the next.
    void TearDown() override
    {
        TestSettingsType::s_testCaseName.clear();
        TestSettingsType::initialize(nullptr, {}, {}, {});
    }
};

TEST_F(TestSettingsTypeTest, WrappersPerAutAndPasswords)
{
    // "Web, Qt" is split on commas and trimmed into two names. " , " leaves only empty names, so
    // "blank" counts as having no wrappers of its own.
    TestSettingsType::initialize(nullptr, {QStringLiteral("Qt")},
                                 {{QStringLiteral("autWrappers.browser"), QStringLiteral("Web, Qt")},
                                  {QStringLiteral("autWrappers.blank"), QStringLiteral(" , ")},
                                  {QStringLiteral("objectNotFoundDebugging"), QStringLiteral("True")}},
                                 {{QStringLiteral("vnc"), QStringLiteral("pw-value")}});
    EXPECT_EQ(TestSettingsType::defaultWrappers(), QStringList{QStringLiteral("Qt")});
    EXPECT_TRUE(TestSettingsType::haveAUTWrappers(QStringLiteral("browser")));
    EXPECT_EQ(TestSettingsType::getAUTWrappers(QStringLiteral("browser")),
              (QStringList{QStringLiteral("Web"), QStringLiteral("Qt")}));
    EXPECT_FALSE(TestSettingsType::haveAUTWrappers(QStringLiteral("blank")));
    EXPECT_FALSE(TestSettingsType::haveAUTWrappers(QStringLiteral("addressbook")));
    // An AUT without its own entry falls back to the default wrappers given as the second
    // argument.
    EXPECT_EQ(TestSettingsType::getAUTWrappers(QStringLiteral("addressbook")), QStringList{QStringLiteral("Qt")});
    EXPECT_TRUE(TestSettingsType::s_objectNotFoundDebugging);

    EXPECT_EQ(TestSettingsType::getPassword(QStringLiteral("vnc")).value(), QStringLiteral("pw-value"));
    // A missing key does not yield an empty string: it yields a failed result whose error text
    // quotes the key.
    FunctionCallResult<QString> missing = TestSettingsType::getPassword(QStringLiteral("ssh"));
    ASSERT_TRUE(missing.failed());
    EXPECT_EQ(missing.errorText(), QStringLiteral("No password is stored under the key \"ssh\""));
}

TEST_F(TestSettingsTypeTest, TestCaseNameAndBadSettingWarning)
{
    TestResult result;
    // The result is started before initialize, so the warning for the bad setting lands in
    // testCases[0].
    result.start(QStringLiteral("tst_named"), QDir::current(), QString(), QString());
    // "sometimes" is not a boolean. The flag stays false and exactly one Warning entry is
    // recorded.
    TestSettingsType::initialize(&result, {}, {{QStringLiteral("objectNotFoundDebugging"), QStringLiteral("sometimes")}}, {});
    EXPECT_EQ(TestSettingsType::testCaseName(), QStringLiteral("tst_named"));
    EXPECT_FALSE(TestSettingsType::s_objectNotFoundDebugging);
    ASSERT_EQ(result.record().testCases[0].entries.size(), 1u);
    EXPECT_EQ(result.record().testCases[0].entries[0].type, ResultType::Warning);

    TestSettingsType::s_testCaseName.clear();
    // With no stored name, testCaseName falls back to the name of the current directory.
    EXPECT_EQ(TestSettingsType::testCaseName(), QDir::current().dirName());
    TestSettingsType::s_testCaseName = QStringLiteral("<embedded>");
    EXPECT_EQ(TestSettingsType::testCaseName(), QStringLiteral("<embedded>"));
}

} // namespace
} // namespace Pravik
