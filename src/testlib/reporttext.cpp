/*
 * Two filters over report text: xmlSafe for XML output and terminalLine for console lines. Each
 * walks the string one UTF-16 unit at a time and builds a new string, reserved at the input's
 * size.
 */
#include "testlib/reporttext.h"

namespace Pravik::ReportText {

QString xmlSafe(const QString &text)
{
    QString result;
    result.reserve(text.size());
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        // A high surrogate followed by a low one is copied as a pair. A lone surrogate falls
        // outside every allowed range below, because those stop at 0xD7FF, so it becomes U+FFFD.
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            result += c;
            result += text.at(++i);
            continue;
        }
        // Tab, line feed, carriage return and the rest of the BMP from 0x20 are allowed, except
        // surrogates and U+FFFE and U+FFFF.
        const bool allowed = (u >= 0x20 && u <= 0xD7FF) || u == 0x9 || u == 0xA || u == 0xD
                             || (u >= 0xE000 && u <= 0xFFFD);
        result += allowed ? c : QChar(0xFFFD);
    }
    return result;
}

QString terminalLine(const QString &text)
{
    QString result;
    result.reserve(text.size());
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const ushort u = text.at(i).unicode();
        // A CRLF is a single break: the CR is skipped and the LF gives the one " | ".
        if (u == '\r' && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
            continue;
        // C0 controls, DEL and C1 controls appear as \x and two hex digits; ESC (0x1B) gives
        // "\x1b".
        if (u == '\n' || u == '\r')
            result += QLatin1String(" | ");
        else if (u == '\t')
            result += QLatin1Char(' ');
        else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            result += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            result += text.at(i);
    }
    return result;
}

} // namespace Pravik::ReportText
