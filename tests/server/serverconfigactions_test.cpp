/*
 * Tests applyServerConfig by running action lists against a settings file in a fresh temporary
 * directory, then reading the file back through Settings and ServerSettings to check what was
 * stored. The fixture's apply helper demands success with the value true. Its failure helper
 * demands failure and returns the error text, so tests can match a fragment of it. A parameterised
 * suite checks that each rejected request leaves no file behind. A final test checks that the
 * browser extension actions succeed but answer with a map that reports an error.
 */
#include "server/serverconfigactions.h"

#include "server/serversettings.h"
#include "shared/settings.h"

#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

class ServerConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // QTemporaryDir creates only the top directory, so the ver1 subdirectory does not exist
        // before the first action runs.
        m_path = m_dir.filePath(QStringLiteral("ver1/server.ini"));
    }

    void apply(const QVariantList &args)
    {
        const FunctionCallResult<QVariant> result = applyServerConfig(m_path, args);
        // ASSERT inside a helper returns only from the helper, so the calling test keeps going and
        // runs its next action.
        ASSERT_TRUE(result.succeeded()) << qPrintable(result.errorText());
        EXPECT_EQ(result.value(), QVariant(true));
    }
    QString failure(const QVariantList &args)
    {
        const FunctionCallResult<QVariant> result = applyServerConfig(m_path, args);
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // returning void.
        EXPECT_TRUE(result.failed());
        return result.errorText();
    }

    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(ServerConfigTest, ActionsChangeTheSettingsTheServerReads)
{
    apply({"addAUT", "addressbook", "/opt/ab"});
    apply({"addAppPath", "/opt/bin"});
    // Paths are added as /opt/bin, /opt/bin, /usr/bin and /opt/bin is removed once, yet the check
    // below expects only /usr/bin. The duplicate therefore must not survive the single removal.
    apply({"addAppPath", "/opt/bin"});
    apply({"addAppPath", "/usr/bin"});
    apply({"removeAppPath", "/opt/bin"});
    apply({"addAttachableAUT", "remote", "host:4444"});
    // An attachable AUT address may be host:port or a bare port number.
    apply({"addAttachableAUT", "local", "5555"});
    apply({"setAUTTimeout", "40"});
    apply({"setResponseTimeout", "15"});
    apply({"setAUTPostMortemTimeout", "250"});
    // "off" must be stored as a boolean false. The read below defaults to true, so it only passes
    // if a value was actually written.
    apply({"setCursorAnimation", "off"});
    apply({"setDefaultWebBrowser", "chrome"});
    apply({"setBrowserPath", "chrome", "/usr/bin/chromium"});

    Settings settings(m_path);
    const QString g = QStringLiteral("General");
    EXPECT_EQ(settings.readString(g, "AUTs/addressbook"), "/opt/ab");
    EXPECT_EQ(settings.readStringList(g, "AppPaths"), QStringList{"/usr/bin"});
    EXPECT_EQ(settings.readString(g, "AttachableAUTs/remote"), "host:4444");
    EXPECT_EQ(settings.readString(g, "AttachableAUTs/local"), "5555");
    // The default of 0 makes a missing key fail the check instead of passing by accident.
    EXPECT_EQ(settings.readInt(g, "AUTTimeout", 0), 40);
    EXPECT_EQ(settings.readInt(g, "ResponseTimeout", 0), 15);
    EXPECT_EQ(settings.readInt(g, "AUTPostMortemTimeout", 0), 250);
    EXPECT_FALSE(settings.readBool(g, "CursorAnimation", true));
    EXPECT_EQ(settings.readString(g, "DefaultWebBrowser"), "chrome");
    EXPECT_EQ(settings.readString(g, "WebBrowsers/chrome/Path"), "/usr/bin/chromium");

    apply({"removeAUT", "addressbook"});
    apply({"removeAttachableAUT", "remote"});
    // A new ServerSettings is built after the removals, so the checks read what the file now holds
    // rather than earlier state.
    const ServerSettings after(m_path);
    EXPECT_EQ(after.childNames(QString(), "AUTs", false), QStringList());
    EXPECT_EQ(after.childNames(QString(), "AttachableAUTs", false), QStringList{"local"});
}

