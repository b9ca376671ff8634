/*
 * Tests EnvironmentFile, which reads a key=value file when constructed and exposes the resulting
 * map through entries() and any failure through errorText(). The parameterised cases write their
 * content to a temporary file, construct the reader, and compare both results. The cases cover
 * trimming, comments, line endings, UTF-8, $(NAME) references resolved from earlier entries or the
 * environment, how self and mutual references stop, syntax errors with a line and column, and a
 * limit on expanded length. The fixture sets three variables and clears A, L and Q for each test's
 * duration.
 */
#include "runner/environmentfile.h"

#include <QFile>
#include <QTemporaryDir>

#include "support/scopedenvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Pravik {
namespace {

using Entries = QMap<QString, QStringList>;

class EnvironmentFileTest : public ::testing::Test
{
protected:
    // Uses EXPECT because the helper returns a value. The QFile closes when it leaves scope, so
    // the content is on disk before the reader opens it.
    QString writeFile(const QByteArray &content) const
    {
        const QString path = m_dir.filePath("env.txt");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QTemporaryDir m_dir;
    // m_self's value refers to its own name, so expanding it must stop rather than repeat forever.
    const ScopedEnvironment m_word{"PRAVIK_ENVFILE_WORD", "env"};
    const ScopedEnvironment m_self{"PRAVIK_ENVFILE_SELF", "ab$(PRAVIK_ENVFILE_SELF)"};
    const ScopedEnvironment m_empty{"PRAVIK_ENVFILE_EMPTY", ""};
    // The cases refer to these names expecting neither an entry nor a variable.
    const ScopedEnvironment m_a{"A"};
    const ScopedEnvironment m_l{"L"};
    const ScopedEnvironment m_q{"Q"};
};

struct Case
{
    const char *name;
    QByteArray content;
    Entries entries;
    QString error; // %1 is the path
};

class EnvironmentFileCase : public EnvironmentFileTest, public ::testing::WithParamInterface<Case>
{
};

// An empty error in a row means no error text is expected.
TEST_P(EnvironmentFileCase, Reads)
{
    const Case &c = GetParam();
    const QString path = writeFile(c.content);
    const EnvironmentFile file(path);
    EXPECT_EQ(file.errorText(), c.error.isEmpty() ? QString() : c.error.arg(path));
    EXPECT_EQ(file.entries(), c.entries);
}

INSTANTIATE_TEST_SUITE_P(
    EnvironmentFile, EnvironmentFileCase,
    ::testing::Values(
        Case{"Empty", "", {}, {}},
        Case{"KeysAndValues", "A=1\n  B =  two words  \nC\t=\t\nD=x # not a comment\n",
             {{"A", {"1"}}, {"B", {"two words  "}}, {"C", {""}}, {"D", {"x # not a comment"}}}, {}},
        Case{"LaterDefinitionWins", "A=1\nA=2\n", {{"A", {"2"}}}, {}},
        Case{"CarriageReturnsAreDropped", "A=1\r\nB=2\r\n", {{"A", {"1"}}, {"B", {"2"}}}, {}},
        Case{"Utf8", "A=Gr\xc3\xbc\xc3\x9f" "e\n", {{"A", {QString::fromUtf8("Grüße")}}}, {}},
        Case{"Comments", "# one\n  # two\n\n#three\nA=1\n# trailing\n", {{"A", {"1"}}}, {}},
        Case{"CommentWithoutLineFeedEndsTheFile", "A=1\n# last", {{"A", {"1"}}}, {}},
        Case{"ReferenceToEarlierEntry", "A=1\nB=$(A)2\n", {{"A", {"1"}}, {"B", {"12"}}}, {}},
        Case{"ReferenceToEnvironment", "A=<$(PRAVIK_ENVFILE_WORD)>\n", {{"A", {"<env>"}}}, {}},
        Case{"EntryHidesEnvironment", "PRAVIK_ENVFILE_WORD=file\nB=$(PRAVIK_ENVFILE_WORD)\n",
             {{"PRAVIK_ENVFILE_WORD", {"file"}}, {"B", {"file"}}}, {}},
        Case{"ReferenceToLaterEntryStays", "B=$(A)\nA=1\n", {{"A", {"1"}}, {"B", {"$(A)"}}}, {}},
        Case{"UnknownAndEmptyStay", "A=$(PRAVIK_ENVFILE_UNSET)$(PRAVIK_ENVFILE_EMPTY)$()\n",
             {{"A", {"$(PRAVIK_ENVFILE_UNSET)$(PRAVIK_ENVFILE_EMPTY)$()"}}}, {}},
        Case{"OwnEarlierValue", "A=1\nA=$(A)x\n", {{"A", {"1x"}}}, {}},
        Case{"OneCharacterValueBeforeAReference", "A=1\nB=2\nC=$(A)$(B)\n",
             {{"A", {"1"}}, {"B", {"2"}}, {"C", {"12"}}}, {}},
        Case{"ValueBroughtInIsScanned", "B=<<$(A)\nA=x\nC=$(B)>\n",
             {{"A", {"x"}}, {"B", {"<<$(A)"}}, {"C", {"<<x>"}}}, {}},
        Case{"LoneDollars", "A=$x $$ $\n", {{"A", {"$x $$ $"}}}, {}},
        Case{"UnclosedReferenceEndsTheScan", "A=1\nB=$(A)$(A\n", {{"A", {"1"}}, {"B", {"1$(A"}}}, {}},
        Case{"NameUpToTheFirstParenthesis", "A=1\nB=$(A$(A)\n", {{"A", {"1"}}, {"B", {"$(A1"}}}, {}},
        Case{"SelfReferenceInEntryStops", "L=zz$(L)\nB=$(L)\n", {{"L", {"zz$(L)"}}, {"B", {"zz$(L)"}}}, {}},
        Case{"SelfReferenceInEnvironmentStops", "A=$(PRAVIK_ENVFILE_SELF)\n",
             {{"A", {"ab$(PRAVIK_ENVFILE_SELF)"}}}, {}},
        Case{"MutualReferenceStops", "P=<-$(Q)\nQ=->$(P)\nR=$(P)\n",
             {{"P", {"<-$(Q)"}}, {"Q", {"-><-$(Q)"}}, {"R", {"<--><-$(Q)"}}}, {}},
        Case{"MissingEquals", "KEY value\n", {}, "%1: Syntax error in line 1, column 5. Expected '='"},
        Case{"ErrorKeepsEarlierEntries", "A=1\nB=2\nC D\nE=5\n", {{"A", {"1"}}, {"B", {"2"}}},
             "%1: Syntax error in line 3, column 3. Expected '='"},
        // The column counts from the end of the previous entry, the comment line included.
        Case{"CommentAndEmptyLinesAreNotCounted", "A=1\n\n# comment\nB x\n", {{"A", {"1"}}},
             "%1: Syntax error in line 2, column 14. Expected '='"},
        Case{"KeyAtTheEnd", "A=1\nKEY \t ", {{"A", {"1"}}}, "%1: Unexpected end of file (key without a value)"},
        Case{"KeyWithoutLineFeed", "KEY", {}, "%1: Unexpected end of file (key without a value)"}),
    [](const ::testing::TestParamInfo<Case> &row) { return std::string(row.param.name); });

// An unreadable file gives a message in its own format, without the "path:" prefix used for syntax
// errors, and no entries.
TEST_F(EnvironmentFileTest, MissingFile)
{
    const QString path = m_dir.filePath("absent.txt");
    const EnvironmentFile file(path);
    EXPECT_EQ(file.errorText(), "Couldn't open '" + path + "' for reading.");
    EXPECT_TRUE(file.entries().isEmpty());
}

// With the second argument true, each value is split at blanks, and an empty value becomes an
// empty list.
TEST_F(EnvironmentFileTest, SplitValuesAtBlanks)
{
    const EnvironmentFile file(writeFile("A=  x  y z \nB=\n"), true);
    EXPECT_EQ(file.errorText(), "");
    EXPECT_EQ(file.entries(), (Entries{{"A", {"x", "y", "z"}}, {"B", {}}}));
}

TEST_F(EnvironmentFileTest, ValueGrowingBeyondTheLimitFails)
{
    // Each entry holds the one before it twice, so entry i has 3 * 2^i - 2 characters.
    QByteArray content = "A0=x\n";
    for (int i = 1; i <= 20; ++i) {
        const QByteArray below = "$(A" + QByteArray::number(i - 1) + ")";
        content += "A" + QByteArray::number(i) + "=ab" + below + below + "\n";
    }
    const QString path = writeFile(content);
    const EnvironmentFile file(path);
    EXPECT_EQ(file.errorText(),
              path + ": Value of 'A16' in line 17 grows beyond 131072 characters when its references are expanded");
    EXPECT_EQ(file.entries().size(), 16);
    EXPECT_EQ(file.entries().value("A15").value(0).size(), 3 * 32768 - 2);
}

// A literal value of 200 KiB, already over 131072, is still accepted and its reference expanded.
TEST_F(EnvironmentFileTest, LongValueMayKeepItsLength)
{
    const QByteArray value(200 * 1024, 'v');
    const EnvironmentFile file(writeFile("A=" + value + "$(PRAVIK_ENVFILE_WORD)\n"));
    EXPECT_EQ(file.errorText(), "");
    EXPECT_EQ(file.entries().value("A").value(0), QString(value + "env"));
}

} // namespace
} // namespace Pravik
