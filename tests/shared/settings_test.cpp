/*
 * Exercises Settings against real files in a temporary directory: parsing, value conversions,
 * quoting, key normalization, flushing, write-back on destruction, environment expansion and
 * location lookup. The SettingsTest fixture gives each test a fresh directory and gathers
 * default-category warnings through a Qt message handler, so tests can compare the exact warning
 * texts. Table-driven suites combine the fixture with a parameter interface and name each instance
 * after its row through CaseName.
 */
#include "shared/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/scopedenvironment.h"

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace Pravik {
namespace {

// Files in a temporary directory and the warnings printed meanwhile.
class SettingsTest : public ::testing::Test
{
protected:
    // Warnings from an earlier test are cleared before the collector is installed. The handler it
    // replaces is kept so that TearDown can restore it.
    void SetUp() override
    {
        // An invalid temporary directory would leave every path below pointing nowhere, so the
        // test stops here.
        ASSERT_TRUE(m_dir.isValid());
        s_warnings.clear();
        m_previousHandler = qInstallMessageHandler(&SettingsTest::collect);
    }
    void TearDown() override { qInstallMessageHandler(m_previousHandler); }

    QString filePath(const QString &name = QStringLiteral("test.ini")) const { return m_dir.filePath(name); }

    // WriteOnly truncates, so each call replaces earlier content. The QFile closes when it leaves
    // scope, so the bytes are on disk before a caller builds Settings on the returned path. A
    // failed open counts as a test failure, but the path is still returned.
    QString writeFile(const QByteArray &content, const QString &name = QStringLiteral("test.ini")) const
    {
        const QString path = filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Gives a marker instead of empty bytes for an unreadable file, so a missing file never
    // matches an expected empty content.
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // A settings object on a file holding one entry "value" in group "g" with that raw text.
    std::unique_ptr<Settings> withValue(const QByteArray &raw) const
    {
        // The raw text follows the equals sign verbatim, so rows control leading blanks and quotes
        // exactly.
        return std::make_unique<Settings>(writeFile("[g]\nvalue=" + raw + "\n"));
    }

    // Static because the handler is a plain function pointer with no object to reach.
    static QStringList s_warnings;
    QTemporaryDir m_dir;

private:
    // Keeps only warnings of the default category. Debug, info and categorized messages pass
    // unrecorded, and nothing is forwarded to the previous handler.
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtWarningMsg && QByteArray(context.category) == "default")
            s_warnings.append(text);
    }

    QtMessageHandler m_previousHandler = nullptr;
};

// Out-of-class definition that the static member needs for storage.
QStringList SettingsTest::s_warnings;

// Names each instance of a table after the name field of its row.
struct CaseName
{
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &row) const
    {
        // gtest accepts only letters, digits and underscores in parameterized test names, which is
        // why every row name is written in CamelCase.
        return row.param.name;
    }
};

TEST_F(SettingsTest, ParsesGroupsEntriesAndComments)
{
    // Each odd line tests one parsing rule. A header needs no closing bracket. Only one final
    // bracket is stripped, so the group is "Other]". A key is normalized, so "/a//b" becomes
    // "a/b". The value is split at the first equals sign. A repeated key keeps its last value, and
    // a repeated group header starts the group afresh.
    Settings settings(writeFile("# comment\n"
                                "\n"
                                "  [Paths\n"
                                "key = x\n"
                                "  spaced key   =value with = sign  \n"
                                "/a//b=1\n"
                                "[Other]]\n"
                                "k=old\n"
                                "k=new\n"
                                "[Dropped]\n"
                                "gone=1\n"
                                "[Dropped]\n"
                                "kept=2\n"));
    QString raw;
    ASSERT_TRUE(settings.readRawText("Paths", "key", &raw));
    // The blank after "=" survives in the raw text, while trailing blanks on the line do not.
    EXPECT_EQ(raw, " x");
    ASSERT_TRUE(settings.readRawText("Paths", "spaced key", &raw));
    EXPECT_EQ(raw, "value with = sign");
    // Keys come back sorted and normalized.
    EXPECT_EQ(settings.keys("Paths"), QStringList({"a/b", "key", "spaced key"}));
    // Group names come back sorted.
    EXPECT_EQ(settings.groupNames(), QStringList({"Dropped", "Other]", "Paths"}));
    ASSERT_TRUE(settings.readRawText("Other]", "k", &raw));
    EXPECT_EQ(raw, "new");
    // "gone" from the first [Dropped] block is lost because the second header replaced the group.
    EXPECT_EQ(settings.keys("Dropped"), QStringList({"kept"}));
    // Group names are compared case-sensitively.
    EXPECT_FALSE(settings.readRawText("paths", "key", &raw)) << "group names are exact";
    // Parsing alone never marks the settings as changed.
    EXPECT_FALSE(settings.isDirty());
    EXPECT_TRUE(s_warnings.isEmpty()) << s_warnings.join('\n').toStdString();
}

