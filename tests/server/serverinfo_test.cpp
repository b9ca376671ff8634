/*
 * Tests answerInfo, which answers a topic list from a ServerSettings. The fixture writes an INI
 * file with a General and a Nightly group, plus two owner-executable files in the temporary
 * directory: one script with a #! line and one file without. The ask helper builds a fresh
 * ServerSettings from m_path on every call. A test can therefore point m_path at a missing file
 * and get the built-in defaults. Most topics take the settings group as their last argument, where
 * an empty string means General.
 */
#include "server/serverinfo.h"

#include "server/serversettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

class ServerInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString script = m_dir.filePath(QStringLiteral("scripted"));
        writeFile(script, "#!/bin/sh\necho hi\n");
        // The literal is split in two because "\x7fELF" would let the hex escape swallow the
        // following E and F, which are hex digits.
        writeFile(m_dir.filePath(QStringLiteral("binary")), "\x7f" "ELF");
        m_path = m_dir.filePath(QStringLiteral("server.ini"));
        // Both placeholders take the temporary directory path. The scripted AUT and the second
        // AppPaths entry therefore point at the files written above.
        writeFile(m_path, QStringLiteral("[General]\n"
                                         "AUTs/addressbook = \"/opt/ab\"\n"
                                         "AUTs/scripted = \"%1\"\n"
                                         "AppPaths = \"/usr/local/bin\",\"%2\"\n"
                                         "AttachableAUTs/remote = \"host:4444\"\n"
                                         "AUTTimeout = 45\n"
                                         "CursorAnimation = false\n"
                                         "DefaultWebBrowser = \"firefox\"\n"
                                         "WebBrowsers/firefox/Path = \"/usr/bin/firefox\"\n"
                                         "WebBrowsers/firefox/Name = \"Firefox\"\n"
                                         "JavaPath = \"/usr/lib/jvm\"\n"
                                         "ApplicationWrappers = \"Qt\",\"Custom\"\n"
                                         "[Nightly]\n"
                                         "AUTs/nightlyapp = \"/opt/n\"\n"
                                         "ResponseTimeout = 30\n")
                              .arg(m_dir.path(), m_dir.path())
                              .toUtf8());
    }

    static void writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        // ASSERT in this static void helper aborts only the helper; SetUp carries on with the next
        // file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Owner-execute is added on top of whatever permissions the new file received.
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }

    QVariant ask(const QVariantList &args)
    {
        const ServerSettings settings(m_path);
        const FunctionCallResult<QVariant> answer = answerInfo(settings, args);
        EXPECT_TRUE(answer.succeeded()) << qPrintable(answer.errorText());
        return answer.value();
    }

    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(ServerInfoTest, AnswersEveryTopicFromTheSettings)
{
    const QString s = QString();
    EXPECT_EQ(ask({"applications", s}).toStringList(), (QStringList{"addressbook", "scripted"}));
    // With the /Nightly group, its own AUT comes first, followed by the General ones: nightlyapp,
    // addressbook, scripted.
    EXPECT_EQ(ask({"applications", "/Nightly"}).toStringList(), (QStringList{"nightlyapp", "addressbook", "scripted"}));
    EXPECT_EQ(ask({"wrappers", s}).toStringList(), (QStringList{"Qt", "Custom"}));
    // toolkitWrappers takes no group and yields only Qt, although ApplicationWrappers also lists
    // Custom.
    EXPECT_EQ(ask({"toolkitWrappers"}).toStringList(), QStringList{"Qt"});
    EXPECT_EQ(ask({"autPaths", s}).toStringList(), (QStringList{"/usr/local/bin", m_dir.path()}));
    // The stored value of 45 wins over the passed default of "20". For AUTPMTimeout, which is
    // absent from the file, the passed default is echoed back as given, even when it is empty.
    EXPECT_EQ(ask({"AUTTimeout", "20", s}).toString(), "45");
    EXPECT_EQ(ask({"AUTPMTimeout", "", s}).toString(), "");
    EXPECT_EQ(ask({"AUTPMTimeout", "500", s}).toString(), "500");
    // ResponseTimeout is absent from General, so the answer is "10"; the /Nightly group stores 30.
    EXPECT_EQ(ask({"responseTimeout", s}).toString(), "10");
    EXPECT_EQ(ask({"responseTimeout", "/Nightly"}).toString(), "30");
    EXPECT_EQ(ask({"cursorAnimation", s}).toString(), "false");
    EXPECT_EQ(ask({"attachableApplications", s}).toStringList(), QStringList{"remote"});
    EXPECT_EQ(ask({"defaultWebBrowser", s}).toString(), "firefox");
    EXPECT_EQ(ask({"settingsGroups"}).toStringList(), QStringList{"Nightly"});
    EXPECT_EQ(ask({"javaPath"}).toString(), "/usr/lib/jvm");
    // isShellScript accepts a registered AUT name or an absolute path. The script with a #! line
    // answers "true", the other file answers "false", and an unknown name answers "false" rather
    // than failing.
    EXPECT_EQ(ask({"isShellScript", s, "scripted"}).toString(), "true");
    EXPECT_EQ(ask({"isShellScript", s, "binary"}).toString(), "false");
    EXPECT_EQ(ask({"isShellScript", s, m_dir.filePath("scripted")}).toString(), "true");
    EXPECT_EQ(ask({"isShellScript", s, "unknown"}).toString(), "false");
    // The device topics take no group and answer an empty list for these settings.
    for (const char *device : {"androidDevices", "androidInstrumentation", "iosSimulatorDevices"})
        EXPECT_EQ(ask({device}).toStringList(), QStringList()) << device;

    // Each browser comes back as a map. For firefox, browserType equals the id and browserName
    // comes from the Name key.
    const QVariantList browsers = ask({"webBrowsers", s}).toList();
    ASSERT_EQ(browsers.size(), 1);
    const QVariantMap browser = browsers.at(0).toMap();
    EXPECT_EQ(browser.value("browserId").toString(), "firefox");
    EXPECT_EQ(browser.value("browserName").toString(), "Firefox");
    EXPECT_EQ(browser.value("browserType").toString(), "firefox");
    EXPECT_EQ(browser.value("browserPath").toString(), "/usr/bin/firefox");
}

TEST_F(ServerInfoTest, DefaultsWithoutASettingsFile)
{
    // m_path is replaced after SetUp, so the settings are read from a file that was never written.
    m_path = m_dir.filePath(QStringLiteral("missing.ini"));
    // With no file and an empty default, AUTTimeout falls back to "20"; a passed default of "33"
    // is returned instead.
    EXPECT_EQ(ask({"AUTTimeout", "", ""}).toString(), "20");
    EXPECT_EQ(ask({"AUTTimeout", "33", ""}).toString(), "33");
    EXPECT_EQ(ask({"cursorAnimation", ""}).toString(), "true");
    EXPECT_EQ(ask({"applications", ""}).toStringList(), QStringList());
}

TEST_F(ServerInfoTest, AnUnknownTopicIsAnError)
{
    const ServerSettings settings(m_path);
    // The error text for an unknown topic must contain the topic itself.
    const FunctionCallResult<QVariant> answer = answerInfo(settings, {"nonsense"});
    EXPECT_TRUE(answer.failed());
    EXPECT_TRUE(answer.errorText().contains(QLatin1String("nonsense")));
}

} // namespace
} // namespace Pravik
