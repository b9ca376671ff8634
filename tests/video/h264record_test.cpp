/*
 * Checks the byte layout of H.264 records and the reassembly done by H264RecordReader. A record is
 * a 12-byte header of three big-endian 32-bit words, namely type, flags or code, and payload
 * length, followed by the payload. The init payload holds two floats and three 32-bit integers, 20
 * bytes. The reader buffers appended pieces, hands out complete records one at a time, and refuses
 * bad lengths from the header alone.
 */
#include "video/h264record.h"
#include "video/h264recordreader.h"

#include <QList>

#include <gtest/gtest.h>

using namespace Pravik::Video;

TEST(H264Record, InitRecordLaysOutItsFieldsBigEndian)
{
    const QByteArray record = h264InitRecord(2.0, QSize(1920, 1080));
    const QByteArray expected = QByteArray::fromHex("00000000" "00000000" "00000014" // init, 0, 20 bytes
                                                    "3f800000" "40000000"             // 1.0f, density 2.0f
                                                    "00061a80" "00000780" "00000438"); // 400000, 1920, 1080
    EXPECT_EQ(record.toHex(), expected.toHex());
    H264StreamInfo info;
    // parseH264Init takes only the payload, without the header.
    ASSERT_TRUE(parseH264Init(record.mid(H264Record::HeaderSize), &info));
    EXPECT_EQ(info.density, 2.0f);
    EXPECT_EQ(info.width, 1920u);
    EXPECT_EQ(info.height, 1080u);
    // 19 bytes, one short of the 20-byte init payload, are refused.
    EXPECT_FALSE(parseH264Init(record.mid(H264Record::HeaderSize, 19), &info));
}

TEST(H264Record, PacketAndCloseRecordsCarryFlagsOrCodeAndThePayload)
{
    // Type 1 for a packet, the KeyFrame flag 2 and a length of 4, then the payload unchanged.
    EXPECT_EQ(h264PacketRecord("\x00\x00\x01\x65", 4, H264Record::KeyFrame).toHex(),
              QByteArray("00000001" "00000002" "00000004" "00000165"));
    // Type 2 for a close, code 3, and the message as UTF-8: "ü" is the two bytes c3bc, so the
    // length is 2.
    EXPECT_EQ(h264CloseRecord(3, QStringLiteral("ü")).toHex(), QByteArray("00000002" "00000003" "00000002" "c3bc"));
}

TEST(H264RecordReader, CutsRecordsOutOfPiecesOfAnySize)
{
    const QByteArray stream = h264Record(7, 9, "abcde") + h264Record(H264Record::Packet, 2, QByteArray())
        + h264CloseRecord(0, QStringLiteral("Stream stopped"));
    // Pieces of 1 byte, of 5 bytes cutting into a header, of exactly one header, of one byte past
    // it, and the whole stream at once.
    for (int piece : {1, 5, 12, 13, 1000}) {
        // The constructor's value bounds the payload length: 1024 here, while 100 refuses a length
        // of 101 below.
        H264RecordReader reader(1024);
        QList<H264Record> records;
        for (int offset = 0; offset < stream.size(); offset += piece) {
            reader.append(stream.mid(offset, piece));
            H264Record record;
            // One append can complete several records or none, so next is called until it stops
            // returning Ready.
            while (reader.next(&record) == H264RecordReader::Ready)
                records << record;
        }
        ASSERT_EQ(records.size(), 3) << "pieces of " << piece;
        EXPECT_EQ(records[0].type, 7u);
        EXPECT_EQ(records[0].flags, 9u);
        EXPECT_EQ(records[0].payload, QByteArray("abcde"));
        EXPECT_EQ(records[0].size(), 17);
        EXPECT_TRUE(records[1].payload.isEmpty());
        EXPECT_EQ(records[2].payload, QByteArray("Stream stopped"));
        EXPECT_EQ(reader.pendingBytes(), 0);
    }
}

TEST(H264RecordReader, RefusesNegativeAndOversizedLengthsBeforeWaitingForThem)
{
    H264RecordReader reader(100);
    H264Record record;
    // ffffffff read as a signed length is -1 and is refused at once, without waiting for payload
    // bytes.
    reader.append(QByteArray::fromHex("00000001" "00000000" "ffffffff"));
    EXPECT_EQ(reader.next(&record), H264RecordReader::NegativeLength);
    H264RecordReader small(100);
    small.append(QByteArray::fromHex("00000001" "00000000" "00000065"));
    // 0x65 is a 101-byte payload, one more than this reader's limit of 100, refused before any
    // payload arrives.
    EXPECT_EQ(small.next(&record), H264RecordReader::TooLarge);
}