TEST_F(SettingsTest, MissingFileGivesEmptySettingsSilently)
{
    // The directory and file name are joined with a slash. A file that does not exist is not an
    // error: the settings start empty and no warning is printed.
    Settings settings(m_dir.path(), "absent.ini");
    EXPECT_EQ(settings.path(), m_dir.path() + "/absent.ini");
    EXPECT_TRUE(settings.groupNames().isEmpty());
    EXPECT_TRUE(s_warnings.isEmpty());
}

TEST_F(SettingsTest, UnreadableFileWarns)
{
    // Passing the directory itself as the file makes the open fail, which warns with the exact
    // text below and leaves the settings empty.
    Settings settings(m_dir.path());
    EXPECT_TRUE(settings.groupNames().isEmpty());
    EXPECT_EQ(s_warnings, QStringList("Pravik::Settings::parse: could not open file `" + m_dir.path()
                                      + "' for reading"));
}

struct ParseErrorCase
{
    const char *name;
    QByteArray content;
    QString warning; // %1 is the path
    QStringList loadedKeys; // of group "g"
};

class SettingsParseError : public SettingsTest, public ::testing::WithParamInterface<ParseErrorCase>
{
};

// Parsing stops at the first bad line. Keys read before it stay, and nothing after it is loaded,
// including the later group h. In the first row that leaves nothing, since the faulty line comes
// before any group.
TEST_P(SettingsParseError, StopsAtTheFaultyLineAndKeepsWhatCameBefore)
{
    const ParseErrorCase &c = GetParam();
    Settings settings(writeFile(c.content));
    EXPECT_EQ(s_warnings, QStringList(c.warning.arg(settings.path())));
    EXPECT_EQ(settings.keys("g"), c.loadedKeys);
    EXPECT_TRUE(settings.keys("h").isEmpty());
}

// The warning quotes the faulty line trimmed: "  broken line " appears as `broken line'.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsParseError,
    ::testing::Values(
        ParseErrorCase{"EntryBeforeAnyGroup", "a=1\n[g]\nb=2\n",
                       "Pravik::Settings::parse: in file %1: line `a=1' not in a group", {}},
        ParseErrorCase{"LineWithoutEquals", "[g]\na=1\n  broken line \nb=2\n[h]\nc=3\n",
                       "Pravik::Settings::parse: in file %1: corrupted line `broken line' in group `g'",
                       {"a"}}),
    CaseName());

struct KeyCase
{
    const char *name;
    QString key;
    QString normalized;
};

// Not derived from the fixture, so it makes its own directory and records no warnings.
class SettingsKey : public ::testing::TestWithParam<KeyCase>
{
};

// The same normalization applies to writes, reads and removal, so the unnormalized key works for
// all three.
TEST_P(SettingsKey, IsNormalizedForWritesReadsAndRemoval)
{
    const KeyCase &c = GetParam();
    EXPECT_EQ(Settings::normalizeKey(c.key), c.normalized);

    QTemporaryDir dir;
    // Declared after the directory, so it is destroyed first and any write-back on destruction
    // happens before the directory is deleted.
    Settings settings(dir.filePath("keys.ini"));
    settings.writeInt("g", c.key, 7);
    EXPECT_EQ(settings.keys("g"), QStringList(c.normalized));
    EXPECT_EQ(settings.readInt("g", c.key, 0), 7);
    settings.removeEntry("g", c.key);
    EXPECT_TRUE(settings.keys("g").isEmpty());
}

