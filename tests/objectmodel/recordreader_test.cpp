/*
 * Checks RecordReader, which reads back values that a QDataStream wrote after prepareRecordStream,
 * and the readObject methods of ObjectAttribute and EventData that read through it. Each read
 * takes a target and a label that appears in the error text. A failed read leaves an error that
 * says whether the record was truncated or corrupt, with the byte offset, and later reads keep
 * failing with that first error. Round trips write with writeObject and compare with ==, and
 * truncated or altered bytes must fail without changing the target.
 */
#include "objectmodel/objectattribute.h"
#include "objectmodel/recordformat.h"
#include "objectmodel/recordreader.h"

#include <QDataStream>

#include "qtprinters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Pravik {
namespace {

TEST(RecordReader, ReadsWhatQDataStreamWrites)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        prepareRecordStream(out);
        // A null QString and an empty one are written separately because the reader has to keep
        // them apart, and the byte array holds an embedded NUL, so its length of 9 is given
        // explicitly.
        out << qint32(-5) << quint32(0xfffffffe) << qint64(-1234567890123LL) << true << 2.5 << QString()
            << QString(QLatin1String("")) << QStringLiteral("Größe ✓") << QByteArray("raw\0bytes", 9);
    }
    RecordReader reader(bytes);
    qint32 i = 0;
    quint32 u = 0;
    qint64 l = 0;
    bool b = false;
    double d = 0;
    QString nullString, emptyString, text;
    QByteArray raw;
    // The chained && stops at the first read that fails, so the streamed message shows that read's
    // error.
    ASSERT_TRUE(reader.readInt(i, "i") && reader.readUInt(u, "u") && reader.readInt64(l, "l") && reader.readBool(b, "b")
                && reader.readDouble(d, "d") && reader.readString(nullString, "s") && reader.readString(emptyString, "s")
                && reader.readString(text, "s") && reader.readBytes(raw, "r"))
        << qPrintable(reader.errorText());
    EXPECT_EQ(i, -5);
    EXPECT_EQ(u, 0xfffffffeu);
    EXPECT_EQ(l, -1234567890123LL);
    EXPECT_TRUE(b);
    EXPECT_EQ(d, 2.5);
    EXPECT_TRUE(nullString.isNull());
    EXPECT_TRUE(emptyString.isEmpty() && !emptyString.isNull());
    EXPECT_EQ(text, QStringLiteral("Größe ✓"));
    EXPECT_EQ(raw, QByteArray("raw\0bytes", 9));
    EXPECT_TRUE(reader.atEnd());
}

struct RejectCase
{
    const char *label;
    QByteArray bytes;
    const char *error;
};

// Encodes the value as QDataStream writes a quint32 by default, big-endian in 4 bytes, so counts
// and string lengths can be built by hand without prepareRecordStream.
QByteArray be32(quint32 value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << value;
    return bytes;
}

class RecordReaderRejects : public ::testing::TestWithParam<RejectCase>
{
};

// Each case reads a count (entries of 8 bytes), then a string.
TEST_P(RecordReaderRejects, AbsurdOrTruncatedInputWithAnErrorAndKeepsTheFirstOne)
{
    RecordReader reader(GetParam().bytes);
    qint32 count = 0;
    QString text;
    EXPECT_FALSE(reader.readCount(count, 8, "item count") && reader.readString(text, "item name"));
    EXPECT_EQ(reader.errorText(), QString::fromUtf8(GetParam().error));
    qint32 more = 0;
    // A read after a failure still fails, and it must not replace the first error with one about
    // 'anything'.
    EXPECT_FALSE(reader.readInt(more, "anything"));
    EXPECT_EQ(reader.errorText(), QString::fromUtf8(GetParam().error));
}

