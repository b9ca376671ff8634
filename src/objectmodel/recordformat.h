#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

namespace Pravik {

// Version of our own record layouts (class, namespace and member records). The records
// carry no header: both sides agree on this number and on the data-stream version below.
constexpr int RecordFormatVersion = 3;
constexpr QDataStream::Version RecordStreamVersion = QDataStream::Qt_5_15;

// A stream that appends records to bytes, with the fixed data-stream version.
inline void prepareRecordStream(QDataStream &stream)
{
    stream.setVersion(RecordStreamVersion);
    stream.setByteOrder(QDataStream::BigEndian);
}

} // namespace Pravik

namespace Pravik {

// The records one after another, as readers take them until the bytes end.
template<typename Range>
QByteArray writeRecords(const Range &records)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    prepareRecordStream(stream);
    for (const auto &record : records)
        record->writeObject(stream);
    return bytes;
}

} // namespace Pravik
