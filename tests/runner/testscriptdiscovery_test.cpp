/*
 * Tests discoverTestScript. It looks in a test case directory for a file named test with the
 * extension of a known script language, fills TestScript with its path and language, and prints to
 * standard error when it finds none, finds only unsuitable ones, or finds several. Each test
 * creates empty files in a fresh temporary directory and compares what was printed.
 */
#include "runner/testscriptdiscovery.h"

#include "interpreter/scriptlanguageinformation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

class TestScriptDiscovery : public ::testing::Test
{
protected:
    void touch(const QString &name)
    {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Runs discovery and answers what it printed.
    QString discover(bool expectFound)
    {
        // expectFound is checked against the return value inside, so callers compare only the
        // printed text.
        testing::internal::CaptureStderr();
        EXPECT_EQ(discoverTestScript(m_dir.path(), &m_script), expectFound);
        return QString::fromStdString(testing::internal::GetCapturedStderr());
    }

    QTemporaryDir m_dir;
    TestScript m_script;
};

// other.js is not named test, so only test.js counts and nothing is printed.
TEST_F(TestScriptDiscovery, SingleScriptIsTakenQuietly)
{
    touch("test.js");
    touch("other.js");
    EXPECT_EQ(discover(true), "");
    EXPECT_EQ(m_script.path, m_dir.filePath("test.js"));
    ASSERT_NE(m_script.language, nullptr);
    EXPECT_EQ(m_script.language->name(), "JavaScript");
}

// test.feature is neither taken nor listed as unsuitable. The message is the plain no-script one.
TEST_F(TestScriptDiscovery, OnlyAFeatureFileIsNoScript)
{
    touch("test.feature");
    EXPECT_EQ(discover(false), "pravikrunner: No test script found in test case directory " + m_dir.path() + "\n");
}

TEST_F(TestScriptDiscovery, EmptyDirectoryAndDirectoriesNamedLikeScriptsFindNothing)
{
    // A directory named test.js is not a script file, so the directory counts as empty.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("test.js"));
    EXPECT_EQ(discover(false), "pravikrunner: No test script found in test case directory " + m_dir.path() + "\n");
}

// test.txt has the right name but no known language. It is listed after the colon instead of being
// ignored.
TEST_F(TestScriptDiscovery, UnknownLanguagesAreListed)
{
    touch("test.txt");
    const QString printed = discover(false);
    EXPECT_EQ(printed, "pravikrunner: No suitable test script found in test case directory " + m_dir.path()
                           + ": test.txt\n");
}

TEST_F(TestScriptDiscovery, NameMatchIsCaseSensitive)
{
    // Test.js with a capital T is not found, so the name must be exactly test.
    touch("Test.js");
    EXPECT_EQ(discover(false), "pravikrunner: No test script found in test case directory " + m_dir.path() + "\n");
}

// test.js is chosen. test.txt is listed but test.feature is not, so the list has exactly two
// names, in either order.
TEST_F(TestScriptDiscovery, SeveralCandidatesNameAllAndTheChosenOne)
{
    touch("test.txt");
    touch("test.js");
    touch("test.feature");
    const QString printed = discover(true);
    EXPECT_EQ(m_script.path, m_dir.filePath("test.js"));
    // The listing follows the directory's own order.
    const QString prefix = "pravikrunner: Found multiple test scripts in directory " + m_dir.path() + ": (";
    const QString suffix = "); Will use '" + m_dir.filePath("test.js") + "' to execute the test.\n";
    EXPECT_TRUE(printed == prefix + "test.txt,test.js" + suffix || printed == prefix + "test.js,test.txt" + suffix)
        << qPrintable(printed);
}

} // namespace
} // namespace Pravik
