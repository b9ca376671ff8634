/*
 * Converts object names between notations. realNameOf parses script notation, objects such as
 * {type: "QPushButton", text: "OK"}, into real-name text such as {type='QPushButton' text='OK'}.
 * proposedSymbolicName derives a ":label_type" name from real-name text, using topLevelValues and
 * identifierPart. Reader is a single-pass parser with one cursor: nested objects recurse under a
 * depth limit, and the first error aborts the result. isScriptNotation tells the two notations
 * apart by the separator after the first property name.
 */
#include "spy/namenotation.h"

#include <QMap>

namespace Pravik::Spy::NameNotation {

namespace {

// Longest label or type part identifierPart returns.
constexpr int kMaximumLabel = 40;
// Deeper nesting than any window hierarchy a name describes.
constexpr int kMaximumDepth = 32;

// A value of a real name: single quotes, with the escapes real names use.
QString quoted(const QString &text)
{
    QString out = QStringLiteral("'");
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '\'': out += QLatin1String("\\'"); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        // Only a colon in the first position is escaped: ":x" becomes '\:x', while "a:b" stays
        // 'a:b'.
        case ':': out += i == 0 ? QStringLiteral("\\:") : QStringLiteral(":"); break;
        default: out += c;
        }
    }
    return out + QLatin1Char('\'');
}

// Reads JavaScript object notation, one value at a time, into real-name text.
class Reader
{
public:
    explicit Reader(const QString &text)
        : m_text(text)
    {
    }

