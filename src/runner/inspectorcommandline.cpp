#include "runner/inspectorcommandline.h"

#include <QDebug>

namespace Pravik {

namespace {

// The character of a \x or \u escape whose digits start at position; -1 when fewer than
// digitCount hexadecimal digits follow.
int escapedCode(const QString &line, int position, int digitCount)
{
    if (position + digitCount > line.size())
        return -1;
    int code = 0;
    for (int i = position; i < position + digitCount; ++i) {
        const ushort c = line.at(i).unicode();
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        // One non-hex character fails the whole escape; the caller then keeps the escape letter
        // and the digits stay as plain text.
        if (digit < 0)
            return -1;
        // Digits build the value most significant first, so "4a" gives 4*16+10 = 74.
        code = code * 16 + digit;
    }
    return code;
}

bool isBlank(QChar c)
{
    // Line feed is not a blank, so a line feed inside the line stays part of the word.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

} // namespace

QStringList parseInspectorCommandLine(const QString &line)
{
    QStringList words;
    QString word;
    bool quoted = false;
    // Empty words are dropped here, so runs of blanks and an empty pair of quotes give no word.
    const auto endWord = [&] {
        if (!word.isEmpty())
            words.append(word);
        word.clear();
    };

    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('\\')) {
            // A backslash as the last character stops parsing; the word collected so far is still
            // kept by the final endWord.
            if (i + 1 >= line.size()) {
                qWarning("Unknown escape sequence \\");
                break;
            }
            const QChar next = line.at(++i);
            switch (next.unicode()) {
            case '\\':
                word += QLatin1Char('\\');
                break;
            case 'n':
                word += QLatin1Char('\n');
                break;
            case 't':
                word += QLatin1Char('\t');
                break;
            case '"':
                word += QLatin1Char('"');
                break;
            case '.':
                // Child lines write the dots of names so.
                word += QLatin1Char('.');
                break;
            case 'x':
            case 'u': {
                const int digitCount = next == QLatin1Char('x') ? 2 : 4;
                const int code = escapedCode(line, i + 1, digitCount);
                if (code < 0) {
                    if (next == QLatin1Char('x'))
                        qWarning("Unknown \\x escape sequence");
                    else
                        qWarning("Unknown \\u escape sequence");
                    word += next;
                    break;
                }
                word += QChar(code);
                i += digitCount;
                break;
            }
            default:
                qWarning().noquote() << QStringLiteral("Unknown escape sequence \\%1").arg(next);
                word += next;
                break;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            // Quotes only switch the state and never become part of the word; an unclosed quote
            // runs to the end of the line.
            quoted = !quoted;
            continue;
        }
        if (!quoted && isBlank(c)) {
            endWord();
            continue;
        }
        word += c;
    }
    // Flushes the last word, also when a quote was left open.
    endWord();
    return words;
}

QString escapeInspectorText(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (c == QLatin1Char('\\'))
            escaped += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            escaped += QLatin1String("\\t");
        else if (code < 0x20 || code == 0x7f)
            escaped += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
        else if (code > 0x7f && !c.isSurrogate() && !c.isPrint())
            escaped += QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}

} // namespace Pravik
