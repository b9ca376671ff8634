// The server's settings file is read again only when it has changed, and every change is
// seen by the next request, whichever way the file was edited.

#include "server/serversettingsfile.h"

#include "support/testfile.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

class ServerSettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path() const { return m_dir.filePath(QStringLiteral("server.ini")); }
    // Writes the file in place with timeout as its AUT timeout, modified at modified.
    void write(const QString &timeout, const QDateTime &modified) const
    {
        ASSERT_TRUE(Testing::writeTestFile(path(), "[General]\nAUTTimeout = " + timeout.toUtf8() + "\n"));
        setModified(modified);
    }
    void setModified(const QDateTime &modified) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    static QString timeout(const std::shared_ptr<const ServerSettings> &settings)
    {
        return settings->string(QString(), QStringLiteral("AUTTimeout"), QStringLiteral("none"));
    }

    QTemporaryDir m_dir;
    const QDateTime m_hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
};

TEST_F(ServerSettingsFileTest, AnUnchangedFileIsReadOnce)
{
    write(QStringLiteral("5"), m_hourAgo);
    ServerSettingsFile file(path());
    const std::shared_ptr<const ServerSettings> first = file.current();
    EXPECT_EQ(timeout(first), QStringLiteral("5"));
    EXPECT_EQ(file.current().get(), first.get());
    EXPECT_EQ(file.current().get(), first.get());
}

// Each edit keeps everything of the file's stamp but one part.
TEST_F(ServerSettingsFileTest, EveryEditIsSeenByTheNextRequest)
{
    write(QStringLiteral("5"), m_hourAgo);
    ServerSettingsFile file(path());
    EXPECT_EQ(timeout(file.current()), QStringLiteral("5"));

    // In place, as long as before, modified at another time.
    write(QStringLiteral("6"), m_hourAgo.addSecs(1));
    EXPECT_EQ(timeout(file.current()), QStringLiteral("6"));
    // In place, longer, at the time it had.
    write(QStringLiteral("70"), m_hourAgo.addSecs(1));
    EXPECT_EQ(timeout(file.current()), QStringLiteral("70"));
    // Replaced by another file of the same length and time, as an editor saves.
    const QString replacement = m_dir.filePath(QStringLiteral("server.ini.new"));
    ASSERT_TRUE(Testing::writeTestFile(replacement, "[General]\nAUTTimeout = 80\n"));
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(QFile::rename(replacement, path()));
    setModified(m_hourAgo.addSecs(1));
    EXPECT_EQ(timeout(file.current()), QStringLiteral("80"));
    // Gone, then back.
    ASSERT_TRUE(QFile::remove(path()));
    EXPECT_EQ(timeout(file.current()), QStringLiteral("none"));
    write(QStringLiteral("9"), m_hourAgo);
    EXPECT_EQ(timeout(file.current()), QStringLiteral("9"));
}

// An edit right after a read that keeps the file's length and modification time (on a file
// system with a coarse clock, its change time too) is still seen.
TEST_F(ServerSettingsFileTest, AnEditThatKeepsLengthAndTimeIsSeen)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    write(QStringLiteral("5"), now);
    ServerSettingsFile file(path());
    EXPECT_EQ(timeout(file.current()), QStringLiteral("5"));
    write(QStringLiteral("6"), now);
    EXPECT_EQ(timeout(file.current()), QStringLiteral("6"));
}

TEST_F(ServerSettingsFileTest, AFileOthersCanWriteIsRefusedAtEveryRequest)
{
    write(QStringLiteral("5"), m_hourAgo);
    ServerSettingsFile file(path());
    EXPECT_EQ(timeout(file.current()), QStringLiteral("5"));
    ASSERT_TRUE(QFile::setPermissions(path(), QFile::permissions(path()) | QFileDevice::WriteOther));
    EXPECT_EQ(timeout(file.current()), QStringLiteral("none"));
    ASSERT_TRUE(QFile::setPermissions(path(), QFile::permissions(path()) & ~QFileDevice::WriteOther));
    EXPECT_EQ(timeout(file.current()), QStringLiteral("5"));
}

} // namespace
} // namespace Pravik