// Worked trace for "/a//b=c/": one leading and one trailing slash go, giving "a//b=c"; each pair
// of slashes becomes one, giving "a/b=c"; each equals sign becomes an underscore, giving "a/b_c".
// Pairs are replaced without overlap, so "///" becomes "//" and "////" becomes "//".
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsKey,
    ::testing::Values(KeyCase{"Plain", "a", "a"},
                      KeyCase{"SlashesAndEquals", "/a//b=c/", "a/b_c"},
                      KeyCase{"OnlyOneLeadingSlashGoes", "//a", "/a"},
                      KeyCase{"OnlyOneTrailingSlashGoes", "a//", "a/"},
                      KeyCase{"DoubleSlashesOnePass", "a///b////c", "a//b//c"},
                      KeyCase{"EveryEquals", "=a==b", "_a__b"}),
    CaseName());

struct BoolCase
{
    const char *name;
    QByteArray raw;
    int expected; // 0 false, 1 true, -1 the default
};

class SettingsBool : public SettingsTest, public ::testing::WithParamInterface<BoolCase>
{
};

// Every row is read with both defaults, so a fallback row cannot pass by matching one default by
// chance.
TEST_P(SettingsBool, ReadsIntegersAndWords)
{
    const BoolCase &c = GetParam();
    const auto settings = withValue(c.raw);
    for (const bool defaultValue : {false, true}) {
        const bool expected = c.expected < 0 ? defaultValue : c.expected == 1;
        EXPECT_EQ(settings->readBool("g", "value", defaultValue), expected) << "default " << defaultValue;
    }
}

// Any decimal integer is accepted, and any nonzero value, negatives included, is true. Surrounding
// blanks are ignored, and a leading quote is skipped even without a closing one. The words true
// and false count in any case, quoted or not. Other words, empty text and hex notation give the
// default.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsBool,
    ::testing::Values(BoolCase{"One", "1", 1},
                      BoolCase{"Zero", " 0 ", 0},
                      BoolCase{"NegativeNumber", "-3", 1},
                      BoolCase{"QuotedOne", "\"1\"", 1},
                      BoolCase{"OnlyLeadingQuote", "\"0", 0},
                      BoolCase{"TrueAnyCase", "tRuE", 1},
                      BoolCase{"QuotedFalse", "\"FALSE\"", 0},
                      BoolCase{"Yes", "yes", -1},
                      BoolCase{"Empty", "", -1},
                      BoolCase{"HexIsNoNumber", "0x1", -1}),
    CaseName());

// Whole numbers are read as int or double, and doubles also accept exponents. Text outside int
// range, words, a decimal comma, a missing key or a missing group each yields the given default.
TEST_F(SettingsTest, NumbersFallBackToTheDefault)
{
    Settings settings(writeFile("[g]\n"
                                "int = 42\n"
                                "negative=-7\n"
                                "word=seven\n"
                                "huge=99999999999\n"
                                "double = 2.5e3\n"
                                "bad=1,5\n"));
    EXPECT_EQ(settings.readInt("g", "int", 0), 42);
    EXPECT_EQ(settings.readInt("g", "negative", 0), -7);
    EXPECT_EQ(settings.readInt("g", "word", 3), 3);
    EXPECT_EQ(settings.readInt("g", "huge", 3), 3);
    EXPECT_EQ(settings.readInt("g", "missing", 3), 3);
    EXPECT_EQ(settings.readInt("nogroup", "int", 3), 3);
    EXPECT_DOUBLE_EQ(settings.readDouble("g", "double", 0), 2500.0);
    EXPECT_DOUBLE_EQ(settings.readDouble("g", "int", 0), 42.0);
    EXPECT_DOUBLE_EQ(settings.readDouble("g", "bad", 0.5), 0.5);
    EXPECT_DOUBLE_EQ(settings.readDouble("g", "missing", 0.5), 0.5);
}

