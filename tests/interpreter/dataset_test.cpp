/*
 * Tests that Dataset turns CSV and TSV text into named fields and records, writes them back out,
 * and reports malformed input with the source name and line. Results come back as
 * FunctionCallResult values. Each test checks succeeded() or failed() before it reads value() or
 * errorText(). The helper column() flattens one field across all records, so a whole column can be
 * compared in one expectation.
 */
#include "interpreter/dataset.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

// Collects one field from each record in order. A record without that field adds an empty string,
// because field() answers "" for unknown names, as the street check below shows.
QStringList column(const Dataset &dataset, const QString &field)
{
    QStringList values;
    for (const DatasetRecord &record : dataset.records())
        values.append(record.field(field));
    return values;
}

// This input checks several parsing rules at once. The spaces around 'city' in the header are
// trimmed, and the leading byte order mark is dropped. The blank third line makes no record.
// Doubled quotes inside a quoted field collapse to one. The CRLF inside the quoted Bergen note
// comes back as a bare newline. The last line ends in a lone line feed, so one file mixes both
// line endings.
TEST(DatasetTest, CsvWithQuotesLineBreaksAndBom)
{
    const QString text = QString::fromUtf8("\xEF\xBB\xBF" "name, city ,note\r\n"
                                           "Ann,Oslo,\"says \"\"hi\"\"\"\r\n"
                                           "\r\n"
                                           "\"Smith, Bob\",\"Bergen\",\"two\r\nlines\"\r\n"
                                           "Eve,,\n");
    const FunctionCallResult<Dataset> dataset = Dataset::fromText(text, Dataset::Format::Csv, "people.csv");
    ASSERT_TRUE(dataset.succeeded()) << dataset.errorText().toStdString();
    EXPECT_EQ(dataset.value().fieldNames(), (QStringList{"name", "city", "note"}));
    ASSERT_EQ(dataset.value().size(), 3);
    EXPECT_EQ(column(dataset.value(), "name"), (QStringList{"Ann", "Smith, Bob", "Eve"}));
    EXPECT_EQ(column(dataset.value(), "note"), (QStringList{"says \"hi\"", "two\nlines", ""}));
    EXPECT_EQ(dataset.value().records().at(1).lineNumber(), 4);
    EXPECT_EQ(dataset.value().records().at(2).lineNumber(), 6);
    EXPECT_TRUE(dataset.value().records().at(0).hasField("city"));
    EXPECT_FALSE(dataset.value().records().at(0).hasField("street"));
    EXPECT_EQ(dataset.value().records().at(0).field("street"), "");
}

TEST(DatasetTest, TsvKeepsCommasAndTextRoundTrips)
{
    // Only the first byte order mark is one; a second belongs to the first field name.
    const QString bom(QChar(0xFEFF));
    // In TSV the comma in '1,5' is plain text, and quotes still protect the tab inside x<tab>y.
    // The last line holds only a tab, so it is a record of two empty fields, not a blank line.
    const FunctionCallResult<Dataset> dataset =
        Dataset::fromText(bom + bom + "a\tb\n1,5\t\"x\ty\"\n\t\n", Dataset::Format::Tsv);
    ASSERT_TRUE(dataset.succeeded()) << dataset.errorText().toStdString();
    EXPECT_EQ(dataset.value().fieldNames(), (QStringList{bom + "a", "b"}));
    EXPECT_EQ(column(dataset.value(), bom + "a"), (QStringList{"1,5", ""}));
    EXPECT_EQ(column(dataset.value(), "b"), (QStringList{"x\ty", ""}));
    // The data is written in each format and read back, and the field names and both columns must
    // match the original. So whatever toText writes for the comma, the tab, the kept BOM and the
    // all-empty record has to parse back to the same values.
    for (const Dataset::Format format : {Dataset::Format::Tsv, Dataset::Format::Csv}) {
        const FunctionCallResult<Dataset> reread = Dataset::fromText(dataset.value().toText(format), format);
        ASSERT_TRUE(reread.succeeded()) << reread.errorText().toStdString();
        EXPECT_EQ(reread.value().fieldNames(), dataset.value().fieldNames());
        EXPECT_EQ(column(reread.value(), bom + "a"), column(dataset.value(), bom + "a"));
        EXPECT_EQ(column(reread.value(), "b"), column(dataset.value(), "b"));
    }
}

