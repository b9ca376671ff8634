/*
 * Tests ReportTarget::resolve, which maps a path and a default file name to a target of kind
 * standard output, stream or file. It also tests write, which puts bytes there or fills an error
 * string. Each test works in its own temporary directory. The cases cover directories made at
 * resolve time, whole replacement of files, standard error shared with the process, and failures
 * from unusable paths and system limits, checking each error text and that no stray file is left.
 */
#include "testlib/reporttarget.h"

#include "support/filesizelimit.h"
#include "support/stderrcapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace Pravik {
namespace {

class ReportTargetTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Returns a marker instead of empty bytes when the file cannot be opened, so a missing file
    // shows up in a failed comparison.
    QByteArray read(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_dir;
};

TEST_F(ReportTargetTest, KindsOfTargets)
{
    // Both an empty path and "-" mean standard output; the default name plays no part then.
    EXPECT_EQ(ReportTarget::resolve(QString(), QStringLiteral("r.xml")).value().kind(), ReportTarget::Kind::StandardOutput);
    EXPECT_EQ(ReportTarget::resolve(QStringLiteral("-"), QStringLiteral("r.xml")).value().kind(),
              ReportTarget::Kind::StandardOutput);
    // A device path is a stream and keeps its path as given.
    const ReportTarget device = ReportTarget::resolve(QStringLiteral("/dev/null"), QStringLiteral("r.xml")).value();
    EXPECT_EQ(device.kind(), ReportTarget::Kind::Stream);
    EXPECT_EQ(device.path(), QStringLiteral("/dev/null"));

    // A directory takes the default file name; missing directories are made.
    const ReportTarget inDirectory =
        ReportTarget::resolve(m_dir.filePath(QStringLiteral("new/sub/")), QStringLiteral("r.xml")).value();
    EXPECT_EQ(inDirectory.kind(), ReportTarget::Kind::File);
    EXPECT_EQ(inDirectory.path(), m_dir.filePath(QStringLiteral("new/sub/r.xml")));
    // The directories are made by resolve itself, before any write.
    EXPECT_TRUE(QDir(m_dir.filePath(QStringLiteral("new/sub"))).exists());
    // An existing directory given without a trailing slash also takes the default name.
    EXPECT_EQ(ReportTarget::resolve(m_dir.path(), QStringLiteral("r.xml")).value().path(),
              m_dir.filePath(QStringLiteral("r.xml")));
}

// The interactive modes report on standard error, which may be a file: the report's lines and
// the process's own messages follow each other there, none overwriting another.
TEST_F(ReportTargetTest, StandardErrorAsTargetKeepsTheProcesssOwnLinesBesideTheReports)
{
    const ReportTarget target = ReportTarget::resolve(QStringLiteral("/dev/stderr"), QString()).value();
    ASSERT_EQ(target.kind(), ReportTarget::Kind::Stream);
    StderrCapture capture;
    ASSERT_TRUE(capture.isCapturing());
    std::fputs("own line\n", stderr);
    QString error;
    EXPECT_TRUE(target.write("report line\n", &error)) << error.toStdString();
    std::fputs("another own line\n", stderr);
    // The expected text needs the report line to sit between the two own lines, in the order they
    // were written.
    EXPECT_EQ(capture.text(), "own line\nreport line\nanother own line\n");
}

TEST_F(ReportTargetTest, FileIsReplacedWholeWithoutLeftovers)
{
    const QString path = m_dir.filePath(QStringLiteral("report.xml"));
    const ReportTarget target = ReportTarget::resolve(path, QString()).value();
    QString error;
    ASSERT_TRUE(target.write("first version, longer", &error)) << error.toStdString();
    ASSERT_TRUE(target.write("second", &error)) << error.toStdString();
    // The shorter second write leaves no tail of the longer first one.
    EXPECT_EQ(read(path), QByteArray("second"));
    // Hidden files are listed too, so a leftover temporary file beside the report would show up
    // here.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.xml")});
}

TEST_F(ReportTargetTest, UnwritablePlacesFailWithReasonAndLeaveNothing)
{
    const QString blocker = m_dir.filePath(QStringLiteral("plain-file"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // A path below a plain file cannot be created; the error names the whole path.
    FunctionCallResult<ReportTarget> underFile = ReportTarget::resolve(blocker + QStringLiteral("/out/r.xml"), QString());
    ASSERT_TRUE(underFile.failed());
    EXPECT_TRUE(underFile.errorText().contains(blocker + QStringLiteral("/out/r.xml")));
    EXPECT_TRUE(underFile.errorText().contains(QStringLiteral("cannot be created")));

    FunctionCallResult<ReportTarget> missingDevice = ReportTarget::resolve(QStringLiteral("/dev/no-such-device"), QString());
    ASSERT_TRUE(missingDevice.failed());
    EXPECT_TRUE(missingDevice.errorText().contains(QStringLiteral("no such device")));

    // The directory vanishes between creating the generator and writing the report.
    const QString directory = m_dir.filePath(QStringLiteral("gone"));
    // Resolving makes the directory gone. It is then replaced by a plain file of the same name, so
    // the later write has nowhere to go.
    const ReportTarget target = ReportTarget::resolve(directory + QStringLiteral("/r.xml"), QString()).value();
    ASSERT_TRUE(QDir(directory).removeRecursively());
    QFile replacement(directory);
    ASSERT_TRUE(replacement.open(QIODevice::WriteOnly));
    replacement.close();
    QString error;
    EXPECT_FALSE(target.write("<report/>", &error));
    EXPECT_TRUE(error.contains(directory + QStringLiteral("/r.xml"))) << error.toStdString();
    // Nothing is left behind beside the two plain files.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("gone"), QStringLiteral("plain-file")}));
}

TEST_F(ReportTargetTest, FailedFileWriteKeepsThePreviousReportAndNamesTheSystemError)
{
    const QString path = m_dir.filePath(QStringLiteral("junit.xml"));
    const ReportTarget target = ReportTarget::resolve(path, QString()).value();
    QString error;
    ASSERT_TRUE(target.write("<previous/>", &error)) << error.toStdString();

    bool written = true;
    {
        // The limit holds only inside this block, so the checks after it read the file without it.
        const Testing::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.active());
        written = target.write(QByteArray(4096, 'x'), &error);
    }
    EXPECT_FALSE(written);
    // The error ends with the system's message for the exceeded size.
    EXPECT_EQ(error, QStringLiteral("Cannot write the report to %1: File too large").arg(path));
    // The failed write left the earlier report in place.
    EXPECT_EQ(read(path), QByteArray("<previous/>"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("junit.xml")});
}

TEST_F(ReportTargetTest, FullDeviceNamesTheSystemError)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "this system has no /dev/full";
    const ReportTarget target = ReportTarget::resolve(QStringLiteral("/dev/full"), QString()).value();
    ASSERT_EQ(target.kind(), ReportTarget::Kind::Stream);
    QString error;
    EXPECT_FALSE(target.write("<report/>", &error));
    // /dev/full can be opened but fails every write, and the system's message for a full device
    // ends the error.
    EXPECT_EQ(error, QStringLiteral("Cannot write the report to /dev/full: No space left on device"));
}

TEST_F(ReportTargetTest, ReadOnlyDirectoryIsRefused)
{
    // As root the directory would still be writable, so the refusal could not be seen.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only directories; covered by the other cases";
    const QString directory = m_dir.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(directory));
    // The owner may read and enter the directory, but not write to it.
    ASSERT_TRUE(QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    FunctionCallResult<ReportTarget> target = ReportTarget::resolve(directory + QStringLiteral("/r.xml"), QString());
    // Write permission comes back before the assertions, which return at once on failure.
    QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(target.failed());
    EXPECT_TRUE(target.errorText().contains(QStringLiteral("not writable")));
}

} // namespace
} // namespace Pravik
