// Replacing a file as a whole: what is there afterwards, and what a failed write leaves.

#include "shared/filereplacement.h"

#include "support/filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pravik {
namespace {

// Yields "<missing>" when the file cannot be opened, so a missing file fails any content check
// instead of reading as empty.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(FileReplacement, ReplacesAFileOrWhatALinkPointsToAndKeepsItsMode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("report.xml"));
    QString reason;
    ASSERT_TRUE(FileReplacement::replace(file, "first", &reason)) << qPrintable(reason);
    // The mode is set after the first write and must survive the second.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    ASSERT_TRUE(FileReplacement::replace(file, "second", &reason)) << qPrintable(reason);
    EXPECT_EQ(contentOf(file), QByteArray("second"));
    struct stat status{};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    const QString link = dir.filePath(QStringLiteral("latest.xml"));
    ASSERT_TRUE(QFile::link(file, link));
    // Writing through the link changes the file it points to and leaves the link in place. Listing
    // hidden and system entries too shows that no temporary file is left beside them.
    ASSERT_TRUE(FileReplacement::replace(link, "through the link", &reason)) << qPrintable(reason);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentOf(file), QByteArray("through the link"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{QStringLiteral("latest.xml"), QStringLiteral("report.xml")}));
}

// A device is written in place: renaming a file over it would replace the device node.
TEST(FileReplacement, WritesADeviceInPlace)
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "this system has no /dev/full";
    QString reason;
    // /dev/null takes any write. /dev/full opens but fails on write, so openFailed, preset to
    // true, must be cleared, and the reason is the system's message for ENOSPC.
    EXPECT_TRUE(FileReplacement::replace(QStringLiteral("/dev/null"), "nothing", &reason)) << qPrintable(reason);
    bool openFailed = true;
    EXPECT_FALSE(FileReplacement::replace(QStringLiteral("/dev/full"), "too much", &reason, &openFailed));
    EXPECT_FALSE(openFailed);
    EXPECT_EQ(reason, QStringLiteral("No space left on device"));
    struct stat status{};
    ASSERT_EQ(::stat("/dev/full", &status), 0);
    // The node must still be a character device afterwards, not a regular file put in its place.
    EXPECT_TRUE(S_ISCHR(status.st_mode));
}

// A pipe is written in place too; one that nobody reads is refused at once instead of waited on.
TEST(FileReplacement, WritesAPipeThatIsReadAndRefusesOneThatIsNot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    QString reason;
    bool openFailed = false;
    // With no reader the FIFO is refused at once with openFailed set, instead of waiting for a
    // reader.
    EXPECT_FALSE(FileReplacement::replace(QFile::decodeName(fifo), "unread", &reason, &openFailed));
    EXPECT_TRUE(openFailed);
    EXPECT_EQ(reason, QStringLiteral("nothing reads from this pipe"));

    // O_NONBLOCK lets this reader open without a writer present; once the reader exists, replace
    // writes through the pipe.
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(FileReplacement::replace(QFile::decodeName(fifo), "read", &reason)) << qPrintable(reason);
    // The zeroed buffer ends the four bytes read with a NUL, so QByteArray(buffer) takes exactly
    // those bytes.
    char buffer[16] = {};
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 4);
    EXPECT_EQ(QByteArray(buffer), QByteArray("read"));
    ::close(reader);
    struct stat status{};
    ASSERT_EQ(::stat(fifo.constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST(FileReplacement, AFailedWriteKeepsThePreviousFileAndLeavesNothingBeside)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("coverage_1.xml"));
    QString reason;
    ASSERT_TRUE(FileReplacement::replace(file, "previous", &reason)) << qPrintable(reason);
    bool written = true;
    {
        // The limit lasts only for this block, so the later checks write without it. 4096 bytes
        // exceed 1024, and the reason is the system's message for EFBIG.
        const Testing::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.active());
        written = FileReplacement::replace(file, QByteArray(4096, 'x'), &reason);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(reason, QStringLiteral("File too large"));
    EXPECT_EQ(contentOf(file), QByteArray("previous"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("coverage_1.xml")});

    bool openFailed = false;
    // A missing parent directory fails at open, so openFailed is set.
    EXPECT_FALSE(FileReplacement::replace(dir.filePath(QStringLiteral("missing/x.xml")), "x", &reason, &openFailed));
    EXPECT_TRUE(openFailed);
    EXPECT_EQ(reason, QStringLiteral("No such file or directory"));
}

} // namespace
} // namespace Pravik
