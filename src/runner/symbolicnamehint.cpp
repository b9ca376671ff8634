/*
 * Recovers the symbolic name a script passed to a failed object lookup, and rewrites the error
 * text with it. scriptTokens() splits the source into line-numbered tokens, and
 * callArgumentToken() picks the token after the call near the given line. symbolicNameHint()
 * accepts that token only when the object map holds the name and it maps to the same normalised
 * real name. rewriteLookupError() then writes the name into the message.
 */
#include "runner/symbolicnamehint.h"

#include "interpreter/scriptedobjectmap.h"
#include "objectmodel/objectname.h"

namespace Pravik {

namespace {

bool isSeparator(QChar c)
{
    switch (c.unicode()) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case ',':
    case ';':
    case '(':
    case ')':
    case '[':
    case ']':
        return true;
    default:
        return false;
    }
}

// When normalising fails, the name is returned unchanged, so such names compare as written.
QString normalisedName(const QString &name)
{
    const FunctionCallResult<QString> normalised = ObjectName::normalise(name);
    return normalised.failed() ? name : normalised.value();
}

// The interpreter resolves the strings ":okButton" and "names.okButton" through names.js just
// like the variable, so a quoted token in one of these spellings names the same object.
QString unquotedSymbolicName(const QString &token)
{
    // A token needs both quotes and at least one character between them. "\":ok\"" gives ":ok",
    // while "\"ok\"" stays quoted.
    if (token.size() < 3)
        return token;
    const QChar quote = token.front();
    if ((quote != QLatin1Char('"') && quote != QLatin1Char('\'')) || token.back() != quote)
        return token;
    const QString inner = token.mid(1, token.size() - 2);
    return inner.startsWith(QLatin1Char(':')) || inner.startsWith(QLatin1String("names.")) ? inner : token;
}

} // namespace

QVector<ScriptToken> scriptTokens(const QString &script)
{
    QVector<ScriptToken> raw;
    int line = 1;
    int start = -1;
    int startLine = 1;
    // The loop runs one step past the end, so a token that reaches the end of the script is still
    // closed.
    for (int i = 0; i <= script.size(); ++i) {
        const bool end = i == script.size();
        if (end || isSeparator(script.at(i))) {
            if (start >= 0) {
                const QString text = script.mid(start, i - start).trimmed();
                if (!text.isEmpty())
                    raw.append(ScriptToken{text, startLine});
                start = -1;
            }
            // A token keeps the line on which it started, even if later tokens fall on later
            // lines.
            if (!end && script.at(i) == QLatin1Char('\n'))
                ++line;
        } else if (start < 0) {
            start = i;
            startLine = line;
        }
    }

    QVector<ScriptToken> tokens;
    tokens.reserve(raw.size());
    for (int i = 0; i < raw.size(); ++i) {
        ScriptToken token = raw.at(i);
        // Only one following token is joined: "names." and "okButton" become "names.okButton". A
        // last token ending in "." stays as it is.
        if (token.text.endsWith(QLatin1Char('.')) && i + 1 < raw.size()) {
            token.text += raw.at(i + 1).text;
            ++i;
        }
        tokens.append(token);
    }
    return tokens;
}

QString callArgumentToken(const QVector<ScriptToken> &tokens, const QString &fileName, int line,
                          const QString &functionName)
{
    int found = -1;
    // Matching is by substring, so with functionName waitForObject a token "waitForObjectExists"
    // also matches.
    if (fileName.endsWith(QLatin1String("py")) || fileName.endsWith(QLatin1String("rb"))) {
        for (int i = tokens.size() - 1; i >= 0; --i) {
            if (tokens.at(i).line <= line && tokens.at(i).text.contains(functionName)) {
                found = i;
                break;
            }
        }
    } else {
        for (int i = 0; i < tokens.size(); ++i) {
            if (tokens.at(i).line >= line && tokens.at(i).text.contains(functionName)) {
                found = i;
                break;
            }
        }
    }
    // No match, or a match in the last token, gives an empty result.
    if (found < 0 || found + 1 >= tokens.size())
        return QString();
    return tokens.at(found + 1).text;
}

QString symbolicNameHint(const QString &script, const QString &fileName, int line, const QString &functionName,
                         const QString &realName, const ScriptedObjectMap &map)
{
    const QString candidate = callArgumentToken(scriptTokens(script), fileName, line, functionName);
    if (candidate.isEmpty())
        return QString();
    const QString symbolicName = ScriptedObjectMap::symbolicNameForToken(unquotedSymbolicName(candidate));
    // The candidate must be a name the map knows and must resolve to the same real name; otherwise
    // no hint is given.
    if (symbolicName.isEmpty() || !map.getScriptedSymbolicNames().contains(symbolicName))
        return QString();
    if (normalisedName(map.getScriptedRealName(symbolicName)) != normalisedName(realName))
        return QString();
    return symbolicName;
}

QString rewriteLookupError(const QString &error, const QString &realName, const QString &symbolicName,
                           const QStringList &scriptedSymbolicNames)
{
    QString text = error;
    // The hook's "not found" leaves the name to whoever shows the error, which shows the real
    // one: the script's own name goes beside it.
    const QString notFound = QStringLiteral("not found");
    // With symbolic name okButton, "not found: x" becomes "not found (okButton): x".
    if (text.startsWith(notFound) && !symbolicName.isEmpty())
        text.insert(notFound.size(), QStringLiteral(" (%1)").arg(symbolicName));
    // Every occurrence of the real name is replaced, even when symbolicName is empty.
    if (!realName.isEmpty())
        text.replace(realName, symbolicName);
    // For each scripted name, the quoted form "':okButton'" becomes the bare okButton.
    for (const QString &name : scriptedSymbolicNames)
        text.replace(QStringLiteral("':%1'").arg(name), name);
    return text;
}

} // namespace Pravik
