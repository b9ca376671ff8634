/*
 * Checks AccessToken's token files and token lookup against a temporary user settings directory
 * that the fixture points PRAVIK_USER_SETTINGS_DIR at. The first test writes and reads a token
 * file and walks through the ways a file is refused. The second shows how forServer chooses
 * between a server's token file, the environment and a held token. The last shows how attachKey
 * makes one key and keeps it. Each test gets a fresh directory, so files left by one test never
 * reach another.
 */
#include "shared/accesstoken.h"

#include "support/scopedenvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace Pravik {
namespace {

class AccessTokenTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Yields only the permission bits (st_mode masked with 0777), or -1 when stat fails, so a
    // missing file never equals an expected mode such as 0600.
    static int mode(const QString &file)
    {
        struct stat status = {};
        return ::stat(QFile::encodeName(file).constData(), &status) == 0 ? int(status.st_mode & 0777) : -1;
    }

    QTemporaryDir m_dir;
    // Members are built in declaration order, so m_dir already exists and has its path when this
    // variable is set to it.
    ScopedEnvironment m_settings{"PRAVIK_USER_SETTINGS_DIR", QFile::encodeName(m_dir.path())};
    // The two token variables are also scoped to each test; the lookups below expect no token from
    // outside, since the first forServer call must return an empty token.
    ScopedEnvironment m_attachToken{"PRAVIK_ATTACH_TOKEN"};
    ScopedEnvironment m_serverToken{"PRAVIK_SERVER_TOKEN"};
};

TEST_F(AccessTokenTest, ATokenFileIsTheOwnersAloneAndOneOthersMayReadIsRefused)
{
    const QByteArray token = AccessToken::generate();
    EXPECT_EQ(token.size(), 32);
    EXPECT_NE(token, AccessToken::generate());

    QString error;
    // The "sub" directory does not exist in the fresh temporary directory, so this call succeeding
    // shows that writeFile creates it.
    ASSERT_TRUE(AccessToken::writeFile(path(QStringLiteral("sub/token")), token, &error)) << qPrintable(error);
    EXPECT_EQ(mode(path(QStringLiteral("sub/token"))), 0600);
    QByteArray read;
    ASSERT_TRUE(AccessToken::readFile(path(QStringLiteral("sub/token")), &read, &error)) << qPrintable(error);
    EXPECT_EQ(read, token);

    struct Case
    {
        const char *name;
        int mode;
        QByteArray content;
        const char *reason;
    };
    // Each file is written and then given its exact mode with chmod, so the mode QFile creates
    // with plays no part. 0640 lets the group read, 0602 lets others write, and " \n" is
    // whitespace alone. Only part of the reason is matched, so the path in the message may vary.
    for (const Case &c : {Case{"group-readable", 0640, "secret", "open to other users"},
                          Case{"world-writable", 0602, "secret", "open to other users"},
                          Case{"empty", 0600, " \n", "holds no token"}}) {
        const QString file = path(QString::fromLatin1(c.name));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.content);
        out.close();
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode_t(c.mode)), 0);
        EXPECT_FALSE(AccessToken::readFile(file, &read, &error)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.name << ": " << qPrintable(error);
    }
    // A path that does not exist is refused too; its reason is not checked.
    EXPECT_FALSE(AccessToken::readFile(path(QStringLiteral("missing")), &read, &error));

    // A FIFO with no writer would block the open itself; a device never ends.
    const QString fifo = path(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &file : {fifo, QStringLiteral("/dev/zero")}) {
        EXPECT_FALSE(AccessToken::readFile(file, &read, &error)) << qPrintable(file);
        EXPECT_EQ(error, file + QStringLiteral(" is not a regular file"));
    }
}

