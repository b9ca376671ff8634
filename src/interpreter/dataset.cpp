/*
 * Parses delimited text into a Dataset and writes a Dataset back as text. fromFile checks the
 * file's extension, existence, kind and size, decodes it as UTF-8 and hands it to fromText.
 * fromText pulls rows from a RowReader: the first non-blank row becomes the header, which every
 * DatasetRecord shares through one QSharedPointer, and each later non-blank row must have as many
 * fields. RowReader keeps a position and a line counter over the text and stops at the first
 * malformed field, leaving a message in error(). toText quotes fields only where they need it, so
 * that fromText can read the result.
 */
#include "interpreter/dataset.h"

#include <QFile>
#include <QFileInfo>

namespace Pravik {

namespace {

// A function-local static gives fieldNames() something to return by reference when a
// default-constructed record or dataset has a null name list.
const QStringList &noFields()
{
    static const QStringList empty;
    return empty;
}

QChar separator(Dataset::Format format)
{
    return format == Dataset::Format::Csv ? QLatin1Char(',') : QLatin1Char('\t');
}

// Reads one row at a time; a row may run over several lines inside quotes.
class RowReader
{
public:
    // Only a reference to the text is kept, so the text must outlive the reader; fromText keeps
    // its argument alive for the whole parse.
    RowReader(const QString &text, QChar separator, const QString &sourceName)
        : m_text(text)
        , m_separator(separator)
        , m_sourceName(sourceName)
    {
        // Only one leading byte order mark is skipped, by starting the position at 1; a second one
        // stays part of the first field.
        if (m_text.startsWith(QChar(0xFEFF)))
            m_pos = 1;
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    int line() const { return m_line; }
    const QString &error() const { return m_error; }

    // False at the end of the text or on an error (see error()). A blank line gives an
    // empty row.
    bool readRow(QStringList &fields, int &startLine)
    {
        fields.clear();
        startLine = m_line;
        if (atEnd())
            return false;
        // A blank line still returns true, with an empty list, so callers can skip it and keep
        // reading; only the end of the text or an error returns false.
        if (atLineEnd()) {
            skipLineEnd();
            return true;
        }
        for (;;) {
            QString field;
            if (!readField(field))
                return false;
            fields.append(field);
            if (atEnd())
                return true;
            if (atLineEnd()) {
                skipLineEnd();
                return true;
            }
            // readField stops only at a separator, a line end or the end.
            ++m_pos;
        }
    }

private:
    bool atLineEnd() const
    {
        const QChar c = m_text.at(m_pos);
        return c == QLatin1Char('\n') || c == QLatin1Char('\r');
    }

    void skipLineEnd()
    {
        // CR LF counts as one line end, and a lone CR or LF as one as well, so the line counter
        // goes up by one for each.
        if (m_text.at(m_pos) == QLatin1Char('\r') && m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == QLatin1Char('\n'))
            ++m_pos;
        ++m_pos;
        ++m_line;
    }

    bool fail(const QString &message, int line)
    {
        m_error = m_sourceName.isEmpty() ? QStringLiteral("line %1: %2").arg(line).arg(message)
                                         : QStringLiteral("%1:%2: %3").arg(m_sourceName).arg(line).arg(message);
        return false;
    }

    bool readField(QString &field)
    {
        // An unquoted field is taken verbatim, blanks included, up to the separator or line end; a
        // quote inside it, as in ab"c, is an error.
        if (m_text.at(m_pos) != QLatin1Char('"')) {
            const int start = m_pos;
            while (m_pos < m_text.size() && m_text.at(m_pos) != m_separator && !atLineEnd()) {
                if (m_text.at(m_pos) == QLatin1Char('"'))
                    return fail(QStringLiteral("a quote inside an unquoted field; quote the whole field and double the quote"), m_line);
                ++m_pos;
            }
            field = m_text.mid(start, m_pos - start);
            return true;
        }
        // The line is saved before the field starts, so an unterminated quote is reported where it
        // opened rather than at the end of the text.
        const int openingLine = m_line;
        ++m_pos;
        for (;;) {
            if (atEnd())
                return fail(QStringLiteral("the quoted field opened here never ends"), openingLine);
            const QChar c = m_text.at(m_pos);
            if (c == QLatin1Char('"')) {
                // A doubled quote stands for one quote character, so "a ""b""" gives a "b".
                if (m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == QLatin1Char('"')) {
                    field.append(c);
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                // After a closing quote, only a separator, a line end or the end of the text may
                // follow; "ab"c fails here.
                if (atEnd() || m_text.at(m_pos) == m_separator || atLineEnd())
                    return true;
                return fail(QStringLiteral("text after the closing quote of a field"), m_line);
            }
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                // A line break inside quotes is part of the value, written as a line feed.
                skipLineEnd();
                // CR LF inside quotes becomes a single line feed, so the value does not depend on
                // the file's line endings.
                field.append(QLatin1Char('\n'));
                continue;
            }
            field.append(c);
            ++m_pos;
        }
    }

    const QString &m_text;
    QChar m_separator;
    QString m_sourceName;
    int m_pos = 0;
    int m_line = 1;
    QString m_error;
};

// Quotes are added only for a separator, a quote or a line break, and inner quotes are doubled; in
// CSV a,b becomes "a,b" and say "x" becomes "say ""x""". Empty values stay bare and are read back
// as nothing between two separators.
QString quoted(const QString &value, QChar separatorChar)
{
    const bool needsQuotes = value.isEmpty() ? false
                                             : value.contains(separatorChar) || value.contains(QLatin1Char('"'))
                                                   || value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'));
    if (!needsQuotes)
        return value;
    QString text = value;
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

DatasetRecord::DatasetRecord(QSharedPointer<const QStringList> fieldNames, QStringList values, int lineNumber)
    : m_fieldNames(std::move(fieldNames))
    , m_values(std::move(values))
    , m_lineNumber(lineNumber)
{
}

const QStringList &DatasetRecord::fieldNames() const
{
    return m_fieldNames ? *m_fieldNames : noFields();
}

bool DatasetRecord::hasField(const QString &name) const
{
    return fieldNames().contains(name);
}

QString DatasetRecord::field(const QString &name) const
{
    const int index = fieldNames().indexOf(name);
    // The index is checked against the values as well, because the constructor accepts any list,
    // not only one as long as the names.
    return index >= 0 && index < m_values.size() ? m_values.at(index) : QString();
}

const QStringList &Dataset::fieldNames() const
{
    return m_fieldNames ? *m_fieldNames : noFields();
}

FunctionCallResult<Dataset::Format> Dataset::formatForFile(const QString &fileName)
{
    // The suffix is the part after the last dot and is lowercased, so both DATA.CSV and a.tar.csv
    // are CSV.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("csv"))
        return Format::Csv;
    if (suffix == QLatin1String("tsv") || suffix == QLatin1String("txt"))
        return Format::Tsv;
    // The failure carries Tsv only as a placeholder value; callers check failed() first.
    return FunctionCallResult<Format>::failure(
        QStringLiteral("%1: unknown dataset format; the file must end in .tsv, .txt or .csv").arg(fileName), Format::Tsv);
}

FunctionCallResult<Dataset> Dataset::fromFile(const QString &fileName)
{
    const FunctionCallResult<Format> format = formatForFile(fileName);
    if (format.failed())
        return FunctionCallResult<Dataset>::failure(format.errorText());
    const QFileInfo info(fileName);
    if (!info.exists())
        return FunctionCallResult<Dataset>::failure(QStringLiteral("%1: no such file").arg(fileName));
    // A pipe or device could block the test forever.
    if (!info.isFile())
        return FunctionCallResult<Dataset>::failure(QStringLiteral("%1: not a regular file").arg(fileName));
    // The size is checked before readAll so that an oversized file is never loaded into memory.
    if (info.size() > MaximumFileSize)
        return FunctionCallResult<Dataset>::failure(
            QStringLiteral("%1: larger than %2 bytes").arg(fileName).arg(MaximumFileSize));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return FunctionCallResult<Dataset>::failure(QStringLiteral("%1: %2").arg(fileName, file.errorString()));
    // The file name becomes the source name, so errors read "file:line: message".
    return fromText(QString::fromUtf8(file.readAll()), format.value(), fileName);
}

FunctionCallResult<Dataset> Dataset::fromText(const QString &text, Format format, const QString &sourceName)
{
    // where ends in a colon so that it can be put directly before a line number in the messages
    // below.
    const QString where = sourceName.isEmpty() ? QString() : sourceName + QLatin1Char(':');
    RowReader reader(text, separator(format), sourceName);
    QStringList fields;
    int line = 0;

    // The header is the first row that is not blank.
    bool haveHeader = false;
    // Blank rows before the header are skipped. Running out of text without a reader error means
    // the text held no non-blank row at all.
    while (!haveHeader) {
        if (!reader.readRow(fields, line)) {
            if (!reader.error().isEmpty())
                return FunctionCallResult<Dataset>::failure(reader.error());
            return FunctionCallResult<Dataset>::failure(
                QStringLiteral("%1no header row naming the fields").arg(sourceName.isEmpty() ? QString() : where + QLatin1Char(' ')));
        }
        haveHeader = !fields.isEmpty();
    }
    // Blanks around a field name ("a, b") are layout, not part of the name.
    for (QString &name : fields)
        name = name.trimmed();
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).isEmpty())
            return FunctionCallResult<Dataset>::failure(
                QStringLiteral("%1%2: field %3 of the header row has no name").arg(where).arg(line).arg(i + 1));
        // indexOf finds the first occurrence, so a later duplicate is caught at its second
        // position; after trimming, a header of a, a names 'a' twice.
        if (fields.indexOf(fields.at(i)) != i)
            return FunctionCallResult<Dataset>::failure(
                QStringLiteral("%1%2: the header row names field '%3' twice").arg(where).arg(line).arg(fields.at(i)));
    }

