/*
 * Checks the inspector's text helpers against fixed inputs. parseInspectorCommandLine splits a
 * line into words, with quoting and backslash escapes, and escapeInspectorText must produce text
 * that the parser reads back unchanged. readSpyObjectRecords decodes child records from a
 * QDataStream, parseVisualSearchRange validates a JSON description member by member, and
 * nearestFindableName walks up a dotted name until a lookup succeeds. Escaping, then quoting and
 * parsing must give back the original text, so a change to either side has to keep that round
 * trip.
 */
#include "runner/inspectorcommandline.h"
#include "runner/pickedname.h"
#include "runner/spyobjectrecords.h"
#include "runner/visualsearchrange.h"

#include "objectmodel/qtprinters.h"

#include <QDataStream>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

// One row of the parsing table: name becomes the test's suffix, line is the raw input and words
// the list the parser must return.
struct LineCase
{
    const char *name;
    const char *line;
    QStringList words;
};

class InspectorCommandLine : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(InspectorCommandLine, SplitsIntoWords)
{
    EXPECT_EQ(parseInspectorCommandLine(QString::fromUtf8(GetParam().line)), GetParam().words);
}

// Each row's name becomes the test name, so names must be unique identifiers. Runs of blanks or
// tabs separate words. A quote only turns splitting off, so it joins with the text beside it, and
// empty words vanish. An escape with too few hex digits keeps its letters without the backslash. A
// trailing backslash or an unclosed quote is not an error.
INSTANTIATE_TEST_SUITE_P(
    Syntax, InspectorCommandLine,
    ::testing::Values(
        LineCase{"Blanks", "list  objects\t x", {"list", "objects", "x"}},
        LineCase{"QuotedKeepsBlanks", "checkNames \"a  b\" c", {"checkNames", "a  b", "c"}},
        LineCase{"EmptyWordsDropped", "x \"\" y  ", {"x", "y"}},
        LineCase{"QuoteJoinsAdjacentText", "a\"b c\"d", {"ab cd"}},
        LineCase{"HexEscape", "\\x41\\x4a", {"AJ"}},
        LineCase{"UnicodeEscape", "\\u00e9t\\u00E9", {QString::fromUtf8("été")}},
        LineCase{"SimpleEscapes", "a\\\\b \"c\\td\" e\\nf \\\"", {"a\\b", "c\td", "e\nf", "\""}},
        LineCase{"UnknownEscapeKeepsCharacter", "\\q", {"q"}},
        // How child lines write the dots of names: they read back as the names.
        LineCase{"EscapedDot", "list objects {text='v1\\.2'}", {"list", "objects", "{text='v1.2'}"}},
        LineCase{"ShortHexKeptLiterally", "\\x4", {"x4"}},
        LineCase{"ShortUnicodeKeptLiterally", "\\u12g4", {"u12g4"}},
        LineCase{"TrailingBackslashDropped", "ab\\", {"ab"}},
        LineCase{"UnterminatedQuoteRunsToEnd", "a \"b c", {"a", "b c"}}),
    [](const ::testing::TestParamInfo<LineCase> &row) { return std::string(row.param.name); });

TEST(InspectorCommandLineWarnings, UnknownEscapesAreReportedInTheMessageLog)
{
    // Static because the handler lambda must capture nothing to convert to a QtMessageHandler
    // function pointer; cleared so a repeated run starts empty.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { messages.append(message); });
    // The escaped dot is a known escape and adds no message, so exactly three warnings come back,
    // in input order.
    parseInspectorCommandLine(QStringLiteral("\\q \\xZZ \\u12 a\\.b"));
    qInstallMessageHandler(previous);
    EXPECT_EQ(messages, (QStringList{"Unknown escape sequence \\q", "Unknown \\x escape sequence",
                                     "Unknown \\u escape sequence"}));
}

TEST(InspectorEscapes, RepliesReadBackAsTheTextTheyCarry)
{
    // Mixes escapable characters with a control character and a line separator. After escaping
    // there must be no raw line feed or tab, so a reply fits on one line, and the quotes keep the
    // blank before e inside the single word.
    const QString text = QStringLiteral("a\\b\tc\nd") + QChar(0x01) + QChar(0x2028) + QStringLiteral(" e");
    const QString escaped = escapeInspectorText(text);
    EXPECT_FALSE(escaped.contains(QLatin1Char('\n')));
    EXPECT_FALSE(escaped.contains(QLatin1Char('\t')));
    EXPECT_EQ(parseInspectorCommandLine(QLatin1Char('"') + escaped + QLatin1Char('"')), QStringList{text});
}

QByteArray records(const QList<SpyObjectRecord> &children)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream.setVersion(3);
    for (const SpyObjectRecord &child : children)
        stream << child.name << child.text << quint8(child.hasChildren ? 1 : 0) << quint8(child.highlightable ? 7 : 0);
    return data;
}

TEST(SpyObjectRecords, ReadsEveryChildAndRefusesOneCutShort)
{
    const QByteArray data = records({{"a", "QLabel", true, false}, {"b.c", "QMenu", false, true}});
    const auto read = readSpyObjectRecords(data);
    ASSERT_FALSE(read.failed()) << read.errorText().toStdString();
    ASSERT_EQ(read.value().size(), 2);
    EXPECT_EQ(read.value().at(1).name, QStringLiteral("b.c"));
    EXPECT_TRUE(read.value().at(0).hasChildren);
    EXPECT_FALSE(read.value().at(0).highlightable);
    EXPECT_TRUE(read.value().at(1).highlightable);

    // Dropping the final byte cuts the second record short by its last flag, which must fail
    // rather than return one record.
    EXPECT_TRUE(readSpyObjectRecords(data.left(data.size() - 1)).failed());
    EXPECT_TRUE(readSpyObjectRecords(QByteArray()).value().isEmpty());
}