// Expected text forms: a double has six significant digits in %g style, so 1234567 becomes
// "1.23457e+06". A bool is written as 1 or 0. A string is quoted with backslash escapes. A list is
// its quoted items joined by commas without blanks.
TEST_F(SettingsTest, WritesValuesInTheirTextForms)
{
    Settings settings(filePath());
    settings.writeInt("g", "int", -12);
    settings.writeDouble("g", "small", 0.1);
    settings.writeDouble("g", "large", 1234567.0);
    settings.writeDouble("g", "exact", 2.5);
    settings.writeBool("g", "yes", true);
    settings.writeBool("g", "no", false);
    settings.writeString("g", "string", "a\tb\"c");
    settings.writeStringList("g", "list", {"x", "", "y,z"});
    const QStringList expected = {"int", "-12", "small", "0.1", "large", "1.23457e+06", "exact", "2.5",
                                  "yes", "1", "no", "0", "string", "\"a\\tb\\\"c\"",
                                  "list", "\"x\",\"\",\"y,z\""};
    // Walks the list in name and value pairs.
    for (int i = 0; i < expected.size(); i += 2) {
        QString raw;
        ASSERT_TRUE(settings.readRawText("g", expected[i], &raw)) << expected[i].toStdString();
        EXPECT_EQ(raw, expected[i + 1]) << expected[i].toStdString();
    }
    // Any write marks the settings as changed.
    EXPECT_TRUE(settings.isDirty());
}

TEST_F(SettingsTest, FlushWritesSortedGroupsAndTrimmedValues)
{
    // The file is out of order on purpose, with padded values, to show what flush rewrites.
    const QString path = writeFile("[zeta]\nb=  spaced  \na=1\n[alpha]\nkey=\"v\"\n");
    Settings settings(path);
    settings.writeInt("middle", "n", 5);
    ASSERT_TRUE(settings.flush());
    // Flush writes groups and keys in sorted order, puts " = " between key and value, trims the
    // value, keeps quotes as stored text, and ends each group with a blank line.
    EXPECT_EQ(readFile(path), "[alpha]\nkey = \"v\"\n\n"
                              "[middle]\nn = 5\n\n"
                              "[zeta]\na = 1\nb = spaced\n\n");
    EXPECT_TRUE(settings.isDirty()) << "flush leaves the flag alone";
    // No temporary or backup file is left beside the settings file.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList("test.ini"));
}

TEST_F(SettingsTest, DestructorWritesOnlyChangedSettings)
{
    // The comment line shows whether the file was rewritten: a rewrite drops it.
    const QByteArray original = "# kept as written\n[g]\nkey=1\n";
    const QString path = writeFile(original);
    {
        Settings settings(path);
        EXPECT_EQ(settings.readInt("g", "key", 0), 1);
    }
    // An object that was only read writes nothing on destruction, so comments and layout survive.
    EXPECT_EQ(readFile(path), original);
    {
        Settings settings(path);
        settings.writeInt("g", "other", 2);
    }
    // A changed object rewrites the whole file in flush form on destruction, and the comment is
    // gone.
    EXPECT_EQ(readFile(path), "[g]\nkey = 1\nother = 2\n\n");
    Settings reread(path);
    EXPECT_EQ(reread.readInt("g", "other", 0), 2);
}

TEST_F(SettingsTest, FlushCreatesMissingDirectories)
{
    // None of these directories exist yet; flush must create all of them.
    const QString path = m_dir.filePath("one/two/three.ini");
    Settings settings(path);
    settings.writeBool("g", "b", true);
    ASSERT_TRUE(settings.flush());
    Settings reread(path);
    EXPECT_TRUE(reread.readBool("g", "b", false));
    EXPECT_TRUE(s_warnings.isEmpty());
}

TEST_F(SettingsTest, FlushFailuresWarnAndReturnFalse)
{
    // A regular file where a directory is needed makes directory creation fail.
    writeFile("not a directory", "file");
    const QString blockedPath = m_dir.filePath("file/sub/x.ini");
    Settings blocked(blockedPath);
    blocked.writeInt("g", "k", 1);
    EXPECT_FALSE(blocked.flush());
    // The warning names the deepest directory that was wanted, not the file path.
    EXPECT_EQ(s_warnings, QStringList("Pravik::Settings::flush: could not create directory `"
                                      + m_dir.filePath("file/sub") + "'."));

    // The second failure: the target path is a directory, so opening it for writing fails.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("taken.ini"));
    const QString directoryPath = m_dir.filePath("taken.ini");
    Settings onDirectory(directoryPath);
    // Clears the first case's warning so only this case's warning is compared.
    s_warnings.clear();
    onDirectory.writeInt("g", "k", 1);
    EXPECT_FALSE(onDirectory.flush());
    EXPECT_EQ(s_warnings,
              QStringList("Pravik::Settings::flush: could not open file `" + directoryPath + "' for writing"));
}

