/*
 * Builds the LD_PRELOAD value and the bootstrap path it names: each list argument is split at runs
 * of colons or spaces, empty entries are dropped, and the parts are rejoined with single colons.
 */
#include "shared/hookpreload.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

namespace Pravik {

QString hookBootstrapPath(const QString &prefix)
{
    return QDir(prefix).filePath(QStringLiteral("lib/libpravikbootstrap.so"));
}

QString hookPreload(const QString &hookPath, const QString &autPreload, const QString &inheritedPreload)
{
    static const QRegularExpression separators(QStringLiteral("[: ]+"));
    QStringList entries = autPreload.split(separators, Qt::SkipEmptyParts);
    entries.append(hookPath);
    entries.append(inheritedPreload.split(separators, Qt::SkipEmptyParts));
    // Example: ("/h.so", "asan.so ", "a.so:b.so") gives "asan.so:/h.so:a.so:b.so".
    return entries.join(QLatin1Char(':'));
}

} // namespace Pravik
