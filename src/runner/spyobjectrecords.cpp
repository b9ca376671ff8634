/*
 * Decodes a spyObjects answer into child records: name, text and two byte flags per record, read
 * until the stream ends. Any short read fails the whole result and names the record by its 1-based
 * position.
 */
#include "runner/spyobjectrecords.h"

#include <QDataStream>

namespace Pravik {

FunctionCallResult<QVector<SpyObjectRecord>> readSpyObjectRecords(const QByteArray &data)
{
    QDataStream stream(data);
    stream.setVersion(3);
    QVector<SpyObjectRecord> records;
    while (!stream.atEnd()) {
        SpyObjectRecord record;
        quint8 hasChildren = 0;
        quint8 highlightable = 0;
        stream >> record.name >> record.text >> hasChildren >> highlightable;
        // Three complete records followed by a partial one fail as "child record 4".
        if (stream.status() != QDataStream::Ok)
            return FunctionCallResult<QVector<SpyObjectRecord>>::failure(
                QStringLiteral("child record %1 is cut short").arg(records.size() + 1));
        record.hasChildren = hasChildren != 0;
        record.highlightable = highlightable != 0;
        records.append(record);
    }
    return FunctionCallResult<QVector<SpyObjectRecord>>(records);
}

} // namespace Pravik