// A settings path that is not a regular file must never be renamed over: as root, a
// settings file pointed at a device would otherwise replace the device node.
TEST_F(SettingsTest, FlushNeverReplacesAFileThatIsNotRegular)
{
    // Made a pipe only after it was read: reading a pipe nobody writes would wait.
    const QString fifo = writeFile("[g]\nk=0\n", QStringLiteral("pipe.ini"));
    // Built while the path is still a regular file, so the constructor's read returns at once.
    Settings settings(fifo);
    ASSERT_TRUE(QFile::remove(fifo));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    settings.writeInt("g", "k", 1);
    EXPECT_FALSE(settings.flush()) << "nothing reads from the pipe";
    struct stat after{};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &after), 0);
    EXPECT_TRUE(S_ISFIFO(after.st_mode));
    // QDir::System is needed for the listing to include the pipe, and Hidden catches any dot-file
    // left beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden), QStringList("pipe.ini"));
}

TEST_F(SettingsTest, RefusesNamesThatWouldCorruptTheFile)
{
    const QString path = writeFile("[g]\nkept=1\n");
    // Pairs of group and key. A line break or carriage return in either name, or a key starting
    // with "#" or a blank and "[", would read back differently or not at all.
    const QStringList groupsAndKeys = {"g", "a\nb", "g", "a\rb", "g", "#comment", "g", " [header",
                                       "g\nh", "k"};
    {
        Settings settings(path);
        for (int i = 0; i < groupsAndKeys.size(); i += 2) {
            settings.writeInt(groupsAndKeys[i], groupsAndKeys[i + 1], 1);
            // value() gives an empty string for a missing warning, so a lost warning fails the
            // comparison instead of reading out of range.
            EXPECT_EQ(s_warnings.value(i / 2),
                      "Pravik::Settings: key `" + groupsAndKeys[i + 1] + "' of group `" + groupsAndKeys[i]
                          + "' would not read back from " + path + "; not stored");
        }
        EXPECT_EQ(s_warnings.size(), groupsAndKeys.size() / 2);
        EXPECT_EQ(settings.groupNames(), QStringList("g"));
        EXPECT_EQ(settings.keys("g"), QStringList("kept"));
        // Refused writes store nothing and leave the settings unchanged, so no rewrite follows.
        EXPECT_FALSE(settings.isDirty());
        // "#" and "[" are harmful only at the start of a line, so inside a key they are stored and
        // read back.
        settings.writeInt("g", "in#side[", 2);
        EXPECT_EQ(settings.readInt("g", "in#side[", 0), 2);
    }
    Settings reread(path);
    EXPECT_EQ(reread.keys("g"), QStringList({"in#side[", "kept"}));
}

TEST_F(SettingsTest, RemoveEntry)
{
    const QString path = writeFile("[g]\na/b=1\nc=2\n");
    {
        Settings settings(path);
        // Removal normalizes the key, so "/a//b" removes "a/b". An absent key in a known group
        // passes silently.
        settings.removeEntry("g", "/a//b");
        settings.removeEntry("g", "absent");
        EXPECT_EQ(settings.keys("g"), QStringList("c"));
        EXPECT_TRUE(s_warnings.isEmpty());
        settings.removeEntry("nogroup", "c");
        // Only an unknown group warns.
        EXPECT_EQ(s_warnings, QStringList("Pravik::Settings::removeEntry: group 'nogroup' not found in " + path));
    }
    // The removal counts as a change, so destruction rewrites the file without "a/b".
    EXPECT_EQ(readFile(path), "[g]\nc = 2\n\n");
}

TEST_F(SettingsTest, UnknownGroupRemovalDoesNotRewriteTheFile)
{
    const QByteArray original = "#comment\n[g]\nc=2\n";
    const QString path = writeFile(original);
    {
        Settings settings(path);
        settings.removeEntry("nogroup", "c");
        // A removal that finds no group leaves the settings unchanged, so destruction keeps the
        // original file.
        EXPECT_FALSE(settings.isDirty());
    }
    EXPECT_EQ(readFile(path), original);
}