    Dataset dataset;
    // One shared name list is built here and handed to every record, so field() resolves names
    // against the same list for each row.
    dataset.m_fieldNames = QSharedPointer<const QStringList>::create(fields);
    const int fieldCount = fields.size();
    while (reader.readRow(fields, line)) {
        // A row holding only "" has one empty field, not zero, so it is kept as a record; only
        // truly blank lines are dropped.
        if (fields.isEmpty())
            continue;
        // For example, a header of three names followed by a row of two gives "data.csv:5: 2
        // fields where the header row has 3".
        if (fields.size() != fieldCount)
            return FunctionCallResult<Dataset>::failure(QStringLiteral("%1%2: %3 fields where the header row has %4")
                                                            .arg(where)
                                                            .arg(line)
                                                            .arg(fields.size())
                                                            .arg(fieldCount));
        dataset.m_records.append(DatasetRecord(dataset.m_fieldNames, fields, line));
    }
    // The loop ends either at the end of the text or at a malformed field; only error() tells the
    // two apart.
    if (!reader.error().isEmpty())
        return FunctionCallResult<Dataset>::failure(reader.error());
    return dataset;
}

QString Dataset::toText(Format format) const
{
    const QChar separatorChar = separator(format);
    // Each row ends in CR LF, which the reader accepts as a single line end.
    const auto row = [separatorChar](const QStringList &values) {
        QStringList cells;
        cells.reserve(values.size());
        for (const QString &value : values)
            cells.append(quoted(value, separatorChar));
        // A row of one empty field would read back as a blank line.
        if (values.size() == 1 && values.first().isEmpty())
            return QStringLiteral("\"\"\r\n");
        return cells.join(separatorChar) + QLatin1String("\r\n");
    };
    // The header row is written even when there are no records, so the field names survive a round
    // trip.
    QString text = row(fieldNames());
    // A first name that itself starts with a byte order mark keeps it only behind another.
    if (text.startsWith(QChar(0xFEFF)))
        text.prepend(QChar(0xFEFF));
    for (const DatasetRecord &record : m_records)
        text += row(record.values());
    return text;
}

} // namespace Pravik