// The user's own servers keep their tokens in files by port; the environment speaks for the
// one server a run was given, which on another machine has no file here.
TEST_F(AccessTokenTest, TheServerTokenOfALocalServerComesFromItsFileElseFromTheEnvironment)
{
    // There is no file and no PRAVIK_SERVER_TOKEN yet, so the lookup gives an empty token.
    EXPECT_EQ(AccessToken::forServer(QStringLiteral("127.0.0.1"), 4711), QByteArray());
    QString error;
    ASSERT_TRUE(AccessToken::writeFile(AccessToken::serverTokenPath(4711), "from-file", &error)) << qPrintable(error);
    EXPECT_EQ(AccessToken::serverTokenPath(4711), path(QStringLiteral("ver1/server-4711.token")));
    EXPECT_EQ(AccessToken::forServer(QStringLiteral("127.0.0.1"), 4711), QByteArray("from-file"));
    EXPECT_EQ(AccessToken::forServer(QStringLiteral("127.0.0.1"), 4712), QByteArray());

    const ScopedEnvironment given("PRAVIK_SERVER_TOKEN", "from-environment");
    // With the variable set, every local spelling of the host still gets the file for port 4711.
    // Port 4712 has no file and falls back to the environment, and a host that is not local gets
    // the environment even though a file exists for its port.
    for (const char *local : {"127.0.0.1", "localhost", "::1"})
        EXPECT_EQ(AccessToken::forServer(QString::fromLatin1(local), 4711), QByteArray("from-file")) << local;
    EXPECT_EQ(AccessToken::forServer(QStringLiteral("127.0.0.1"), 4712), QByteArray("from-environment"));
    EXPECT_EQ(AccessToken::forServer(QStringLiteral("testhost"), 4711), QByteArray("from-environment"));

    // A run that holds the token of the server it started on 4711 presents it there, whatever
    // file another server left for that port; the user's other servers still get their files.
    ASSERT_TRUE(AccessToken::writeFile(AccessToken::serverTokenPath(4713), "other-file", &error)) << qPrintable(error);
    // Pairing the environment's token with port 4711 lets it win over that port's file. Once
    // holdForServer names 4713, the held token answers there and 4711 goes back to its file.
    const ScopedEnvironment portGiven("PRAVIK_SERVER_TOKEN_PORT", "4711");
    EXPECT_EQ(AccessToken::forServer(QStringLiteral("127.0.0.1"), 4711), QByteArray("from-environment"));
    EXPECT_EQ(AccessToken::forServer(QStringLiteral("127.0.0.1"), 4713), QByteArray("other-file"));
    AccessToken::holdForServer("held", 4713);
    EXPECT_EQ(AccessToken::forServer(QStringLiteral("127.0.0.1"), 4713), QByteArray("held"));
    EXPECT_EQ(AccessToken::forServer(QStringLiteral("127.0.0.1"), 4711), QByteArray("from-file"));
}

TEST_F(AccessTokenTest, TheAttachKeyIsMadeOnceAndKeptUnlessTheEnvironmentGivesOne)
{
    QByteArray first;
    QByteArray second;
    QString error;
    // The first call makes the key, and the second must read the same bytes back.
    ASSERT_TRUE(AccessToken::attachKey(&first, &error)) << qPrintable(error);
    ASSERT_TRUE(AccessToken::attachKey(&second, &error)) << qPrintable(error);
    EXPECT_EQ(first, second);
    EXPECT_EQ(mode(path(QStringLiteral("ver1/attach.key"))), 0600);
    // Nothing of the making is left beside it.
    EXPECT_EQ(QDir(path(QStringLiteral("ver1"))).entryList(QDir::Files), QStringList{QStringLiteral("attach.key")});

    // A key from the environment takes the place of the stored one.
    const ScopedEnvironment given("PRAVIK_ATTACH_TOKEN", "shared across machines");
    ASSERT_TRUE(AccessToken::attachKey(&second, &error));
    EXPECT_EQ(second, QByteArray("shared across machines"));
}

} // namespace
} // namespace Pravik