    QString object(QString *error)
    {
        // Example: "{a:1} x" parses the object, then fails with "unexpected 'x' after the name at
        // column 7".
        const QString name = readObject(0);
        skipBlanks();
        if (m_error.isEmpty() && m_pos < m_text.size())
            fail(QStringLiteral("unexpected '%1' after the name").arg(m_text.at(m_pos)));
        *error = m_error;
        return m_error.isEmpty() ? name : QString();
    }

private:
    void fail(const QString &reason)
    {
        // Only the first failure is kept, so fails raised while the parse unwinds cannot overwrite
        // the position of the real problem. Columns count from 1.
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 at column %2").arg(reason).arg(m_pos + 1);
    }
    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }
    bool take(QChar c)
    {
        // take skips blanks itself, so callers need not do it first.
        skipBlanks();
        if (m_pos < m_text.size() && m_text.at(m_pos) == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    QString word()
    {
        // Letters and digits count by Unicode category, plus '_' and '$'. An empty result means
        // the cursor is on none of these.
        const int start = m_pos;
        while (m_pos < m_text.size()
               && (m_text.at(m_pos).isLetterOrNumber() || m_text.at(m_pos) == QLatin1Char('_') || m_text.at(m_pos) == QLatin1Char('$')))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }
    QString string(QChar quote)
    {
        QString value;
        while (m_pos < m_text.size() && m_text.at(m_pos) != quote) {
            QChar c = m_text.at(m_pos++);
            if (c == QLatin1Char('\\') && m_pos < m_text.size()) {
                c = m_text.at(m_pos++);
                if (c == QLatin1Char('n')) {
                    c = QLatin1Char('\n');
                } else if (c == QLatin1Char('t')) {
                    c = QLatin1Char('\t');
                } else if (c == QLatin1Char('r')) {
                    c = QLatin1Char('\r');
                } else if (c == QLatin1Char('u')) {
                    bool ok = false;
                    const int code = m_text.mid(m_pos, 4).toInt(&ok, 16);
                    if (!ok || m_pos + 4 > m_text.size()) {
                        fail(QStringLiteral("\\u needs four hexadecimal digits"));
                        return QString();
                    }
                    c = QChar(code);
                    m_pos += 4;
                }
            }
            value += c;
        }
        if (!take(quote))
            fail(QStringLiteral("the text has no closing %1").arg(quote));
        return value;
    }
    // A property's value as it goes after "key=" or "key~=" in the real name.
    QString value(int depth, bool *pattern)
    {
        skipBlanks();
        *pattern = false;
        if (m_pos >= m_text.size()) {
            fail(QStringLiteral("a value is missing"));
            return QString();
        }
        const QChar c = m_text.at(m_pos);
        if (c == QLatin1Char('{'))
            return readObject(depth + 1);
        // A quoted string is decoded and then requoted by quoted(), so "it's" becomes 'it\'s'
        // whichever quote the script used.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            ++m_pos;
            return quoted(string(c));
        }
        if (c == QLatin1Char('/')) {
            ++m_pos;
            QString regex;
            // A backslash and the character after it are copied together. So \/ stays in the
            // expression without closing it, and the expression's own escapes reach it unchanged.
            while (m_pos < m_text.size() && m_text.at(m_pos) != QLatin1Char('/')) {
                if (m_text.at(m_pos) == QLatin1Char('\\') && m_pos + 1 < m_text.size())
                    regex += m_text.at(m_pos++);
                regex += m_text.at(m_pos++);
            }
            if (!take(QLatin1Char('/'))) {
                fail(QStringLiteral("the regular expression has no closing /"));
                return QString();
            }
            const QString flags = word();
            // Only the i flag has an effect, as a leading (?i); other flags are read and dropped.
            // Example: /ok/i gives '(?i)ok' with pattern set, so the key is written with ~=.
            if (flags.contains(QLatin1Char('i')))
                regex.prepend(QLatin1String("(?i)"));
            *pattern = true;
            return quoted(regex);
        }
        if (c == QLatin1Char('-') || c.isDigit()) {
            const int start = m_pos++;
            while (m_pos < m_text.size() && (m_text.at(m_pos).isDigit() || m_text.at(m_pos) == QLatin1Char('.')))
                ++m_pos;
            bool ok = false;
            const double number = m_text.mid(start, m_pos - start).toDouble(&ok);
            if (!ok) {
                fail(QStringLiteral("'%1' is no number").arg(m_text.mid(start, m_pos - start)));
                return QString();
            }
            return quoted(QString::number(number, 'g', 17));
        }
        const int start = m_pos;
        const QString name = word();
        // true and false become quoted text; any other bare word, such as a variable name, is an
        // error.
        if (name == QLatin1String("true") || name == QLatin1String("false"))
            return quoted(name);
        // The cursor goes back so that the error's column points at the start of the word.
        m_pos = start;
        if (name.isEmpty())
            fail(QStringLiteral("unexpected '%1'").arg(c));
        else
            fail(QStringLiteral("'%1' is a variable (a name of names.js?): write its object in its place").arg(name));
        return QString();
    }
    QString readObject(int depth)
    {
        // The top level is depth 0 and each nested object adds 1, so the 33rd nested level fails.
        if (depth > kMaximumDepth) {
            fail(QStringLiteral("names nest too deep"));
            return QString();
        }
        if (!take(QLatin1Char('{'))) {
            fail(QStringLiteral("a name starts with {"));
            return QString();
        }
        // "type" leads, as in the real names the spy shows; the rest keep their order.
        QString type;
        QStringList properties;
        // Ends on the first error or on '}', which take consumes.
        while (m_error.isEmpty() && !take(QLatin1Char('}'))) {
            skipBlanks();
            if (m_pos >= m_text.size()) {
                fail(QStringLiteral("the name has no closing }"));
                break;
            }
            QString key;
            if (m_pos < m_text.size() && (m_text.at(m_pos) == QLatin1Char('"') || m_text.at(m_pos) == QLatin1Char('\''))) {
                const QChar quote = m_text.at(m_pos++);
                key = string(quote);
            } else {
                key = word();
            }
            // A quoted key may be any text without a space; an unquoted key is a word, and it is
            // empty when the cursor is on no word character.
            if (key.isEmpty() || key.contains(QLatin1Char(' '))) {
                fail(QStringLiteral("a property name is missing"));
                break;
            }
            if (!take(QLatin1Char(':'))) {
                fail(QStringLiteral("':' must follow '%1'").arg(key));
                break;
            }
            bool pattern = false;
            const QString text = value(depth, &pattern);
            const QString property = key + (pattern ? QStringLiteral("~=") : QStringLiteral("=")) + text;
            // A plain type is held apart and put first, and a later plain type replaces an earlier
            // one. A pattern type stays in order with the others. Example: {text: 'OK', type:
            // 'QPushButton'} gives {type='QPushButton' text='OK'}.
            if (key == QLatin1String("type") && !pattern)
                type = property;
            else
                properties.append(property);
            skipBlanks();
            // A comma right before the closing brace is accepted, so "{a:1,}" parses.
            if (m_pos >= m_text.size())
                fail(QStringLiteral("the name has no closing }"));
            else if (!take(QLatin1Char(',')) && m_text.at(m_pos) != QLatin1Char('}'))
                fail(QStringLiteral("',' or '}' must follow the value of '%1'").arg(key));
        }
        // A failed object yields an empty string, and so does every object it is nested in.
        if (!m_error.isEmpty())
            return QString();
        if (!type.isEmpty())
            properties.prepend(type);
        return QLatin1Char('{') + properties.join(QLatin1Char(' ')) + QLatin1Char('}');
    }

    const QString m_text;
    int m_pos = 0;
    QString m_error;
};