TEST_F(SettingsTest, ChildrenListTheNextPathComponent)
{
    Settings settings(writeFile("[g]\n"
                                "a/b/c=1\n"
                                "a/b/d=1\n"
                                "a/e=1\n"
                                "a/f/g/h=1\n"
                                "ab=1\n"
                                "h=1\n"));
    // With true, only names that have further components below them are listed, and each appears
    // once: "b" from two keys and "f" from "a/f/g/h". "ab" is no child of "a" because the match is
    // by whole component.
    EXPECT_EQ(settings.children("g", "a", true), QStringList({"b", "f"}));
    // The prefix is normalized like a key, so "/a/" equals "a".
    EXPECT_EQ(settings.children("g", "/a/", true), QStringList({"b", "f"}));
    // With false, only the leaves directly under the prefix are listed.
    EXPECT_EQ(settings.children("g", "a", false), QStringList({"e"}));
    EXPECT_EQ(settings.children("g", "a/f", true), QStringList({"g"}));
    // An empty prefix means the top level of the group.
    EXPECT_EQ(settings.children("g", "", true), QStringList({"a"}));
    EXPECT_EQ(settings.children("g", "", false), QStringList({"ab", "h"}));
    EXPECT_TRUE(settings.children("g", "h", false).isEmpty());
    EXPECT_TRUE(settings.children("nogroup", "", false).isEmpty());
}

struct QuotingCase
{
    const char *name;
    QStringList items;
};

class SettingsQuoting : public SettingsTest, public ::testing::WithParamInterface<QuotingCase>
{
};

// The values travel through the destructor's write and a fresh object's parse. value(0) gives an
// empty string for the empty list, so every row writes a single string too.
TEST_P(SettingsQuoting, RoundTripsThroughTheFile)
{
    const QStringList &items = GetParam().items;
    const QString path = filePath();
    {
        Settings settings(path);
        settings.writeString("g", "first", items.value(0));
        settings.writeStringList("g", "all", items);
    }
    Settings reread(path);
    EXPECT_EQ(reread.readString("g", "first", "<default>"), items.value(0));
    // The default differs from every row, so a failed list read cannot pass as a round trip.
    EXPECT_EQ(reread.readStringList("g", "all", {"<default>"}), items);
    EXPECT_TRUE(s_warnings.isEmpty()) << s_warnings.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsQuoting,
    ::testing::Values(QuotingCase{"Plain", {"hello world"}},
                      QuotingCase{"Empty", {""}},
                      QuotingCase{"Escapes", {"tab\tquote\"backslash\\", "lf\ncr\r"}},
                      QuotingCase{"Separators", {" , ", "\"\"", "a,b"}},
                      QuotingCase{"BlanksAtTheEdges", {"  lead", "trail  "}},
                      QuotingCase{"NonAscii", {QString::fromUtf8("Grüße €"), QString::fromUtf8("日本")}},
                      QuotingCase{"EmptyList", {}}),
    CaseName());

struct UnquoteErrorCase
{
    const char *name;
    QByteArray raw;
    QString warning; // %1 is the path; empty when the list read succeeds
    QStringList list;
};

class SettingsUnquoteError : public SettingsTest, public ::testing::WithParamInterface<UnquoteErrorCase>
{
};

// readString wants exactly one quoted string: two items or unquoted text is "not a string".
// readStringList accepts both, and unquoted text gives an empty list. A bad escape or an unclosed
// quote gives the default and the same warning from both reads.
TEST_P(SettingsUnquoteError, StringReadGivesTheDefault)
{
    const UnquoteErrorCase &c = GetParam();
    const auto settings = withValue(c.raw);
    const QString path = settings->path();
    const QString notAString = "Pravik::Settings: entry is not a string in " + path;

    EXPECT_EQ(settings->readString("g", "value", "<default>"), "<default>");
    EXPECT_EQ(s_warnings, QStringList(c.warning.isEmpty() ? notAString : c.warning.arg(path)));

    s_warnings.clear();
    const QStringList fallback = {"<default>"};
    EXPECT_EQ(settings->readStringList("g", "value", fallback), c.warning.isEmpty() ? c.list : fallback);
    EXPECT_EQ(s_warnings, c.warning.isEmpty() ? QStringList() : QStringList(c.warning.arg(path)));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsUnquoteError,
    ::testing::Values(
        UnquoteErrorCase{"TwoItems", "\"a\", \"b\"", "", {"a", "b"}},
        UnquoteErrorCase{"NoQuotes", "plain", "", {}},
        UnquoteErrorCase{"UnknownEscape", "\"a\\qb\"",
                         "Pravik::Settings: unknown quoted character 'q' (0x71) in %1", {}},
        UnquoteErrorCase{"EscapeBeyondLatin1", "\"\\\xe2\x82\xac\"",
                         "Pravik::Settings: unknown quoted character with hex code 0x20ac in %1", {}},
        UnquoteErrorCase{"Unclosed", "\"abc", "Pravik::Settings: string not delimited by quotes in %1", {}},
        UnquoteErrorCase{"EndsInEscape", "\"abc\\", "Pravik::Settings: string not delimited by quotes in %1",
                         {}}),
    CaseName());

