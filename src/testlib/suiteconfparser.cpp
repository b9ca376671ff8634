/*
 * Parses a suite configuration of KEY=value lines into entries with their line numbers, collecting
 * one error per bad line instead of stopping. parse() trims each line, skips blank lines and #
 * comments, checks the key with isValidKey(), unquotes a value that begins with a quote and
 * rejects a key seen before. splitWords() and splitList() break a value further into
 * space-separated words, where quotes group, and into comma-separated items.
 */
#include "testlib/suiteconfparser.h"

#include <QHash>

namespace Pravik {

namespace {

// Reads a quoted value starting at text[0] == '"'; false with a reason when malformed.
bool unquote(const QString &text, QString *value, QString *reason)
{
    QString result;
    // Starting at 1 skips the opening quote; for "a\"b" the loop yields a"b and stops at the final
    // quote.
    int i = 1;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"'))
            break;
        if (c != QLatin1Char('\\')) {
            result += c;
            continue;
        }
        // A backslash as the last character leaves i at the end, which the check below reports as
        // a missing closing quote.
        if (++i >= text.size())
            break;
        const QChar escaped = text.at(i);
        if (escaped == QLatin1Char('"') || escaped == QLatin1Char('\\'))
            result += escaped;
        else if (escaped == QLatin1Char('n'))
            result += QLatin1Char('\n');
        else if (escaped == QLatin1Char('t'))
            result += QLatin1Char('\t');
        else {
            *reason = QStringLiteral("unknown escape \"\\%1\" in a quoted value").arg(escaped);
            return false;
        }
    }
    if (i >= text.size()) {
        *reason = QStringLiteral("the quoted value has no closing quote");
        return false;
    }
    // Only whitespace may follow, so "x" # note is rejected rather than read as a value with a
    // comment.
    if (!text.mid(i + 1).trimmed().isEmpty()) {
        *reason = QStringLiteral("text after the closing quote");
        return false;
    }
    *value = result;
    return true;
}

} // namespace

bool SuiteConfParser::isValidKey(const QString &key)
{
    if (key.isEmpty())
        return false;
    for (const QChar c : key) {
        const ushort u = c.unicode();
        // Only ASCII letters, digits and _ . - @ / pass; a key with a space inside, such as "A B",
        // fails.
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')
                        || u == '_' || u == '.' || u == '-' || u == '@' || u == '/';
        if (!ok)
            return false;
    }
    return true;
}

SuiteConfParser::Result SuiteConfParser::parse(const QByteArray &data, const QString &path)
{
    Result result;
    QHash<QString, int> firstLine;
    // Some editors start UTF-8 files with a byte order mark.
    const QList<QByteArray> lines = (data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data).split('\n');
    for (int index = 0; index < lines.size(); ++index) {
        const int lineNumber = index + 1;
        // trimmed() also removes a trailing carriage return, so lines ending in CRLF parse like
        // lines ending in LF.
        const QString line = QString::fromUtf8(lines.at(index)).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        auto error = [&](const QString &reason) {
            // Errors read path:line: reason, with the 1-based line number.
            result.errors << QStringLiteral("%1:%2: %3").arg(path).arg(lineNumber).arg(reason);
        };
        // The first = splits the line, so a=b=c gives key a and value b=c.
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            error(QStringLiteral("expected KEY=value"));
            continue;
        }
        const QString key = line.left(equals).trimmed();
        if (!isValidKey(key)) {
            // Only the first 60 characters are echoed, so one long bad line does not flood the
            // message.
            error(QStringLiteral("\"%1\" is not a valid key").arg(key.left(60)));
            continue;
        }
        QString value = line.mid(equals + 1).trimmed();
        // An unquoted value is kept as written after trimming; quoting is the only way to keep
        // leading or trailing spaces or to write a newline or tab.
        if (value.startsWith(QLatin1Char('"'))) {
            QString reason;
            QString unquoted;
            if (!unquote(value, &unquoted, &reason)) {
                error(QStringLiteral("%1: %2").arg(key, reason));
                continue;
            }
            value = unquoted;
        }
        // The first occurrence wins and later ones are errors. A line that failed earlier never
        // records its key, so a later valid line with that key is not counted as a duplicate.
        const auto previous = firstLine.constFind(key);
        if (previous != firstLine.constEnd()) {
            error(QStringLiteral("%1 is given twice (first on line %2)").arg(key).arg(*previous));
            continue;
        }
        firstLine.insert(key, lineNumber);
        result.entries.push_back(SuiteConfEntry{key, value, lineNumber});
    }
    return result;
}

QStringList SuiteConfParser::splitWords(const QString &text)
{
    QStringList words;
    QString current;
    bool quoted = false;
    for (const QChar c : text) {
        // Quotes toggle grouping and are dropped, so a "b c" d gives a, b c and d; an empty pair
        // "" adds no word.
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c.isSpace() && !quoted) {
            if (!current.isEmpty())
                words << current;
            current.clear();
        } else
            current += c;
    }
    if (!current.isEmpty())
        words << current;
    return words;
}

QStringList SuiteConfParser::splitList(const QString &value)
{
    QStringList items;
    // Items are trimmed and empty ones dropped, so "a, ,b," gives a and b.
    for (const QString &item : value.split(QLatin1Char(','))) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            items << trimmed;
    }
    return items;
}

} // namespace Pravik
