/*
 * Tests the spy filter list that decides whether an object name is hidden. fromText parses one
 * pattern per line, with comments, blank lines, wildcards, "re:" regular expressions, "!"
 * exceptions and a backslash escape, and returns either the list or an error naming file and line.
 * filterListMatch applies the list so that the last line matching a name decides. The default file
 * lives in the user settings directory, which an environment variable selects, and loadSpyFilters
 * reads it into a list.
 */
#include "interpreter/spyfilters.h"

#include "support/scopedenvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

// Of these lines the comment and the blank one are not filters, leaving the five the test counts.
// The blanks around the re: line do not stop it from matching.
const char Filters[] = "\xEF\xBB\xBF# internal objects\n"
                       "qt_*\n"
                       "\n"
                       "  re:_q_[a-z]+  \n"
                       "!qt_spinbox_lineedit\n"
                       "QWidget::*(?)\n"
                       "\\!odd\n";

struct MatchCase
{
    const char *name;
    const char *objectName;
    bool hidden;
};

class SpyFilterMatchTest : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(SpyFilterMatchTest, LastMatchingLineDecides)
{
    const FunctionCallResult<SpyFilterList> filters = SpyFilterList::fromText(QString::fromUtf8(Filters));
    ASSERT_TRUE(filters.succeeded()) << filters.errorText().toStdString();
    EXPECT_EQ(filters.value().size(), 5);
    // qt_spinbox_lineedit matches qt_* first, but the later "!" line matches too and wins, so the
    // name stays visible.
    EXPECT_EQ(filterListMatch(filters.value(), QString::fromUtf8(GetParam().objectName)), GetParam().hidden);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpyFilterMatchTest,
    ::testing::Values(MatchCase{"Wildcard", "qt_scrollarea_viewport", true},
                      MatchCase{"WildcardIsWholeName", "my_qt_thing", false},
                      MatchCase{"CaseSensitive", "QT_thing", false},
                      MatchCase{"RegularExpression", "_q_slot", true},
                      MatchCase{"RegularExpressionIsWholeName", "_q_slot2", false},
                      MatchCase{"Exception", "qt_spinbox_lineedit", false},
                      MatchCase{"SpecialCharactersAreLiteral", "QWidget::show(x)", true},
                      MatchCase{"QuestionMarkIsOneCharacter", "QWidget::show()", false},
                      MatchCase{"EscapedExclamationMark", "!odd", true},
                      MatchCase{"Unfiltered", "okButton", false}),
    [](const ::testing::TestParamInfo<MatchCase> &param) { return std::string(param.param.name); });

TEST(SpyFilterFileTest, ErrorsNameFileAndLine)
{
    EXPECT_EQ(SpyFilterList::fromText("ok\nre:(\n", "f.txt").errorText().left(9), "f.txt:2: ");
    // A lone "!" leaves nothing to match after the exception mark.
    EXPECT_EQ(SpyFilterList::fromText("ok\n!\n", "f.txt").errorText(), "f.txt:2: empty pattern");
}

TEST(SpyFilterFileTest, DefaultFileInTheUserSettingsDirectory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The settings directory comes from this variable, so the default file name resolves into the
    // temporary folder.
    ScopedEnvironment settings("PRAVIK_USER_SETTINGS_DIR", dir.path().toLocal8Bit());
    EXPECT_EQ(defaultSpyFiltersFileName(), QDir(dir.path()).filePath("spyfilters.txt"));

    // error starts non-empty so the test can see loadSpyFilters clear it.
    QString error = "unchanged";
    EXPECT_TRUE(loadSpyFilters(&error).isEmpty());
    EXPECT_EQ(error, "") << "a missing file is no error";

    QFile file(defaultSpyFiltersFileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("qt_*\n");
    file.close();
    const SpyFilterList filters = loadSpyFilters(&error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(filterListMatch(filters, "qt_x"));

    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("re:[\n");
    file.close();
    EXPECT_TRUE(loadSpyFilters(&error).isEmpty());
    EXPECT_TRUE(error.startsWith(defaultSpyFiltersFileName() + ":1: ")) << error.toStdString();
    // The overload taking a path reports a directory as not a regular file through the returned
    // result.
    EXPECT_TRUE(loadSpyFilters(dir.path()).errorText().endsWith("not a regular file"));
}

} // namespace
} // namespace Pravik
