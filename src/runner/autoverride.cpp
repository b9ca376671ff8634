/*
 * Turns --aut tokens into one override string, quoting any token that holds a blank for the
 * startapp mode.
 */
#include "runner/autoverride.h"

namespace Pravik {

QString autOverrideText(const QStringList &tokens)
{
    return tokens.join(QLatin1Char(' '));
}

QString startAppAutOverrideText(const QStringList &tokens)
{
    QStringList quoted;
    quoted.reserve(tokens.size());
    for (const QString &token : tokens) {
        // Only a blank triggers quoting, so the token a b becomes "a b".
        if (token.contains(QLatin1Char(' ')))
            quoted << QLatin1Char('"') + token + QLatin1Char('"');
        else
            quoted << token;
    }
    return quoted.join(QLatin1Char(' '));
}

} // namespace Pravik
