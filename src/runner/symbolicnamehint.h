#pragma once

#include "runner/runnerexport.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace Pravik {

class ScriptedObjectMap;

// Failed lookups name the real name the script's call resolved to; users wrote a symbolic
// name. These helpers find that symbolic name in the script source, around the line that
// made the call, and put it into the error text.
struct ScriptToken
{
    QString text;
    int line = 0;
};

// The script split at blanks, line ends, ",", ";", brackets and parentheses; a token ending
// in "." is joined with the one after it ("names." "okButton"). Lines count from 1.
PRAVIK_RUNNER_EXPORT QVector<ScriptToken> scriptTokens(const QString &script);

// The token after the call of functionName that the statement at line made: for Python and
// Ruby files the last such call at or before line, for every other file the first at or
// after it. Empty when there is none.
PRAVIK_RUNNER_EXPORT QString callArgumentToken(const QVector<ScriptToken> &tokens, const QString &fileName, int line,
                                               const QString &functionName);

// The scripted symbolic name that the call at fileName:line passed, when the map gives it
// the real name realName; empty otherwise.
PRAVIK_RUNNER_EXPORT QString symbolicNameHint(const QString &script, const QString &fileName, int line, const QString &functionName,
                                              const QString &realName, const ScriptedObjectMap &map);

// error with realName replaced by symbolicName, the hook's bare "not found" followed by
// " (symbolicName)", and every scripted symbolic name quoted as in real names (':name')
// written bare.
PRAVIK_RUNNER_EXPORT QString rewriteLookupError(const QString &error, const QString &realName, const QString &symbolicName,
                                                const QStringList &scriptedSymbolicNames);

} // namespace Pravik
