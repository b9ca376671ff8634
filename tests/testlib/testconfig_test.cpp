/*
 * Checks reading of a test case's XML configuration. readTestConfig returns summary, description,
 * tags and named properties. tryReadTestConfig fills only summary and description through optional
 * out-pointers and returns false with an error of the form "path:line:column: message". The
 * fixture writes config.xml into a fresh temporary directory. A table of malformed files pins the
 * exact error position and text, and extra tests cover a missing file, a directory and a named
 * pipe.
 */
#include "testlib/testconfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace Pravik {
namespace {

class TestConfigTest : public ::testing::Test
{
protected:
    // Without a temporary directory every path built from m_dir would be invalid, so the test
    // stops here.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Each call overwrites the same config.xml and returns its path. An open failure is recorded
    // with EXPECT, so the test goes on and fails later at the read.
    QString write(const QByteArray &content) const
    {
        const QString path = m_dir.filePath(QStringLiteral("config.xml"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(TestConfigTest, ReadsEveryElement)
{
    // The file mixes a comment, an escaped ampersand, padded text, a multi-line description, a
    // padded tag and a repeated tag, so each of them is checked in one read.
    const QString path = write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!-- made by hand -->\n"
                               "<testconfig version=\"1.0\">\n"
                               "  <summary> Logs in &amp; out </summary>\n"
                               "  <description>First line\nsecond line</description>\n"
                               "  <tags><tag>smoke</tag><tag> login </tag><tag>smoke</tag></tags>\n"
                               "  <property name=\"owner\">qa</property>\n"
                               "</testconfig>\n");
    FunctionCallResult<TestConfig> config = readTestConfig(path);
    ASSERT_TRUE(config.succeeded()) << config.errorText().toStdString();
    EXPECT_EQ(config.value().summary, QStringLiteral("Logs in & out"));
    EXPECT_EQ(config.value().description, QStringLiteral("First line\nsecond line"));
    // Tags are trimmed, and the second "smoke" is dropped while the first-seen order is kept.
    EXPECT_EQ(config.value().tags, (QStringList{QStringLiteral("smoke"), QStringLiteral("login")}));
    EXPECT_EQ(config.value().properties.value(QStringLiteral("owner")), QStringLiteral("qa"));

    QString error, summary, description;
    // The narrower reader must agree with the full one on the same file.
    EXPECT_TRUE(tryReadTestConfig(path, &error, &summary, &description));
    EXPECT_EQ(summary, QStringLiteral("Logs in & out"));
    EXPECT_EQ(description, QStringLiteral("First line\nsecond line"));
}

TEST_F(TestConfigTest, MissingFileIsAnEmptyConfiguration)
{
    // A file that does not exist is not an error: summary is reset to empty, so the "old" value
    // does not leak through, and error stays empty.
    QString error, summary = QStringLiteral("old"), description;
    EXPECT_TRUE(tryReadTestConfig(m_dir.filePath(QStringLiteral("config.xml")), &error, &summary, &description));
    EXPECT_TRUE(summary.isEmpty());
    EXPECT_TRUE(error.isEmpty());
}

struct BadConfig
{
    const char *name;
    const char *content;
    // The expected position and message, written without the leading path.
    const char *error; // after "<path>:"
};

class TestConfigErrorTest : public TestConfigTest, public ::testing::WithParamInterface<BadConfig>
{
};

TEST_P(TestConfigErrorTest, NamesFileAndLine)
{
    const QString path = write(GetParam().content);
    // On failure the out-parameters keep their previous values, which the "untouched" summary
    // proves.
    QString error, summary = QStringLiteral("untouched"), description;
    EXPECT_FALSE(tryReadTestConfig(path, &error, &summary, &description));
    EXPECT_EQ(summary, QStringLiteral("untouched"));
    // startsWith lets a message go on past the pinned part. The Empty row pins only the position
    // "1:0: ".
    EXPECT_TRUE(error.startsWith(path + QLatin1Char(':') + QLatin1String(GetParam().error))) << error.toStdString();
}

// Positions are where the reader stopped. For example, "<testconfig version=\"2.0\"/>" is 27
// characters long, so the version error is reported at 1:27. In WrongRoot, "<config/>" is 9
// characters, which gives 2:9.
INSTANTIATE_TEST_SUITE_P(
    Cases, TestConfigErrorTest,
    ::testing::Values(
        BadConfig{"Empty", "", "1:0: "},
        BadConfig{"WrongRoot", "<?xml version=\"1.0\"?>\n<config/>\n", "2:9: the root element is <config>, expected <testconfig>"},
        BadConfig{"UnknownElement", "<testconfig>\n  <summary>s</summary>\n  <descripton>d</descripton>\n</testconfig>",
                  "3:14: unknown element <descripton>"},
        BadConfig{"SummaryTwice", "<testconfig>\n<summary>a</summary>\n<summary>b</summary>\n</testconfig>",
                  "3:9: <summary> given twice"},
        BadConfig{"Unclosed", "<testconfig>\n<summary>a</summary>\n", "3:"},
        BadConfig{"NestedInText", "<testconfig><summary>a<b>x</b></summary></testconfig>",
                  "1:25: <b> is not allowed inside a text element"},
        BadConfig{"StrayText", "<testconfig>\nhello\n</testconfig>", "3:1: unexpected text \"hello\""},
        BadConfig{"BadTag", "<testconfig><tags><label>x</label></tags></testconfig>",
                  "1:25: unexpected element <label> in <tags>"},
        BadConfig{"EmptyTag", "<testconfig><tags><tag> </tag></tags></testconfig>", "1:30: empty <tag>"},
        BadConfig{"PropertyWithoutName", "<testconfig><property>x</property></testconfig>",
                  "1:22: <property> needs a non-empty name attribute"},
        BadConfig{"Version", "<testconfig version=\"2.0\"/>", "1:27: unsupported version \"2.0\""},
        BadConfig{"TrailingElement", "<testconfig/>\n<testconfig/>", "2:13: Extra content at end of document"},
        // Entity expansion is a way to make a small file huge: no document type at all.
        BadConfig{"DocumentType",
                  "<?xml version=\"1.0\"?>\n<!DOCTYPE testconfig [<!ENTITY a \"aaaa\">]>\n<testconfig/>",
                  "2:42: a document type declaration is not allowed"}),
    [](const ::testing::TestParamInfo<BadConfig> &param) { return std::string(param.param.name); });

TEST_F(TestConfigTest, DirectoryOrPipeInsteadOfFile)
{
    // A directory takes the name config.xml, so the path exists but is not a file.
    const QString directory = m_dir.filePath(QStringLiteral("config.xml"));
    ASSERT_TRUE(QDir().mkdir(directory));
    QString error;
    // Null summary and description pointers are accepted when only the error is wanted.
    EXPECT_FALSE(tryReadTestConfig(directory, &error, nullptr, nullptr));
    EXPECT_EQ(error, directory + QStringLiteral(": cannot be read: it is a directory"));

    // Reading a pipe that nobody writes would never return.
    const QString pipe = m_dir.filePath(QStringLiteral("pipe.xml"));
    // mkfifo creates a named pipe that only the owner can read or write.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(tryReadTestConfig(pipe, &error, nullptr, nullptr));
    EXPECT_EQ(error, pipe + QStringLiteral(": cannot be read: not a regular file"));
}

} // namespace
} // namespace Pravik