// The top-level properties of a real name, their values unquoted; nested names are skipped.
QMap<QString, QString> topLevelValues(const QString &realName)
{
    QMap<QString, QString> values;
    // indexOf gives -1 without a brace, which makes pos 0, so text without '{' yields an empty
    // map.
    int pos = realName.indexOf(QLatin1Char('{')) + 1;
    if (pos <= 0)
        return values;
    while (pos < realName.size()) {
        while (pos < realName.size() && realName.at(pos).isSpace())
            ++pos;
        // Each key runs from the cursor to the next '='. A '~' is removed, so text~='x' is read
        // under text.
        const int equals = realName.indexOf(QLatin1Char('='), pos);
        if (equals < 0)
            break;
        const QString key = realName.mid(pos, equals - pos).remove(QLatin1Char('~'));
        pos = equals + 1;
        if (pos < realName.size() && realName.at(pos) == QLatin1Char('\'')) {
            QString value;
            // Backslashes are dropped and the character after each is kept, so 'O\'K' gives O'K.
            // The increment after the loop steps over the closing quote.
            for (++pos; pos < realName.size() && realName.at(pos) != QLatin1Char('\''); ++pos) {
                if (realName.at(pos) == QLatin1Char('\\') && pos + 1 < realName.size())
                    ++pos;
                value += realName.at(pos);
            }
            ++pos;
            // A key that appears twice keeps its last value.
            values.insert(key, value);
        } else if (pos < realName.size() && realName.at(pos) == QLatin1Char('{')) {
            // A nested name is skipped by counting braces outside quotes, with a backslash
            // skipping the next character. It adds no entry.
            int depth = 0;
            bool inQuote = false;
            for (; pos < realName.size(); ++pos) {
                const QChar c = realName.at(pos);
                if (c == QLatin1Char('\\')) {
                    ++pos;
                } else if (c == QLatin1Char('\'')) {
                    inQuote = !inQuote;
                } else if (!inQuote && c == QLatin1Char('{')) {
                    ++depth;
                } else if (!inQuote && c == QLatin1Char('}') && --depth == 0) {
                    ++pos;
                    break;
                }
            }
        } else {
            // A bare value is skipped up to the next blank or '}' and is not stored.
            while (pos < realName.size() && !realName.at(pos).isSpace() && realName.at(pos) != QLatin1Char('}'))
                ++pos;
        }
    }
    return values;
}

// Letters and digits of text (ASCII, at most kMaximumLabel), anything else as one '_'.
QString identifierPart(const QString &text)
{
    QString part;
    for (const QChar c : text) {
        // The size is checked before appending, so the result never exceeds kMaximumLabel.
        if (part.size() >= kMaximumLabel)
            break;
        // Example: "Save as..." gives "Save_as". Each run of other characters becomes one '_',
        // none is added at the start, and a trailing one is chopped below. Non-ASCII letters count
        // as separators.
        if (c.isLetterOrNumber() && c.unicode() < 128)
            part.append(c);
        else if (!part.isEmpty() && !part.endsWith(QLatin1Char('_')))
            part.append(QLatin1Char('_'));
    }
    while (part.endsWith(QLatin1Char('_')))
        part.chop(1);
    return part;
}

} // namespace

bool isScriptNotation(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(QLatin1Char('{')))
        return false;
    // The first property's name, then ':' in script notation or '=' in a real name.
    for (int i = 1; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        // "{type:'X'}" is script notation and "{type='X'}" is not. Text with neither separator, or
        // not starting with '{' once trimmed, is not script notation either.
        if (c == QLatin1Char(':'))
            return true;
        if (c == QLatin1Char('=') || c == QLatin1Char('~'))
            return false;
    }
    return false;
}

QString realNameOf(const QString &scriptNotation, QString *error)
{
    // Trimming comes first, so error columns count from the first non-blank character.
    return Reader(scriptNotation.trimmed()).object(error);
}

QString proposedSymbolicName(const QString &realName)
{
    const QMap<QString, QString> values = topLevelValues(realName);
    QString label;
    // The first key, in this order, whose value leaves a non-empty identifier gives the label.
    for (const char *key : {"text", "title", "name", "objectName"}) {
        label = identifierPart(values.value(QLatin1String(key)));
        if (!label.isEmpty())
            break;
    }
    QString type = identifierPart(values.value(QStringLiteral("type")));
    if (type.isEmpty())
        type = QStringLiteral("Object");
    // Example: {type='QPushButton' text='Save as...'} gives ":Save_as_QPushButton". A name with
    // neither a label nor a type gives ":Object".
    return QLatin1Char(':') + (label.isEmpty() ? type : label + QLatin1Char('_') + type);
}

} // namespace Pravik::Spy::NameNotation
