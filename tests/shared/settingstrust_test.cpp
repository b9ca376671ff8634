// Settings that another user could have written are not believed, and nothing is written
// where another user could read or replace it. "Another user" is nobody, where the test runs
// as root and may hand files to it; otherwise only the mode bits are tried.

#include "shared/accesstoken.h"
#include "shared/settings.h"
#include "shared/settingstrust.h"

#include "support/scopedenvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pravik {
namespace {

struct TrustCase
{
    const char *name;
    // Modes of the user's settings folder, its ver1 folder and ver1/server.ini.
    mode_t userFolderMode;
    mode_t ver1Mode;
    mode_t fileMode;
    // Which of the three nobody owns: "", "user", "ver1" or "file".
    const char *nobodyOwns;
    // Part of the refusal; empty when the file is read and written.
    const char *refusal;
};

class SettingsTrustTest : public ::testing::TestWithParam<TrustCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        s_warnings.clear();
        m_previousHandler = qInstallMessageHandler(&SettingsTrustTest::collect);
    }
    void TearDown() override { qInstallMessageHandler(m_previousHandler); }

    static bool handTo(const QString &path, const char *user)
    {
        const passwd *entry = ::getpwnam(user);
        return entry && ::chown(QFile::encodeName(path).constData(), entry->pw_uid, entry->pw_gid) == 0;
    }

    static QStringList s_warnings;
    QTemporaryDir m_dir;

private:
    static void collect(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type == QtWarningMsg)
            s_warnings.append(text);
    }

    QtMessageHandler m_previousHandler = nullptr;
};

QStringList SettingsTrustTest::s_warnings;

TEST_P(SettingsTrustTest, RefusesWhatAnotherUserCouldHaveWritten)
{
    const TrustCase &c = GetParam();
    if (*c.nobodyOwns && ::geteuid() != 0)
        GTEST_SKIP() << "handing a file to another user needs root";
    const QString userFolder = m_dir.filePath(QStringLiteral("settings"));
    const QString ver1 = userFolder + QStringLiteral("/ver1");
    const QString file = ver1 + QStringLiteral("/server.ini");
    ASSERT_TRUE(QDir().mkpath(ver1));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("[General]\nAUTs/app = \"/bin/true\"\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(userFolder).constData(), c.userFolderMode), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(ver1).constData(), c.ver1Mode), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.fileMode), 0);
    const QString owned = qstrcmp(c.nobodyOwns, "user") == 0 ? userFolder
                          : qstrcmp(c.nobodyOwns, "ver1") == 0 ? ver1
                          : qstrcmp(c.nobodyOwns, "file") == 0 ? file
                                                                : QString();
    if (!owned.isEmpty()) {
        ASSERT_TRUE(handTo(owned, "nobody")) << "no user nobody to hand " << qPrintable(owned) << " to";
    }
    const ScopedEnvironment settingsFolder("PRAVIK_USER_SETTINGS_DIR", QFile::encodeName(userFolder));

    const bool trusted = *c.refusal == '\0';
    EXPECT_EQ(SettingsTrust::distrust(Settings::filePath(Settings::Server)).isEmpty(), trusted);
    Settings settings(Settings::Server);
    EXPECT_EQ(settings.readString(QStringLiteral("General"), QStringLiteral("AUTs/app")),
              trusted ? QStringLiteral("/bin/true") : QString());
    settings.writeString(QStringLiteral("General"), QStringLiteral("AUTs/other"), QStringLiteral("/bin/false"));
    EXPECT_EQ(settings.flush(), trusted);
    // A secret file in a folder that is not to be trusted is refused alike.
    const bool folderRefused = !trusted && !QByteArray(c.refusal).contains("server.ini");
    QString error;
    EXPECT_EQ(AccessToken::writeFile(AccessToken::serverTokenPath(4711), "token", &error), !folderRefused)
        << qPrintable(error);
    if (trusted) {
        EXPECT_TRUE(s_warnings.isEmpty()) << qPrintable(s_warnings.join(QLatin1Char('\n')));
        return;
    }
    ASSERT_EQ(s_warnings.size(), 2) << qPrintable(s_warnings.join(QLatin1Char('\n')));
    EXPECT_TRUE(s_warnings.at(0).startsWith(QStringLiteral("Pravik::Settings::parse: refusing to read ") + file))
        << qPrintable(s_warnings.at(0));
    EXPECT_TRUE(s_warnings.at(1).startsWith(QStringLiteral("Pravik::Settings::flush: refusing to write ") + file))
        << qPrintable(s_warnings.at(1));
    for (const QString &text : {s_warnings.at(0), s_warnings.at(1), folderRefused ? error : s_warnings.at(0)})
        EXPECT_TRUE(text.contains(QLatin1String(c.refusal))) << qPrintable(text);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsTrustTest,
    ::testing::Values(
        TrustCase{"TheUsersOwn", 0755, 0700, 0644, "", ""},
        TrustCase{"AFileOthersMayWrite", 0755, 0700, 0666, "", "server.ini can be written by other users"},
        TrustCase{"AFileTheGroupMayWrite", 0755, 0700, 0620, "", "server.ini can be written by other users"},
        TrustCase{"AVer1FolderOthersMayWrite", 0755, 0777, 0644, "", "ver1 can be written by other users"},
        TrustCase{"ASettingsFolderOthersMayWrite", 0777, 0700, 0644, "", "settings can be written by other users"},
        // Others may add entries there, but neither replace nor remove the user's own.
        TrustCase{"AStickyFolderOthersMayWrite", 01777, 01777, 0644, "", ""},
        TrustCase{"AFileOfAnotherUser", 0755, 0755, 0644, "file", "server.ini belongs to user nobody"},
        TrustCase{"AVer1FolderOfAnotherUser", 0755, 0777, 0644, "ver1", "ver1 belongs to user nobody"},
        TrustCase{"ASettingsFolderOfAnotherUser", 0755, 0700, 0644, "user", "settings belongs to user nobody"}),
    [](const ::testing::TestParamInfo<TrustCase> &row) { return std::string(row.param.name); });

// A file named outside the settings folder (pravikserver --settings F) is judged with its own
// folder only.
TEST_F(SettingsTrustTest, AFileElsewhereIsJudgedWithItsOwnFolder)
{
    const ScopedEnvironment settingsFolder("PRAVIK_USER_SETTINGS_DIR", QFile::encodeName(m_dir.filePath("settings")));
    const QString shared = m_dir.filePath(QStringLiteral("shared"));
    const QString sticky = m_dir.filePath(QStringLiteral("sticky"));
    ASSERT_TRUE(QDir().mkpath(shared + QStringLiteral("/below")));
    ASSERT_TRUE(QDir().mkpath(sticky));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(sticky).constData(), 01777), 0);
    EXPECT_TRUE(SettingsTrust::distrust(shared + QStringLiteral("/below/server.ini")).isEmpty());
    EXPECT_TRUE(SettingsTrust::distrust(sticky + QStringLiteral("/server.ini")).isEmpty());
    EXPECT_TRUE(SettingsTrust::distrust(shared + QStringLiteral("/server.ini")).contains(QLatin1String("can be written by other users")));
}

} // namespace
} // namespace Pravik
