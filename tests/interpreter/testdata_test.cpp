/*
 * Tests copying named test data into a working directory. TestDataLocations pairs a test case
 * directory with the work directory and derives the suite directory from the first. copyTestData
 * looks for the name first in the test case's testdata folder, then in the suite's shared testdata
 * folder. It copies the file under work and returns the new path, or an empty string and an error.
 * The fixture builds a small suite tree in a temporary directory before each test.
 */
#include "interpreter/testdata.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

class TestDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // both.txt exists in both testdata folders with different contents to show which one wins,
        // and secret.txt sits outside every testdata folder.
        write("suite/tst_case/testdata/local.txt", "local");
        write("suite/tst_case/testdata/both.txt", "from the test case");
        write("suite/shared/testdata/both.txt", "from the suite");
        write("suite/shared/testdata/sub/shared.tsv", "a\tb\n");
        write("suite/secret.txt", "outside");
        QDir(root.path()).mkpath("work");
        // The suite directory is derived from this test case path as its parent, as the first test
        // checks.
        locations = TestDataLocations(root.filePath("suite/tst_case"), root.filePath("work"));
    }

    void write(const QString &path, const QByteArray &content)
    {
        const QString full = root.filePath(path);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QByteArray read(const QString &path)
    {
        QFile file(path);
        // The marker sets a file that failed to open apart from an empty one in failure output.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    QTemporaryDir root;
    TestDataLocations locations;
};

TEST_F(TestDataTest, CopiesFromTheTestCaseBeforeTheSuite)
{
    QString error;
    // The copy keeps its name under work, so "both.txt" becomes work/both.txt holding the test
    // case's contents.
    const QString copy = copyTestData("both.txt", locations, &error);
    EXPECT_EQ(copy, root.filePath("work/both.txt")) << error.toStdString();
    EXPECT_EQ(read(copy), "from the test case");
    EXPECT_EQ(read(copyTestData("local.txt", locations)), "local");
    // Subfolders are kept; an earlier copy is replaced.
    write("work/sub/shared.tsv", "stale");
    // The stale file is overwritten with the suite's data, and the subfolder under work is created
    // as needed.
    EXPECT_EQ(read(copyTestData("sub/shared.tsv", locations, &error)), "a\tb\n");
    EXPECT_EQ(locations.suiteDirectory(), QDir::cleanPath(root.filePath("suite")));
}

TEST_F(TestDataTest, NamesMayNotLeaveTheTestdataFolder)
{
    // Each name is either an escape attempt or malformed: parent steps, a step out of a subfolder,
    // an absolute path, "./", a doubled slash, a backslash parent step, and an empty name. All are
    // refused with an error.
    for (const QString &name : {QString("../../secret.txt"), QString("sub/../../secret.txt"),
                                root.filePath("suite/secret.txt"), QString("./local.txt"), QString("a//b"),
                                QString("..\\secret.txt"), QString()}) {
        QString error;
        EXPECT_TRUE(copyTestData(name, locations, &error).isEmpty()) << name.toStdString();
        EXPECT_FALSE(error.isEmpty()) << name.toStdString();
    }
    // Refused names copy nothing: no secret.txt appears and work stays empty.
    EXPECT_FALSE(QFile::exists(root.filePath("secret.txt")));
    EXPECT_EQ(QDir(root.filePath("work")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

TEST_F(TestDataTest, MissingDataSaysWhereItLooked)
{
    QString error;
    EXPECT_TRUE(copyTestData("absent.csv", locations, &error).isEmpty());
    EXPECT_TRUE(error.contains("absent.csv")) << error.toStdString();
    // The error names the test case's testdata folder where the search started.
    EXPECT_TRUE(error.contains(root.filePath("suite/tst_case/testdata"))) << error.toStdString();
}

TEST_F(TestDataTest, CurrentLocationsServeTheShortForm)
{
    // The static current locations serve the overload without a locations argument. They are reset
    // afterwards so no later test sees them.
    TestDataLocations::setCurrent(locations);
    QString error;
    EXPECT_EQ(read(copyTestData("local.txt", &error)), "local") << error.toStdString();
    TestDataLocations::setCurrent(TestDataLocations());
}

} // namespace
} // namespace Pravik