TEST_F(ServerConfigTest, ARemovalMayNameTheRegisteredValueAsTheUsageShowsIt)
{
    apply({"addAUT", "addressbook", "/opt/ab"});
    apply({"addAttachableAUT", "remote", "host:4444"});
    // A removal that names a different value than the registered one fails, and the next line
    // shows the entry is kept.
    EXPECT_TRUE(failure({"removeAUT", "addressbook", "/opt/other"})
                    .contains(QLatin1String("AUT \"addressbook\" is registered with \"/opt/ab\", not \"/opt/other\"")));
    EXPECT_EQ(Settings(m_path).readString("General", "AUTs/addressbook"), "/opt/ab");

    apply({"removeAUT", "addressbook", "/opt/ab"});
    apply({"removeAttachableAUT", "remote", "host:4444"});
    const ServerSettings after(m_path);
    EXPECT_EQ(after.childNames(QString(), "AUTs", false), QStringList());
    EXPECT_EQ(after.childNames(QString(), "AttachableAUTs", false), QStringList());
}

// One rejected request: name becomes the test name suffix, args go to applyServerConfig, and
// errorPart must appear in the error text.
struct RejectedCase
{
    const char *name;
    QVariantList args;
    const char *errorPart;
};

class ServerConfigRejects : public ServerConfigTest, public ::testing::WithParamInterface<RejectedCase>
{
};

TEST_P(ServerConfigRejects, BadRequestsWithoutTouchingTheFile)
{
    EXPECT_TRUE(failure(GetParam().args).contains(QLatin1String(GetParam().errorPart)));
    // The file must not exist after a rejected request, so every check shown here fails before
    // anything is written.
    EXPECT_FALSE(QFile::exists(m_path));
}

// The name generator returns each case's name as written, so names must be unique and made only of
// letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(
    Actions, ServerConfigRejects,
    ::testing::Values(RejectedCase{"Unknown", {"frobnicate"}, "Unknown server configuration action"},
                      RejectedCase{"TooFewArguments", {"addAUT", "x"}, "Expected 2 instead of 1"},
                      RejectedCase{"NameWithSlash", {"addAUT", "a/b", "/opt"}, "Invalid AUT name"},
                      RejectedCase{"BadAttachAddress", {"addAttachableAUT", "a", "host:notaport"}, "Invalid address"},
                      RejectedCase{"ZeroTimeout", {"setAUTTimeout", "0"}, "Invalid timeout"},
                      RejectedCase{"BadCursorFlag", {"setCursorAnimation", "maybe"}, "expected on or off"},
                      RejectedCase{"RemoveUnknownAut", {"removeAUT", "ghost"}, "No AUT"},
                      RejectedCase{"RemoveWithTwoValues", {"removeAUT", "a", "/opt/a", "x"}, "Expected 1 or 2 instead of 3"},
                      RejectedCase{"RemoveUnknownPath", {"removeAppPath", "/nowhere"}, "is not an AUT path"}),
    [](const ::testing::TestParamInfo<RejectedCase> &param) { return std::string(param.param.name); });

// Both browser extension actions succeed at the call level and report their failure inside the
// answer map through isError and errorMessage.
TEST_F(ServerConfigTest, BrowserExtensionActionsAnswerTheirErrorForm)
{
    for (const char *action : {"installBrowserExtension", "isBrowserExtensionAvailable"}) {
        const FunctionCallResult<QVariant> result = applyServerConfig(m_path, {action, "firefox"});
        ASSERT_TRUE(result.succeeded());
        const QVariantMap answer = result.value().toMap();
        EXPECT_TRUE(answer.value("isError").toBool()) << action;
        EXPECT_FALSE(answer.value("errorMessage").toString().isEmpty());
        EXPECT_FALSE(answer.value("isAvailable").toBool());
    }
}

} // namespace
} // namespace Pravik