// One malformed CSV input. name becomes the test-name suffix, text is parsed under the source name
// data.csv, and expectedError is the exact message expected.
struct BadDatasetCase
{
    const char *name;
    const char *text;
    const char *expectedError;
};

class DatasetErrorTest : public ::testing::TestWithParam<BadDatasetCase>
{
};

TEST_P(DatasetErrorTest, NamesFileAndLine)
{
    const FunctionCallResult<Dataset> dataset =
        Dataset::fromText(QString::fromUtf8(GetParam().text), Dataset::Format::Csv, "data.csv");
    ASSERT_TRUE(dataset.failed());
    EXPECT_EQ(dataset.errorText(), QString::fromUtf8(GetParam().expectedError));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DatasetErrorTest,
    ::testing::Values(
        BadDatasetCase{"Empty", "\n\n", "data.csv: no header row naming the fields"},
        BadDatasetCase{"UnnamedField", "a,,c\n", "data.csv:1: field 2 of the header row has no name"},
        BadDatasetCase{"DuplicateField", "a,b,a\n", "data.csv:1: the header row names field 'a' twice"},
        BadDatasetCase{"TooFewFields", "a,b\n1,2\n3\n", "data.csv:3: 1 fields where the header row has 2"},
        BadDatasetCase{"TooManyFields", "a,b\n1,2,3\n", "data.csv:2: 3 fields where the header row has 2"},
        BadDatasetCase{"UnterminatedQuote", "a,b\n1,\"open\n\n", "data.csv:2: the quoted field opened here never ends"},
        BadDatasetCase{"TextAfterQuote", "a\n\"x\"y\n", "data.csv:2: text after the closing quote of a field"},
        BadDatasetCase{"QuoteInsideField", "a\nx\"y\n",
                       "data.csv:2: a quote inside an unquoted field; quote the whole field and double the quote"}),
    [](const ::testing::TestParamInfo<BadDatasetCase> &param) { return std::string(param.param.name); });

// fromFile picks the parser from the file extension, ignoring case. The same bytes succeed as
// d.CSV, where the tab stays inside field 'a'. As d.tsv they fail: the header 'a,b' is one field,
// while '1<tab>2,3' splits into two. Error texts start with the full path.
TEST(DatasetTest, FileFormatFollowsTheExtension)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Returns the path even when the file could not be opened. The EXPECT reports that failure
    // without stopping the test.
    const auto write = [&](const QString &name, const QByteArray &content) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return dir.filePath(name);
    };
    const FunctionCallResult<Dataset> csv = Dataset::fromFile(write("d.CSV", "a,b\n1\t2,3\n"));
    ASSERT_TRUE(csv.succeeded()) << csv.errorText().toStdString();
    EXPECT_EQ(csv.value().records().at(0).field("a"), "1\t2");
    const FunctionCallResult<Dataset> tsv = Dataset::fromFile(write("d.tsv", "a,b\n1\t2,3\n"));
    ASSERT_TRUE(tsv.failed());
    EXPECT_EQ(tsv.errorText(), dir.filePath("d.tsv") + ":2: 2 fields where the header row has 1");
    EXPECT_TRUE(Dataset::fromFile(write("d.xls", "a\n")).errorText().contains("unknown dataset format"));
    EXPECT_TRUE(Dataset::fromFile(dir.filePath("none.csv")).errorText().endsWith("none.csv: no such file"));
}

} // namespace
} // namespace Pravik
