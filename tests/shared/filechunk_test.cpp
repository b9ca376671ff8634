/*
 * Checks FileChunk's text form of bytes. A first character of '0' or '1' marks an odd or even byte
 * count, and each following UTF-16 unit packs two bytes, the first in the low eight bits. The rows
 * give the exact text for small inputs. Texts that no bytes encode to are refused, and a chunk one
 * byte past ChunkSize comes back unchanged.
 */
#include "shared/filechunk.h"

#include <gtest/gtest.h>

#include <vector>

namespace Pravik {
namespace {

struct ChunkCase
{
    const char *name;
    QByteArray bytes;
    QString text;
};

class FileChunkEncoding : public ::testing::TestWithParam<ChunkCase>
{
};

TEST_P(FileChunkEncoding, EncodesAndDecodesBack)
{
    const ChunkCase &row = GetParam();
    EXPECT_EQ(FileChunk::encode(row.bytes), row.text);
    // decoded starts non-empty, so a decode that appended instead of replacing would fail.
    QByteArray decoded("left over");
    ASSERT_TRUE(FileChunk::decode(row.text, &decoded));
    EXPECT_EQ(decoded, row.bytes);
}

QString chars(std::initializer_list<ushort> units)
{
    QString text;
    for (ushort unit : units)
        text += QChar(unit);
    return text;
}

// For "ABC", 'A' (0x41) in the low byte and 'B' (0x42) in the high byte make 0x4241, and the odd
// last byte 'C' stands alone as 0x0043.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileChunkEncoding,
    ::testing::Values(ChunkCase{"Empty", QByteArray(), QStringLiteral("1")},
                      ChunkCase{"OneByte", QByteArray("\xff", 1), chars({'0', 0x00ff})},
                      ChunkCase{"OddFirstByteLow", QByteArray("ABC"), chars({'0', 0x4241, 0x0043})},
                      ChunkCase{"Even", QByteArray("\x00\x80\xff\x01", 4), chars({'1', 0x8000, 0x01ff})},
                      // Zero bytes inside and at the end are data, not terminators.
                      ChunkCase{"OddEndingInZero", QByteArray("\x00\x00\x00", 3), chars({'0', 0x0000, 0x0000})}),
    [](const ::testing::TestParamInfo<ChunkCase> &row) { return std::string(row.param.name); });

TEST(FileChunk, RejectsTextNoBytesEncodeTo)
{
    const std::vector<std::pair<const char *, QString>> rows{
        {"empty", QString()},
        {"wrong first character", chars({'2', 0x4241})},
        {"byte pair marker as letter", QStringLiteral("A")},
        {"odd count without its last byte", QStringLiteral("0")},
        {"odd count whose last character holds two bytes", chars({'0', 0x4241})},
    };
    for (const auto &row : rows) {
        QByteArray bytes;
        EXPECT_FALSE(FileChunk::decode(row.second, &bytes)) << row.first;
    }
}

TEST(FileChunk, EveryByteValueSurvivesAChunkOfFullSize)
{
    QByteArray bytes;
    // Stepping by 7, which is odd, gives each of the 256 byte values once in every run of 256
    // bytes.
    for (int i = 0; i < FileChunk::ChunkSize + 1; ++i)
        bytes.append(char(i * 7 % 256));
    QByteArray decoded;
    const QString text = FileChunk::encode(bytes);
    // One marker character plus one unit per byte pair, rounding up for an odd count.
    EXPECT_EQ(text.size(), 1 + (bytes.size() + 1) / 2);
    ASSERT_TRUE(FileChunk::decode(text, &decoded));
    EXPECT_EQ(decoded, bytes);
}

} // namespace
} // namespace Pravik
