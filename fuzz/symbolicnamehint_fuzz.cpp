// The tokenizer and call finder of the symbolic-name hint, fed arbitrary script text, and the
// error rewriting fed arbitrary error texts.

#include "runner/symbolicnamehint.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the statement line and the kind of file.
    const int line = data[0] & 0x3f;
    const QString fileName = (data[0] & 0x40) ? QStringLiteral("test.py") : QStringLiteral("test.js");
    const QString script = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), static_cast<int>(size - 1));

    const QVector<Pravik::ScriptToken> tokens = Pravik::scriptTokens(script);
    const int lines = script.count(QLatin1Char('\n')) + 1;
    int previousLine = 1;
    for (const Pravik::ScriptToken &token : tokens) {
        if (token.text.isEmpty() || token.text != token.text.trimmed())
            __builtin_trap();
        if (token.line < previousLine || token.line > lines)
            __builtin_trap();
        for (const QChar c : token.text) {
            if (QStringLiteral(",;()[]\n\r\t ").contains(c))
                __builtin_trap();
        }
        previousLine = token.line;
    }
    const QString candidate = Pravik::callArgumentToken(tokens, fileName, line, QStringLiteral("waitForObject"));
    bool listed = candidate.isEmpty();
    for (const Pravik::ScriptToken &token : tokens)
        listed = listed || token.text == candidate;
    if (!listed)
        __builtin_trap();

    // Every replacement shortens the text, so an error that names the real name always changes.
    const QString realName = QStringLiteral("{type='X'}");
    const QString rewritten =
        Pravik::rewriteLookupError(script, realName, QStringLiteral("x"), {QStringLiteral("x"), QStringLiteral("y")});
    if (rewritten.size() > script.size() || (script.contains(realName) && rewritten.size() >= script.size()))
        __builtin_trap();
    return 0;
}