// HugeCount: 2147483647 entries of 8 bytes cannot fit in the 12 bytes after the 4-byte count, so
// reading stops at byte 4 of 16. NegativeCount reads 0x80000000 as a signed qint32, which is
// -2147483648. In HugeString the count 0 passes, then the string length 0x7ffffff0 (2147483632) is
// read at byte 8 with only 4 bytes left. OddString's length 3 is rejected because QDataStream
// stores a QString as UTF-16, two bytes per unit.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordReaderRejects,
    ::testing::Values(
        RejectCase{"Empty", QByteArray(), "Truncated record: item count is missing (at byte 0 of 0)"},
        RejectCase{"HalfAnInteger", QByteArray("\0\0", 2), "Truncated record: item count is missing (at byte 0 of 2)"},
        RejectCase{"HugeCount", be32(0x7fffffff) + QByteArray(12, '\0'),
                   "Corrupt record: item count of 2147483647 does not fit in the 12 bytes left (at byte 4 of 16)"},
        RejectCase{"NegativeCount", be32(0x80000000), "Corrupt record: item count is negative (-2147483648) (at byte 4 of 4)"},
        RejectCase{"HugeString", be32(0) + be32(0x7ffffff0) + QByteArray(4, 'x'),
                   "Truncated record: item name claims 2147483632 bytes (at byte 8 of 12)"},
        RejectCase{"OddString", be32(0) + be32(3) + QByteArray(3, 'x'),
                   "Corrupt record: item name has an odd byte length 3 (at byte 8 of 11)"}),
    [](const ::testing::TestParamInfo<RejectCase> &param) { return std::string(param.param.label); });

TEST(ObjectAttribute, RoundTripsAndRejectsTruncation)
{
    const ObjectAttribute attribute(ObjectAttribute::Pointer | ObjectAttribute::Const, QStringLiteral("QWidget"),
                                    QStringLiteral("QWidget(0x1)"));
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    prepareRecordStream(out);
    attribute.writeObject(out);

    ObjectAttribute read;
    RecordReader reader(bytes);
    ASSERT_TRUE(read.readObject(reader)) << qPrintable(reader.errorText());
    EXPECT_EQ(read, attribute);
    EXPECT_TRUE(read.hasFlag(ObjectAttribute::Const));

    ObjectAttribute partial;
    // Dropping only the last byte leaves the final field incomplete; the target must then stay
    // default-constructed, keeping nothing from the partial read.
    RecordReader truncated(bytes.left(bytes.size() - 1));
    EXPECT_FALSE(partial.readObject(truncated));
    EXPECT_EQ(partial, ObjectAttribute());
}

} // namespace
} // namespace Pravik

#include "objectmodel/eventdata.h"

#include <QStringList>

namespace Pravik {
namespace {

TEST(EventData, RoundTripsWithTypedArgumentsAndRejectsBadRecords)
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("x"), 12);
    arguments.insert(QStringLiteral("scale"), 1.5);
    arguments.insert(QStringLiteral("shift"), true);
    arguments.insert(QStringLiteral("text"), QStringLiteral("Größe"));
    arguments.insert(QStringLiteral("items"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    const EventData event(EventData::Type::UserEvent, 4, QStringLiteral(":OK_QPushButton"), QStringLiteral("mouseClick"),
                          arguments);
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        prepareRecordStream(out);
        event.writeObject(out);
        EventData::applicationStarted(5).writeObject(out);
    }

    RecordReader reader(bytes);
    EventData first;
    EventData second;
    ASSERT_TRUE(first.readObject(reader) && second.readObject(reader)) << qPrintable(reader.errorText());
    EXPECT_EQ(first, event);
    // The argument inserted as an int comes back as a LongLong, and the equality check above still
    // holds.
    EXPECT_EQ(first.arguments().value(QStringLiteral("x")).type(), QVariant::LongLong);
    EXPECT_EQ(first.timestamp().toMSecsSinceEpoch(), event.timestamp().toMSecsSinceEpoch());
    EXPECT_EQ(second, EventData::applicationStarted(5));
    EXPECT_TRUE(reader.atEnd());

    QByteArray badType = bytes;
    // Overwrites the fourth byte, the low byte of the first big-endian 32-bit field, which the
    // expected error shows is the event type, read up to byte 4.
    badType[3] = 9;
    RecordReader badReader(badType);
    EventData untouched;
    // On a failed read the target stays a default EventData, which reports itself invalid.
    EXPECT_FALSE(untouched.readObject(badReader));
    EXPECT_EQ(badReader.errorText(), QStringLiteral("Corrupt event record: unknown event type 9 (at byte 4 of %1)").arg(bytes.size()));
    EXPECT_FALSE(untouched.isValid());
}

} // namespace
} // namespace Pravik