TEST_F(SettingsTest, UnquoteStringListLeavesOutputAloneOnFailure)
{
    Settings settings(filePath());
    QStringList out = {"before"};
    // The second item lacks its closing quote, so the call fails and the earlier content stays.
    EXPECT_FALSE(settings.unquoteStringList("\"a\",\"b", out));
    EXPECT_EQ(out, QStringList("before"));
    // Text outside the quotes between items is skipped.
    EXPECT_TRUE(settings.unquoteStringList("\"a\" junk \"b\"", out));
    EXPECT_EQ(out, QStringList({"a", "b"}));
}

struct ExpandCase
{
    const char *name;
    QString value;
    QString expanded;
};

class SettingsExpand : public SettingsTest, public ::testing::WithParamInterface<ExpandCase>
{
};

// The variables are set only for this test and restored afterwards. Expansion is off until
// enabled, and then applies to strings and to each list item.
TEST_P(SettingsExpand, ReplacesEnvironmentReferences)
{
    const ScopedEnvironment word("PRAVIK_TEST_WORD", "value");
    const ScopedEnvironment letter("PRAVIK_TEST_LETTER", "L");
    const ScopedEnvironment empty("PRAVIK_TEST_EMPTY", "");
    const ScopedEnvironment nested("PRAVIK_TEST_NESTED", "<<$(PRAVIK_TEST_WORD)>");
    const ScopedEnvironment self("PRAVIK_TEST_SELF", "ab$(PRAVIK_TEST_SELF)");
    const ScopedEnvironment ping("PRAVIK_TEST_PING", "<-$(PRAVIK_TEST_PONG)");
    const ScopedEnvironment pong("PRAVIK_TEST_PONG", "->$(PRAVIK_TEST_PING)");

    const ExpandCase &c = GetParam();
    Settings settings(filePath());
    settings.writeString("g", "k", c.value);
    settings.writeStringList("g", "list", {c.value, "$(PRAVIK_TEST_WORD)"});
    // The value goes back as written, references and all.
    EXPECT_EQ(settings.readString("g", "k"), c.value) << "expansion is off by default";

    settings.setExpandEnvironment(true);
    EXPECT_EQ(settings.readString("g", "k"), c.expanded);
    EXPECT_EQ(settings.readStringList("g", "list"), QStringList({c.expanded, "value"}));
    EXPECT_TRUE(s_warnings.isEmpty());
}

// "$$" yields a literal dollar and keeps a following reference as text. A lone dollar stays. Unset
// or empty variables and unclosed references stay as written. A replacement's own references are
// expanded too. A one-character replacement must not hide the reference right after it. A
// reference to a variable already being expanded stays as text, so SELF stops after one round and
// PING stops after passing through PONG.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsExpand,
    ::testing::Values(
        ExpandCase{"Reference", "a$(PRAVIK_TEST_WORD)b", "avalueb"},
        ExpandCase{"DoubledDollar", "$$5 and $$(PRAVIK_TEST_WORD)", "$5 and $(PRAVIK_TEST_WORD)"},
        ExpandCase{"LoneDollar", "$x $", "$x $"},
        ExpandCase{"UnsetAndEmptyStay", "$(PRAVIK_TEST_UNSET)$(PRAVIK_TEST_EMPTY)",
                   "$(PRAVIK_TEST_UNSET)$(PRAVIK_TEST_EMPTY)"},
        ExpandCase{"Unclosed", "$(PRAVIK_TEST_WORD", "$(PRAVIK_TEST_WORD"},
        ExpandCase{"ValueIsExpandedToo", "$(PRAVIK_TEST_NESTED)", "<<value>"},
        ExpandCase{"OneCharacterValueBeforeAReference", "$(PRAVIK_TEST_LETTER)$(PRAVIK_TEST_WORD)", "Lvalue"},
        ExpandCase{"SelfReferenceStops", "$(PRAVIK_TEST_SELF)", "ab$(PRAVIK_TEST_SELF)"},
        ExpandCase{"MutualReferenceStops", "$(PRAVIK_TEST_PING)", "<-->$(PRAVIK_TEST_PING)"}),
    CaseName());

