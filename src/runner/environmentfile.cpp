/*
 * Reads an environment file into a key-sorted map in one pass over its text. The constructor opens
 * the file and hands its UTF-8 text to parse. parse skips blanks and comment lines, splits each
 * entry at "=", expands the value's references through lookup and stores the result. The first
 * error stops parse with errorText set, and the entries already stored are kept. lookup resolves a
 * name from the entries parsed so far first, then from the process environment.
 */
#include "runner/environmentfile.h"

#include "shared/referenceexpansion.h"

#include <QFile>

namespace Pravik {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

EnvironmentFile::EnvironmentFile(const QString &path, bool splitValues)
    : m_path(path)
    , m_splitValues(splitValues)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_errorText = QStringLiteral("Couldn't open '%1' for reading.").arg(path);
        return;
    }
    parse(QString::fromUtf8(file.readAll()));
}

void EnvironmentFile::parse(const QString &text)
{
    const int length = text.size();
    int position = 0;
    // Counts entries rather than lines of the file: comment and empty lines are left out.
    int line = 1;
    int entryStart = 0;
    while (position < length) {
        const QChar c = text.at(position);
        if (isBlank(c) || c == QLatin1Char('\n')) {
            ++position;
            continue;
        }
        if (c == QLatin1Char('#')) {
            // A comment that runs to the end of the file ends the parse without an error.
            const int lineEnd = text.indexOf(QLatin1Char('\n'), position);
            if (lineEnd < 0)
                return;
            position = lineEnd + 1;
            continue;
        }

        // The key ends at a blank or at "=". A key may be empty: a line "= x" stores x under the
        // empty key.
        const int keyStart = position;
        while (position < length && !isBlank(text.at(position)) && text.at(position) != QLatin1Char('='))
            ++position;
        const QString key = text.mid(keyStart, position - keyStart);
        while (position < length && isBlank(text.at(position)))
            ++position;
        // This also covers a key that stands at the very end of the text, with no "=" and no
        // value.
        if (position == length) {
            m_errorText = m_path + QLatin1String(": Unexpected end of file (key without a value)");
            return;
        }
        // The column counts from the start of the entry: for "FOO bar" on the first line,
        // blank-skipping stops at "b", which is column 5.
        if (text.at(position) != QLatin1Char('=')) {
            m_errorText = QStringLiteral("%1: Syntax error in line %2, column %3. Expected '='")
                              .arg(m_path)
                              .arg(line)
                              .arg(position - entryStart + 1);
            return;
        }
        ++position;
        while (position < length && isBlank(text.at(position)))
            ++position;

        // The value runs to the end of the line and keeps trailing blanks and any "#", so a
        // comment cannot follow a value on the same line.
        int valueEnd = text.indexOf(QLatin1Char('\n'), position);
        if (valueEnd < 0)
            valueEnd = length;
        QString value = text.mid(position, valueEnd - position);
        // The number is saved before it advances, so an expansion error names the entry's own
        // line.
        const int valueLine = line;
        position = valueEnd;
        // Only a newline that was consumed advances the count and the entry start. A last line
        // without a newline leaves both unchanged.
        if (position < length) {
            ++position;
            ++line;
            entryStart = position;
        }

        // Expansion happens before insertion, so a value sees only earlier entries. "PATH =
        // /opt/bin:$(PATH)" takes PATH from the runner's environment unless an earlier line set
        // it. A repeated key replaces the earlier value.
        if (!expandReferences(value)) {
            m_errorText = QStringLiteral("%1: Value of '%2' in line %3 grows beyond %4 characters when its "
                                         "references are expanded")
                              .arg(m_path, key)
                              .arg(valueLine)
                              .arg(maxExpandedReferenceLength);
            return;
        }
        // With splitting, "a  b" becomes [a, b] because empty parts are dropped, and an empty
        // value becomes an empty list. Without splitting the list holds the single value, even
        // when that value is empty.
        m_entries.insert(key, m_splitValues ? value.split(QLatin1Char(' '), Qt::SkipEmptyParts)
                                            : QStringList(value));
    }
}

QString EnvironmentFile::lookup(const QString &name) const
{
    const auto entry = m_entries.constFind(name);
    // A name with no entry, or whose split value is empty, falls through to the environment. A
    // variable that is not set there gives an empty string.
    if (entry != m_entries.cend() && !entry->isEmpty())
        return entry->constFirst();
    return QString::fromLocal8Bit(qgetenv(name.toLocal8Bit().constData()));
}

bool EnvironmentFile::expandReferences(QString &value) const
{
    return Pravik::expandReferences(
        value, [this](const QString &name) { return lookup(name); }, DoubleDollar::Literal);
}

} // namespace Pravik
