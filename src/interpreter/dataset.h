#pragma once

#include "interpreter/interpreterexport.h"
#include "shared/functioncallresult.h"

#include <QHash>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

namespace Pravik {

// One row of a dataset; fields are read by the names of the header row.
class PRAVIK_INTERPRETER_EXPORT DatasetRecord
{
public:
    DatasetRecord() = default;
    DatasetRecord(QSharedPointer<const QStringList> fieldNames, QStringList values, int lineNumber);

    const QStringList &fieldNames() const;
    const QStringList &values() const { return m_values; }
    bool hasField(const QString &name) const;
    // Empty when there is no such field (see hasField).
    QString field(const QString &name) const;
    // The line of the file the record starts on.
    int lineNumber() const { return m_lineNumber; }

private:
    QSharedPointer<const QStringList> m_fieldNames;
    QStringList m_values;
    int m_lineNumber = 0;
};

// A table of test data from a TSV or CSV file: the first row names the fields, every other
// row is one record with exactly as many fields. Fields may be quoted as RFC 4180 has it,
// in both formats ("a ""quoted"" word", line breaks inside quotes); a UTF-8 byte order mark
// is skipped; blank lines are left out. See docs/test-data.md.
class PRAVIK_INTERPRETER_EXPORT Dataset
{
public:
    enum class Format { Tsv, Csv };

    static constexpr qint64 MaximumFileSize = 256 * 1024 * 1024;

    // The format follows the extension: ".csv" is CSV, ".tsv" and ".txt" are TSV.
    static FunctionCallResult<Dataset> fromFile(const QString &fileName);
    static FunctionCallResult<Format> formatForFile(const QString &fileName);
    // sourceName names the text in errors ("file:line: ...").
    static FunctionCallResult<Dataset> fromText(const QString &text, Format format,
                                                const QString &sourceName = QString());

    // The text that reads back to this dataset; fields are quoted where they need it.
    QString toText(Format format) const;

    const QStringList &fieldNames() const;
    const QVector<DatasetRecord> &records() const { return m_records; }
    int size() const { return m_records.size(); }
    bool isEmpty() const { return m_records.isEmpty(); }

private:
    QSharedPointer<const QStringList> m_fieldNames;
    QVector<DatasetRecord> m_records;
};

} // namespace Pravik