TEST_F(SettingsTest, ExpansionBeyondTheLimitGivesTheDefault)
{
    // Each variable holds the one below it twice, so variable i expands to 3 * 2^i - 2
    // characters. The values must not start with the reference: the scan goes on only two
    // characters into a replacement.
    std::vector<std::unique_ptr<ScopedEnvironment>> variables;
    // Variable 0 is one character; variable i is "ab" plus two references to variable i - 1.
    variables.push_back(std::make_unique<ScopedEnvironment>("PRAVIK_TEST_DOUBLE_0", "x"));
    for (int i = 1; i <= 20; ++i) {
        const QByteArray below = "$(PRAVIK_TEST_DOUBLE_" + QByteArray::number(i - 1) + ")";
        variables.push_back(std::make_unique<ScopedEnvironment>("PRAVIK_TEST_DOUBLE_" + QByteArray::number(i),
                                                                "ab" + below + below));
    }
    Settings settings(filePath());
    settings.setExpandEnvironment(true);
    settings.writeString("g", "k", "$(PRAVIK_TEST_DOUBLE_20)");
    settings.writeString("g", "fits", "$(PRAVIK_TEST_DOUBLE_10)");
    // Variable 10 expands to 3 * 2^10 - 2 = 3070 characters, well under the limit.
    EXPECT_EQ(settings.readString("g", "fits").size(), 3 * 1024 - 2);
    // Variable 20 would reach 3 * 2^20 - 2 = 3145726 characters, past the 131072 limit, so the
    // read gives the default and warns once.
    EXPECT_EQ(settings.readString("g", "k", "<default>"), "<default>");
    EXPECT_EQ(s_warnings, QStringList("Pravik::Settings: expanding environment references in " + settings.path()
                                      + " makes a value longer than 131072 characters"));
}

// PRAVIK_USER_SETTINGS_DIR is taken as the user directory and created on lookup. The version
// subfolder "ver1" holds one file per kind, and the kind constructor opens that file.
TEST_F(SettingsTest, EnvironmentDecidesTheLocation)
{
    const QString userDirectory = m_dir.filePath("user/settings");
    {
        const ScopedEnvironment userSettings("PRAVIK_USER_SETTINGS_DIR", QFile::encodeName(userDirectory));
        EXPECT_EQ(Settings::userSettingsDirectory(), userDirectory);
        EXPECT_TRUE(QFileInfo(userDirectory).isDir());
        EXPECT_EQ(Settings::settingsDirectory(), userDirectory + "/ver1");
        EXPECT_EQ(Settings::filePath(Settings::Paths), userDirectory + "/ver1/paths.ini");
        Settings settings(Settings::Server);
        EXPECT_EQ(settings.path(), userDirectory + "/ver1/server.ini");
    }
    {
        // An empty value counts as unset, so the lookup falls back to a fixed subpath of
        // XDG_CONFIG_HOME, which is created as well.
        const ScopedEnvironment unset("PRAVIK_USER_SETTINGS_DIR", "");
        const ScopedEnvironment config("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath("xdg")));
        EXPECT_EQ(Settings::userSettingsDirectory(), m_dir.filePath("xdg/morvantic/Pravik"));
        EXPECT_TRUE(QFileInfo(m_dir.filePath("xdg/morvantic/Pravik")).isDir());
    }
}

// Kinds 0 to 5 map to their file names in order, and any other number gives an empty name.
TEST(Settings, KindFileNames)
{
    const QStringList names = {"server.ini", "webwrapper.ini", "tkwrapper.ini",
                               "paths.ini", "ocr.ini", "resultbaycmd.ini"};
    for (int kind = 0; kind < names.size(); ++kind)
        EXPECT_EQ(Settings::fileName(kind), names[kind]);
    EXPECT_EQ(Settings::fileName(-1), "");
    EXPECT_EQ(Settings::fileName(6), "");
}

} // namespace
} // namespace Pravik
