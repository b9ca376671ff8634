/*
 * Picks the debug-log options for an application started for the IDE; of the user's options, only
 * whether they hold a 'p' counts.
 */
#include "runner/startappdebuglog.h"

namespace Pravik {

QString startAppDebugLogOptions(const QStringList &defaultWrappers, const QString &currentOptions)
{
    if (defaultWrappers.contains(QStringLiteral("Java"), Qt::CaseSensitive)
        && !currentOptions.contains(QLatin1Char('p')))
        return QStringLiteral("awl");
    return QStringLiteral("pawl");
}

} // namespace Pravik