struct RangeCase
{
    const char *name;
    const char *json;
    const char *error; // empty: accepted
};

class VisualSearchRange : public ::testing::TestWithParam<RangeCase>
{
};

// A full transform with a translation of 5 and 6.5; the fraction shows transform members may be
// non-integers while origin members may not.
#define TRANSFORM "\"transform\":{\"m11\":1,\"m12\":0,\"m21\":0,\"m22\":1,\"m31\":5,\"m32\":6.5}"
#define ORIGIN "\"origin\":{\"x\":1,\"y\":2}"
#define IMAGE "\"imageRect\":{\"x\":0,\"y\":0,\"width\":10,\"height\":20}"

TEST_P(VisualSearchRange, ValidatesInOrder)
{
    const auto parsed = parseVisualSearchRange(QByteArray(GetParam().json));
    // Only the prefix is compared, so messages such as Invalid JSON: may carry the parser's detail
    // after it. For an accepted row the prefix is empty, and the failed() check that follows does
    // the real work.
    EXPECT_EQ(parsed.errorText().left(int(qstrlen(GetParam().error))), QString::fromUtf8(GetParam().error));
    EXPECT_EQ(parsed.failed(), qstrlen(GetParam().error) > 0);
}

// Each row adds one more valid member than the row before, which shows the order of the checks: a
// row fails at the first member that is missing or wrong. Valid needs all of them, and it accepts
// an empty range object.
INSTANTIATE_TEST_SUITE_P(
    Members, VisualSearchRange,
    ::testing::Values(
        RangeCase{"Valid", "{" TRANSFORM "," ORIGIN ",\"scale\":2," IMAGE ",\"range\":{}}", ""},
        RangeCase{"BadJson", "{", "Invalid JSON:"},
        RangeCase{"NotObject", "[1]", "JSON data is not an object:"},
        RangeCase{"NoTransform", "{}", "Transform must be an QTransform object"},
        RangeCase{"TransformText", "{\"transform\":{\"m11\":\"1\"}}", "Transform coordinates must be numbers"},
        RangeCase{"OriginMissing", "{" TRANSFORM "}", "Origin must be a point"},
        RangeCase{"OriginFraction", "{" TRANSFORM ",\"origin\":{\"x\":1.5,\"y\":2}}", "Origin coordinates must be integers"},
        RangeCase{"ScaleZero", "{" TRANSFORM "," ORIGIN ",\"scale\":0}", "Scale must be a positive number"},
        RangeCase{"NoImageRect", "{" TRANSFORM "," ORIGIN ",\"scale\":1}", "The data does not contain the image rectangle"},
        RangeCase{"ImageRectNotObject", "{" TRANSFORM "," ORIGIN ",\"scale\":1,\"imageRect\":3}", "Image rectangle must be a point"},
        RangeCase{"ImageRectText", "{" TRANSFORM "," ORIGIN ",\"scale\":1,\"imageRect\":{\"x\":\"0\"}}",
                  "Image rectangle coordinates must be integers"},
        RangeCase{"ImageRectEmpty",
                  "{" TRANSFORM "," ORIGIN ",\"scale\":1,\"imageRect\":{\"x\":0,\"y\":0,\"width\":0,\"height\":2}}",
                  "Image rectangle is invalid"},
        RangeCase{"NoRange", "{" TRANSFORM "," ORIGIN ",\"scale\":1," IMAGE "}",
                  "The data does not contain the range description"}),
    [](const ::testing::TestParamInfo<RangeCase> &row) { return std::string(row.param.name); });

} // namespace
} // namespace Pravik

namespace Pravik {
namespace {

TEST(PickedName, TheNearestFindableAncestorStandsForAnObjectThatCannotBeFound)
{
    const QStringList existing{"main", "main.panel", "a\\\\b"};
    QStringList asked;
    // Records every name asked for, so the order and count of lookups can be checked.
    const auto finds = [&](const QString &name) {
        asked.append(name);
        return existing.contains(name);
    };
    EXPECT_EQ(nearestFindableName(QStringLiteral("main.panel"), finds), QStringLiteral("main.panel"));
    // The two trailing parts that do not exist are dropped, leaving the deepest name that was
    // found.
    EXPECT_EQ(nearestFindableName(QStringLiteral("main.panel.gone.deeper"), finds), QStringLiteral("main.panel"));
    // The lookup is asked with the backslash doubled, so a name is escaped before it is looked
    // for.
    EXPECT_EQ(nearestFindableName(QStringLiteral("a\\b"), finds), QStringLiteral("a\\\\b"));
    asked.clear();
    EXPECT_EQ(nearestFindableName(QStringLiteral("other.child"), finds), QString());
    // With nothing found the result is a null string, after the full name has been asked twice and
    // then its parent.
    EXPECT_EQ(asked, (QStringList{"other.child", "other.child", "other"}));
}

} // namespace
} // namespace Pravik
